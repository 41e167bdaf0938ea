/*
 * Builds the trip-end screen from the order map the opener sets, then keeps it in step with the
 * order's state. initializeAppearance creates the widgets, fills the addresses and runs
 * setWithOrderState, which picks the visible buttons, the payment box text and the star display,
 * and sets two distances that relayout turns into geometry. The taps push the fare entry or
 * payment details screen, or ask for cash confirmation; that prompt's delegate callback posts the
 * payment step. The rating view's callback posts the score and reloads. Reloads come from the
 * refresh notification or from rating; they replace the order map and retry with a growing delay
 * after transport failures.
 */
#include "TripEndingAndPayWayController.h"

#include "BoxView.h"
#include "Button.h"
#include "Clock.h"
#include "EnterMoneyViewController.h"
#include "Images.h"
#include "KJVioceView.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "OrderRecord.h"
#include "PayDetailViewController.h"
#include "Public.h"
#include "QZOrderLook.h"
#include "QZOrderPrompt.h"
#include "QZOrderRequest.h"
#include "QZOrderStatusView.h"
#include "QZPassengerCall.h"

#include <QLabel>
#include <QPainter>
#include <algorithm>

namespace {
// Name of the notification that triggers a reload of the order from the server; the observer is
// added at the end of initializeAppearance.
const QString kTripEndingShouldRefresh = QStringLiteral("TripEndingShouldRefresh");
constexpr int kAddressHeight = 104;
constexpr int kButtonHeight = 44;
constexpr int kButtonGap = 15; // between the buttons, and between the payment box and the button under it
// Fixed height of the payment box; relayout places its top payInfoTop_ below the address block.
constexpr int kPayInfoHeight = 196;
constexpr int kStarSize = 30;

QColor payGrey() { return Look::rgb(232, 233, 234); }

// A bordered box of the screen's payment area.
class BorderedView : public QWidget {
public:
    using QWidget::QWidget;
    double radius = 6;
    QColor border = payGrey();

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(border, 0.5));
        p.setBrush(Qt::white);
        // Insetting by half a pixel keeps the 0.5-wide antialiased border inside the widget
        // instead of clipping half of it at the edges.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
    }
};

// Fare and other fee of a finished order: "pay", or "x_total_fee" where "pay" is null; the other
// fee, 0 where null. Whole fen.
QPair<qint64, qint64> finishedFares(const OrderRecord &order)
{
    // For example, with "pay" null and "x_total_fee" 1250 fen the fare is 1250, and with
    // "extra_price" null the pair is (1250, 0).
    const qint64 fare = order.fen(order.isEmpty(QStringLiteral("pay")) ? QStringLiteral("x_total_fee") : QStringLiteral("pay"));
    return {fare, order.fen(QStringLiteral("extra_price"))};
}
} // namespace

TripEndingAndPayWayController::TripEndingAndPayWayController() = default;

