/*
 * A detail screen for one order id. initializeDataSource requests "Order/getOrderById" signed with
 * the id and keeps a good reply as order_. initializeAppearance builds four word-wrapped grey
 * labels, and showOrder fills them from order_. showOrder runs both from appearance setup and from
 * the reply, and returns early until both the labels and an order exist, so either may come first.
 * layoutLabels stacks the labels top-down on every resize, and back dismisses the presented stack.
 */
#include "QZGrabbedOrderController.h"

#include "LookValues.h"
#include "Public.h"
#include "RequestClass.h"

#include <QLabel>
#include <QPointer>

namespace {
// Each known state maps to a fixed caption; a rated order shows the passenger's "tcer_score" with
// a star. Any other state reads "已取消" when the order is cancelled and is blank otherwise.
QString stateText(const OrderRecord &order)
{
    switch (order.state()) {
    case OrderRecord::Waiting:
        return QStringLiteral("待接单");
    case OrderRecord::Taken:
        return QStringLiteral("已接单");
    case OrderRecord::PassengerAboard:
        return QStringLiteral("已上车");
    case OrderRecord::AwaitingPayment:
        return QStringLiteral("待支付");
    case OrderRecord::Finished:
        return QStringLiteral("待评价");
    case OrderRecord::RatedByPassenger:
        return order.text(QStringLiteral("tcer_score")) + QStringLiteral(" ★");
    default:
        return order.isCancelled() ? QStringLiteral("已取消") : QString();
    }
}
} // namespace

QZGrabbedOrderController::QZGrabbedOrderController(const QString &orderId) : orderId_(orderId) {}

void QZGrabbedOrderController::initializeDataSource() { loadOrder(); }

void QZGrabbedOrderController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("订单详情"));
    // All four labels share this setup: wrapping, the grey text colour and a bold or plain font of
    // the given size.
    auto make = [this](const char *name, double size, bool bold) {
        auto *label = new QLabel(this);
        label->setObjectName(QLatin1String(name));
        label->setFont(bold ? Look::boldFont(size) : Look::font(size));
        label->setWordWrap(true);
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Look::textGrey());
        label->setPalette(palette);
        return label;
    };
    stateLabel_ = make("orderStateLabel", 20, true);
    typeLabel_ = make("orderTypeLabel", 16, false);
    startLabel_ = make("startAddressLabel", 18, false);
    endLabel_ = make("endAddressLabel", 18, false);
    showOrder();
}

void QZGrabbedOrderController::resizeEvent(QResizeEvent *event)
{
    QZBaseBackViewController::resizeEvent(event);
    layoutLabels();
}

void QZGrabbedOrderController::layoutLabels()
{
    // Resizes can come before initializeAppearance has made the labels.
    if (!stateLabel_)
        return;
    // Labels get 20 px margins on each side and a 14 px gap below each. With a 375 px width, w is
    // 335; a label that gives no height for that width gets 30, so two such labels sit at y 20 and
    // y 64.
    const int w = width() - 40;
    int y = 20;
    for (QLabel *label : {stateLabel_, typeLabel_, startLabel_, endLabel_}) {
        const int h = label->heightForWidth(w) > 0 ? label->heightForWidth(w) : 30;
        label->setGeometry(20, y, w, h);
        y += h + 14;
    }
}

void QZGrabbedOrderController::loadOrder()
{
    // With an empty id no request is sent and the labels stay blank.
    if (orderId_.isEmpty())
        return;
    const QString sign = Public::getSign({orderId_});
    // The reply may come after the screen is gone; the guarded pointer turns it into a no-op.
    QPointer<QZGrabbedOrderController> self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Order/getOrderById")),
        {{QStringLiteral("order_id"), orderId_}, {QStringLiteral("timestamp"), Public::getTimestamp()},
         {QStringLiteral("sign"), sign}},
        [self](const QByteArray &body, const HttpResponse &) {
            // An unparsable reply is dropped silently, and so is any reply once the screen is
            // gone.
            bool ok = false;
            const OrderRecord reply = OrderRecord::fromReply(body, &ok);
            if (!self || !ok)
                return;
            // A non-zero "error" shows the server's message and keeps the previously loaded order.
            if (reply.intValue(QStringLiteral("error")) != 0) {
                Public::showErrorMessage(reply.text(QStringLiteral("errormsg")));
                return;
            }
            self->order_ = reply;
            self->showOrder();
        },
        {}, true, QStringLiteral("正在加载..."));
}

void QZGrabbedOrderController::showOrder()
{
    if (!stateLabel_ || order_.isNull())
        return;
    stateLabel_->setText(stateText(order_));
    // The default passed here makes a missing type count as immediate, so only a stated
    // non-immediate type shows the use time.
    const bool immediate = order_.orderType(OrderRecord::Immediate) == OrderRecord::Immediate;
    typeLabel_->setText(immediate ? QStringLiteral("即时订单")
                                  : QStringLiteral("预约订单  用车时间 %1").arg(order_.useTimeShort()));
    startLabel_->setText(QStringLiteral("起点：") + order_.text(QStringLiteral("start_addr")));
    endLabel_->setText(QStringLiteral("终点：") + order_.text(QStringLiteral("end_addr")));
    layoutLabels();
}

void QZGrabbedOrderController::clickBackBtn() { dismissViewController(true); }