void TripEndingAndPayWayController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("行程结束"));
    setBackgroundColor(Qt::white);

    // The address block holds the start and end lines, the voice bubble that can take the end
    // icon's place, and the call button; relayout positions all of them.
    addressView_ = new QWidget(this);
    addressView_->setObjectName(QStringLiteral("addressView"));
    startPlaceImageView_ = OrderLook::label(addressView_, "startPlaceImageView", 15, Look::textGrey());
    startPlaceImageView_->setPixmap(imageNamed(QStringLiteral("order_start_point")));
    startPlaceLabel_ = OrderLook::label(addressView_, "startPlaceLabel", 16, Look::textGrey());
    separatorLine_ = OrderLook::separator(addressView_, "separatorLine");
    endPlaceImageView_ = OrderLook::label(addressView_, "endPlaceImageView", 15, Look::textGrey());
    endPlaceImageView_->setPixmap(imageNamed(QStringLiteral("order_end_point")));
    endPlaceLabel_ = OrderLook::label(addressView_, "endPlaceLabel", 16, Look::textGrey());
    // Hidden until setWithOrderDatas finds a spoken destination.
    voiceView_ = new KJVioceView(addressView_);
    voiceView_->setObjectName(QStringLiteral("voiceView"));
    voiceView_->hide();
    callButton_ = new Button(addressView_);
    callButton_->setObjectName(QStringLiteral("callButton"));
    callButton_->setImage(imageNamed(QStringLiteral("icon_call")));
    connect(callButton_, &QAbstractButton::clicked, this, &TripEndingAndPayWayController::callAction);

    // The notice above the payment box stays hidden until a payment state shows it; relayout
    // resizes its label and fits the font to the width.
    feeAttentionView_ = new QWidget(this);
    feeAttentionView_->setObjectName(QStringLiteral("feeAttentionView"));
    QLabel *notice = OrderLook::label(feeAttentionView_, "feeAttentionLabel", 13, Look::grey(153));
    notice->setText(QStringLiteral("车费以计价器金额为准，乘客可在线支付或现金支付"));
    notice->setAlignment(Qt::AlignCenter);
    notice->setGeometry(0, 0, width(), 26);
    feeAttentionView_->hide();

    // The payment box holds the state badge, the amount, the details link and the five rating
    // stars; it stays hidden until a payment state shows it.
    auto *payInfo = new BorderedView(this);
    payInfomationView_ = payInfo;
    payInfomationView_->setObjectName(QStringLiteral("payInfomationView"));
    payStateLabel_ = OrderLook::label(payInfomationView_, "payStateLabel", 14, Qt::white);
    payStateLabel_->setAlignment(Qt::AlignCenter);
    moneyLabel_ = OrderLook::label(payInfomationView_, "moneyLabel", 15, Look::textGrey());
    moneyLabel_->setAlignment(Qt::AlignCenter);
    moneyLabel_->setTextFormat(Qt::RichText);
    seePayDetailButton_ = new Button(payInfomationView_);
    seePayDetailButton_->setObjectName(QStringLiteral("seePayDetailButton"));
    seePayDetailButton_->setTitle(QStringLiteral("查看支付详情"));
    seePayDetailButton_->setTitleColor(Look::accentBlue());
    seePayDetailButton_->setFont(Look::font(13));
    seePayDetailButton_->setImage(imageNamed(QStringLiteral("icon_pay_detail")));
    connect(seePayDetailButton_, &QAbstractButton::clicked, this, &TripEndingAndPayWayController::seeDetailAction);
    commentTitleLabel_ = OrderLook::label(payInfomationView_, "commentTitleLabel", 13, Look::grey(153));
    commentTitleLabel_->setText(QStringLiteral("评价乘客"));
    commentTitleLabel_->setAlignment(Qt::AlignCenter);
    // The stars are created in order, so index i stands for a score of i + 1; every star goes to
    // commentAction, which does not look at which one was tapped.
    for (int i = 0; i < 5; ++i) {
        auto *star = new Button(payInfomationView_);
        star->setObjectName(QStringLiteral("star%1").arg(i + 1));
        star->setImage(imageNamed(QStringLiteral("bigStar_off")));
        star->setHighlightEnabled(false);
        connect(star, &QAbstractButton::clicked, this, &TripEndingAndPayWayController::commentAction);
        starArray_.append(star);
    }
    payInfomationView_->hide();

    // Both bottom buttons share this outlined style and differ only in their title and accent
    // colour.
    auto makeButton = [this](const char *name, const QString &title, const QColor &color) {
        auto *b = new Button(this);
        b->setObjectName(QLatin1String(name));
        b->setTitle(title);
        b->setTitleColor(color);
        b->setFont(Look::font(17));
        b->setBackgroundColor(Qt::white);
        b->setCornerRadius(3.5);
        b->setBorder(0.5, color);
        return b;
    };
    startOnlinePayButton_ = makeButton("startOnlinePayButton", QStringLiteral("发起收款"), Look::accentOrange());
    hadCashPayButton_ = makeButton("hadCashPayButton", QStringLiteral("确认现金收款"), Look::accentBlue());
    connect(startOnlinePayButton_, &QAbstractButton::clicked, this, &TripEndingAndPayWayController::startOnlinePayAction);
    connect(hadCashPayButton_, &QAbstractButton::clicked, this, &TripEndingAndPayWayController::hadCashPayAction);

    // Both calls read orderDataDictionary, so the opener must set it before initializeAppearance
    // runs.
    setWithOrderDatas(orderDataDictionary);
    setWithOrderState(OrderRecord(orderDataDictionary).state());
    // Each refresh notification reloads the order from the server and redraws the state-dependent
    // parts.
    NotificationCenter::defaultCenter().addObserver(this, kTripEndingShouldRefresh, nullptr,
                                                    [this](const Notification &) { getOrderDatasAndResetShow(); });
}

void TripEndingAndPayWayController::setWithOrderDatas(const QVariantMap &order)
{
    const OrderRecord record(order);
    startPlaceLabel_->setText(record.text(QStringLiteral("start_addr")));
    // A "sound_type" of 1 shows the typed destination as text; any other value switches to the
    // voice clip.
    if (record.intValue(QStringLiteral("sound_type")) == 1) {
        endPlaceImageView_->show();
        voiceView_->hide();
        endPlaceLabel_->setText(record.text(QStringLiteral("end_addr")));
    } else {
        // The passenger spoke the destination: the clip plays when the driver taps it.
        endPlaceImageView_->hide();
        voiceView_->show();
        voiceView_->contentView()->setFillColor(Qt::white);
        voiceView_->settingWithAnimationItemArray(KJVioceView::standardAnimationItems());
        voiceView_->setSoundURLString(record.text(QStringLiteral("sound_url")));
    }
    // The end label's left edge depends on whether the icon or the voice bubble is visible, so the
    // layout must be redone.
    relayout();
}

void TripEndingAndPayWayController::setPayState(const QString &text, const QColor &background)
{
    payStateLabel_->setText(text);
    // The badge colour goes through a style sheet; a 13px radius on the 26-high label gives fully
    // rounded ends.
    payStateLabel_->setStyleSheet(QStringLiteral("background-color: %1; color: white; border-radius: 13px;").arg(background.name()));
}

void TripEndingAndPayWayController::setWithOrderState(int state)
{
    const OrderRecord order(orderDataDictionary);
    auto amount = [](qint64 fen) {
        return QZOrderStatusView::setPrice(OrderRecord::yuanText(fen, 2), Look::accentBlue(), 23,
                                           QStringLiteral("%1元").arg(OrderRecord::yuanText(fen, 2)), Look::textGrey(), 15);
    };
    // Both states show a finished payment layout and both allow rating.
    const bool finished = state == OrderRecord::Finished || state == OrderRecord::RatedByPassenger;
    // Each branch sets visibility and the two distances relayout reads; a state that matches no
    // branch leaves all of them as they were.
    if (state == OrderRecord::PassengerAboard) {
        startOnlinePayButton_->show();
        hadCashPayButton_->show();
        feeAttentionView_->hide();
        payInfomationView_->hide();
        // With the payment box hidden, the cash button sits 55 from the bottom and the online
        // button sits above it.
        cashBottom_ = 55;
    } else if (state == OrderRecord::AwaitingPayment) {
        startOnlinePayButton_->hide();
        hadCashPayButton_->show();
        separatorLine_->hide();
        feeAttentionView_->show();
        payInfomationView_->show();
        setPayState(QStringLiteral("待支付"), Look::accentOrange());
        // Awaiting payment sums "pay" and "extra_price" directly, without the "x_total_fee"
        // fallback used for finished orders.
        moneyLabel_->setText(amount(order.fen(QStringLiteral("pay")) + order.fen(QStringLiteral("extra_price"))));
        payInfoTop_ = 42;
        cashBottom_ = 30;
    } else if (finished && order.intValue(QStringLiteral("pay_mode")) != 0) {
        startOnlinePayButton_->hide();
        hadCashPayButton_->show();
        hadCashPayButton_->setEnabled(false);
        hadCashPayButton_->setBorder(0.5, payGrey());
        hadCashPayButton_->setTitleColor(payGrey(), Button::Disabled);
        separatorLine_->hide();
        feeAttentionView_->show();
        payInfomationView_->show();
        setPayState(QStringLiteral("已支付"), Look::accentBlue());
        const auto fares = finishedFares(order);
        moneyLabel_->setText(amount(fares.first + fares.second));
        payInfoTop_ = 42;
        cashBottom_ = 30;
    } else if (finished) {
        startOnlinePayButton_->hide();
        hadCashPayButton_->hide();
        separatorLine_->hide();
        feeAttentionView_->show();
        payInfomationView_->show();
        seePayDetailButton_->setEnabled(false);
        seePayDetailButton_->setImage(QPixmap());
        seePayDetailButton_->setTitle(QStringLiteral("     您已现金收款"));
        seePayDetailButton_->setTitleColor(Look::accentBlue(), Button::Disabled);
        setPayState(QStringLiteral("现金支付"), Look::rgb(192, 192, 194));
        moneyLabel_->setText(QStringLiteral("<span style=\"color:%1; font-size:24px\">¥</span>").arg(Look::accentBlue().name()));
        payInfoTop_ = 72;
        cashBottom_ = 30;
    }

    // Rating is open only on a finished order with no score yet; otherwise a score of 3, for
    // example, lights stars 1 to 3 and leaves 4 and 5 off.
    const int score = order.intValue(QStringLiteral("ycer_score"));
    couldComment_ = finished && score == 0;
    for (int i = 0; i < starArray_.size(); ++i) {
        const bool on = !couldComment_ && i + 1 <= score;
        starArray_[i]->setImage(imageNamed(on ? QStringLiteral("bigStar_on") : QStringLiteral("bigStar_off")));
    }
    commentTitleLabel_->setText(couldComment_ ? QStringLiteral("点击星星评价乘客") : QStringLiteral("您对乘客的评价"));
    relayout();
}

void TripEndingAndPayWayController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    relayout();
}

void TripEndingAndPayWayController::relayout()
{
    if (!addressView_)
        return;
    const int w = width();
    addressView_->setGeometry(0, 0, w, kAddressHeight);
    const int textLeft = 38;
    // The text width leaves 38 on the left, then a 15 margin, the 40-wide call button and a 12 gap
    // on the right; for example, a width of 375 gives 375 - 38 - 15 - 40 - 12 = 270.
    const int textWidth = w - textLeft - 15 - 40 - 12;
    // The 14-square icons are centred in their 40-high text rows, for example 8 + 13 = 21 for the
    // start line.
    startPlaceImageView_->setGeometry(15, 8 + (40 - 14) / 2, 14, 14);
    startPlaceLabel_->setGeometry(textLeft, 8, textWidth, 40);
    separatorLine_->setGeometry(textLeft, 52, textWidth, 1);
    endPlaceImageView_->setGeometry(15, 56 + (40 - 14) / 2, 14, 14);
    voiceView_->setGeometry(12, 60, 90, 32);
    // With the voice bubble shown, the end label starts after it at 12 + 90 + 8 = 110 but still
    // ends where the start label ends.
    const int endLeft = voiceView_->isVisibleTo(this) ? 12 + 90 + 8 : textLeft;
    endPlaceLabel_->setGeometry(endLeft, 56, textLeft + textWidth - endLeft, 40);
    // The call button is centred in the 104-high address block: its top is (104 - 40) / 2 = 32.
    callButton_->setGeometry(w - 15 - 40, (kAddressHeight - 40) / 2, 40, 40);

    // The payment box sits payInfoTop_ below the address block, for example 104 + 42 = 146, with
    // the notice 34 above it at 112.
    const int payTop = kAddressHeight + int(payInfoTop_);
    feeAttentionView_->setGeometry(0, payTop - 34, w, 26);
    if (auto *notice = feeAttentionView_->findChild<QLabel *>()) {
        notice->setGeometry(15, 0, w - 30, 26);
        // A narrow screen writes the notice smaller rather than cutting it at both ends.
        notice->setFont(Look::fittingFont({notice->text()}, notice->contentsRect().width(), 13, 10));
    }
    payInfomationView_->setGeometry(15, payTop, w - 30, kPayInfoHeight);
    const int inner = w - 30;
    payStateLabel_->setGeometry((inner - 90) / 2, 18, 90, 26);
    moneyLabel_->setGeometry(0, 52, inner, 40);
    seePayDetailButton_->setGeometry((inner - 160) / 2, 94, 160, 28);
    commentTitleLabel_->setGeometry(0, 128, inner, 18);
    // The star row is five 30-wide stars with four 12-wide gaps, 198 in all, centred in the box.
    const int rowWidth = 5 * kStarSize + 4 * 12;
    for (int i = 0; i < starArray_.size(); ++i)
        starArray_[i]->setGeometry((inner - rowWidth) / 2 + i * (kStarSize + 12), 152, kStarSize, kStarSize);

    // The cash button keeps its distance from the bottom, but where the screen is too short for
    // that it moves down to keep clear of the payment box above it.
    int cashTop = height() - int(cashBottom_) - kButtonHeight;
    // QRect::bottom is the last pixel row, so 1 is added before the gap.
    if (payInfomationView_->isVisibleTo(this))
        cashTop = std::max(cashTop, payInfomationView_->geometry().bottom() + 1 + kButtonGap);
    hadCashPayButton_->setGeometry(15, cashTop, w - 30, kButtonHeight);
    // The online button always sits one gap above the cash button, even while it is hidden.
    startOnlinePayButton_->setGeometry(15, cashTop - kButtonGap - kButtonHeight, w - 30, kButtonHeight);
}

void TripEndingAndPayWayController::getOrderDatasAndResetShow()
{
    const QString id = OrderRecord(orderDataDictionary).idText();
    // The order is reloaded by its id. An accepted reply replaces the whole order map and redraws
    // the state part; a rejected one only shows the server's message.
    QZOrderRequest::post(
        this, QStringLiteral("Order/getOrderById"), {{QStringLiteral("order_id"), id}}, {id}, QString(),
        [this](const QZOrderReply &reply) {
            // Any reply resets the backoff to the first delay.
            retryDelay_ = kFirstRetryDelay;
            if (reply.kind == QZOrderReply::Rejected) {
                Public::showErrorMessage(reply.errormsg);
            } else if (reply.kind == QZOrderReply::Accepted) {
                // Only the state part is redrawn; the addresses set by setWithOrderDatas stay as
                // they were.
                orderDataDictionary = reply.object;
                setWithOrderState(OrderRecord(orderDataDictionary).state());
            }
        },
        [this] {
            // The screen keeps trying while it exists, pausing longer after each failure.
            pendingRetryDelay_ = retryDelay_;
            // The delay doubles up to a cap: 1, 2, 4, 8, 16, 32, then 32 again, and
            // pendingRetryDelay_ keeps the delay used now.
            retryDelay_ = qMin(retryDelay_ * 2, kMaxRetryDelay);
            after(pendingRetryDelay_, this, [this] {
                // It is cleared when the timer fires, so pendingRetryDelay reads 0 while the
                // request runs.
                pendingRetryDelay_ = 0;
                getOrderDatasAndResetShow();
            });
        });
}

// callWithOrder shows its own messages; the number it returns is not used here.
void TripEndingAndPayWayController::callAction() { QZPassengerCall::callWithOrder(orderDataDictionary); }

void TripEndingAndPayWayController::startOnlinePayAction()
{
    // The fare entry gets the order map; without a navigation stack the new screen is deleted at
    // once.
    auto *entry = new EnterMoneyViewController();
    entry->orderDataDictionary = orderDataDictionary;
    if (NavigationController *nav = navigationController())
        nav->pushViewController(entry, true);
    else
        delete entry;
}

void TripEndingAndPayWayController::hadCashPayAction()
{
    // The tag lets warmPromptView tell this prompt's confirmation from others; confirming calls
    // finishOrder.
    showOrderPrompt(this, this, QStringLiteral("确认收到乘客付款？"), kCashPromptTag);
}

void TripEndingAndPayWayController::warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource)
{
    Q_UNUSED(dataSource);
    // Only the cash confirmation prompt is acted on; any other tag is ignored.
    if (warmPromptView->tag() == kCashPromptTag)
        finishOrder();
}

void TripEndingAndPayWayController::finishOrder()
{
    const OrderRecord order(orderDataDictionary);
    const QString id = order.idText();
    // A fare entered: the passenger's payment is confirmed; none yet: cash without fare entry.
    const QString path = order.state() == OrderRecord::AwaitingPayment ? QStringLiteral("Order/pay") : QStringLiteral("Order/pay1");
    // The new state comes with "TripEndingShouldRefresh" once the server reports it.
    QZOrderRequest::postStep(this, path, {{QStringLiteral("order_id"), id}}, {id}, {});
}

void TripEndingAndPayWayController::commentAction()
{
    // Taps do nothing once a score exists or while the order is not finished; the stars then only
    // show the score.
    if (!couldComment_)
        return;
    QZEvaluatePassengerView *view = QZEvaluatePassengerView::initWithNib();
    // This screen is both the rating view's delegate and its host; the chosen score comes back
    // through evaluatePassengerView.
    view->configEvaluatePassengerViewWithDelegate(this, this);
}

void TripEndingAndPayWayController::evaluatePassengerView(QZEvaluatePassengerView *view, int score)
{
    Q_UNUSED(view);
    // After the score is posted, the order is reloaded so the stars show it and rating closes.
    QZOrderRequest::evalOrderByTcer(this, OrderRecord(orderDataDictionary).idText(), score,
                                    [this](const QVariantMap &) { getOrderDatasAndResetShow(); });
}

void TripEndingAndPayWayController::seeDetailAction()
{
    // It uses the same fare fallback as the paid box, so the detail total matches the amount shown
    // there.
    const auto fares = finishedFares(OrderRecord(orderDataDictionary));
    auto *details = new PayDetailViewController();
    details->setAllDatasDic({{QStringLiteral("pay"), OrderRecord::yuanText(fares.first, 2)},
                             {QStringLiteral("other"), OrderRecord::yuanText(fares.second, 2)},
                             {QStringLiteral("total"), OrderRecord::yuanText(fares.first + fares.second, 2)}});
    if (NavigationController *nav = navigationController())
        nav->pushViewController(details, true);
    else
        delete details;
}

void TripEndingAndPayWayController::clickBackBtn()
{
    // A presented stack is dismissed as a whole; a pushed screen returns to the root, skipping any
    // screens in between.
    if (isPresented) {
        dismissViewController(true);
        return;
    }
    if (NavigationController *nav = navigationController())
        nav->popToRootViewController(true);
}
