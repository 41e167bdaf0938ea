/*
 * A white order card with three parts: a header with the order type and state, the use-time and
 * dispatch-fee rows, and a box at the bottom of the detail area with start and end addresses, a
 * distance row, a voice bubble and a call button. A stamp overlay and an action button area below
 * the detail area complete it. The constructor builds the widget tree once.
 * showOrderDetailWithDatasource fills the texts and picks the layout values from the order.
 * relayout then places every child by hand from the width and those values, and each setter that
 * changes a height, spacing or visibility calls it again. Clicks go to the delegate; the action
 * button also passes an OrderAction code derived from the stored order.
 */
#include "QZOrderStatusView.h"

#include "Button.h"
#include "Images.h"
#include "KJVioceView.h"
#include "LookValues.h"
#include "OrderRecord.h"
#include "QZOrderLook.h"
#include "Public.h"
#include "QZHighlightButton.h"

#include <QLabel>
#include <QResizeEvent>

namespace {
// Header band height: the type and state labels fill it, and the separator sits on its last pixel
// row (y 31).
constexpr int kHeaderHeight = 32;
constexpr int kRowHeight = 15;
constexpr int kTipHeight = 19;
// Both the start and end address rows use this height.
constexpr int kPlaceRowHeight = 44;
constexpr int kDistanceRowHeight = 37;
// Height of the action area placed directly under the detail area.
constexpr int kHandleAreaHeight = 56;
constexpr int kCallSize = 40;
constexpr int kStampSize = 72;
} // namespace

QZOrderStatusView::QZOrderStatusView()
{
    setObjectName(QStringLiteral("QZOrderStatusView"));
    setAutoFillBackground(true);
    QPalette background = palette();
    background.setColor(QPalette::Window, Qt::white);
    setPalette(background);

    theOrderDetailView_ = new QWidget(this);
    theOrderDetailView_->setObjectName(QStringLiteral("theOrderDetailView"));

    orderTypeImageView_ = OrderLook::label(theOrderDetailView_, "orderTypeImageView", 15, Look::textGrey());
    orderTypeImageView_->setScaledContents(true); // the icon is drawn larger than its place in the header
    orderTypeLabel_ = OrderLook::label(theOrderDetailView_, "orderTypeLabel", 15, Look::textGrey());
    orderStatusLabel_ = OrderLook::label(theOrderDetailView_, "orderStatusLabel", 15, Look::accentOrange());
    orderStatusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    separator_ = OrderLook::separator(theOrderDetailView_, "headerSeparator");

    useTaxiTimeBackGroundView_ = new QWidget(theOrderDetailView_);
    useTaxiTimeBackGroundView_->setObjectName(QStringLiteral("useTaxiTimeBackGroundView"));
    useTaxiTimeLabel_ = OrderLook::label(useTaxiTimeBackGroundView_, "useTaxiTimeLabel", 13, Look::grey(102));

    tipView_ = new QWidget(theOrderDetailView_);
    tipView_->setObjectName(QStringLiteral("tipView"));
    tipLabel_ = OrderLook::label(tipView_, "tipLabel", 11, Look::grey(153));
    // Rich text because setPrice builds HTML spans with two colours and sizes.
    tipLabel_->setTextFormat(Qt::RichText);

    startPlaceBackgroundView_ = new QWidget(theOrderDetailView_);
    startPlaceBackgroundView_->setObjectName(QStringLiteral("startPlaceBackgroundView"));
    startPlaceImageView_ = OrderLook::label(startPlaceBackgroundView_, "startPlaceImageView", 15, Look::textGrey());
    startPlaceImageView_->setPixmap(imageNamed(QStringLiteral("order_start_point")));
    startPlaceLabel_ = OrderLook::label(startPlaceBackgroundView_, "startPlaceLabel", 16, Look::textGrey());
    distanceLabel_ = OrderLook::label(startPlaceBackgroundView_, "distanceLabel", 13, Look::grey(102));
    distanceLabel_->setTextFormat(Qt::RichText);
    endPlaceImageView_ = OrderLook::label(startPlaceBackgroundView_, "endPlaceImageView", 15, Look::textGrey());
    endPlaceImageView_->setPixmap(imageNamed(QStringLiteral("order_end_point")));
    endPlaceLabel_ = OrderLook::label(startPlaceBackgroundView_, "endPlaceLabel", 16, Look::textGrey());
    voiceView_ = new KJVioceView(startPlaceBackgroundView_);
    voiceView_->setObjectName(QStringLiteral("voiceView"));
    // Stays hidden until setVoiceViewShown(true), which also hides the end pin.
    voiceView_->hide();
    callButton_ = new Button(startPlaceBackgroundView_);
    callButton_->setObjectName(QStringLiteral("callButton"));
    callButton_->setImage(imageNamed(QStringLiteral("icon_call")));
    connect(callButton_, &QAbstractButton::clicked, this, &QZOrderStatusView::clickCallButton);

    isCompletedImageView_ = OrderLook::label(this, "isCompletedImageView", 15, Look::textGrey());
    isCompletedImageView_->setAlignment(Qt::AlignCenter);
    isCompletedImageView_->hide();

    theBottomHandleView_ = new QWidget(this);
    theBottomHandleView_->setObjectName(QStringLiteral("theBottomHandleView"));
    handleButton_ = new QZHighlightButton(theBottomHandleView_);
    handleButton_->setObjectName(QStringLiteral("handleButton"));
    handleButton_->setBackgroundColor(Look::accentOrange());
    connect(handleButton_, &QAbstractButton::clicked, this, &QZOrderStatusView::clickHandleButton);

    // Runs after every child exists, because it raises the stamp above the bottom handle view
    // created after it.
    configShow();
}

void QZOrderStatusView::configShow()
{
    handleButton_->configureBasicattributes();
    isCompletedImageView_->raise();
}

void QZOrderStatusView::showOrderDetailWithDatasource(const QVariantMap &order)
{
    // Kept so clickHandleButton derives its action from the same order that is shown.
    orderDataSource_ = order;
    const OrderRecord record(order);
    startPlaceLabel_->setText(record.text(QStringLiteral("start_addr")));
    endPlaceLabel_->setText(record.text(QStringLiteral("end_addr")));
    const int state = record.state();
    const int type = record.orderType(OrderRecord::Immediate);

    // Stamp.
    if (OrderRecord::isCancelledState(state))
        stampImageName_ = QStringLiteral("order_cancel");
    else if (state == OrderRecord::Finished || state == OrderRecord::RatedByPassenger)
        stampImageName_ = QStringLiteral("order_complete");
    else
        stampImageName_.clear();
    // Only cancelled, Finished and RatedByPassenger states show a stamp; any other state hides one
    // left from an earlier order.
    isCompletedImageView_->setVisible(!stampImageName_.isEmpty());
    if (!stampImageName_.isEmpty())
        isCompletedImageView_->setPixmap(imageNamed(stampImageName_));

    // Order type: an unknown type leaves label and icon as they were.
    if (type == OrderRecord::Immediate || type == OrderRecord::Appointment) {
        const bool immediate = type == OrderRecord::Immediate;
        orderTypeLabel_->setText(immediate ? QStringLiteral("即时订单") : QStringLiteral("预约订单"));
        orderTypeImageName_ = immediate ? QStringLiteral("order_go_rightaway") : QStringLiteral("order_go_appointment");
        orderTypeImageView_->setPixmap(imageNamed(orderTypeImageName_));
    }
    // Measured at 15 points to match the label font. relayout uses it as the label's width, so a
    // type text kept from before keeps its measured width too.
    typeLabelWidth_ = Public::calculateStringSizeWithtextstring(orderTypeLabel_->text(), 15).width();

    // State text; a state outside the table keeps the text shown before.
    switch (state) {
    case OrderRecord::Waiting: orderStatusLabel_->setText(QStringLiteral("待接单")); break;
    case OrderRecord::Taken: orderStatusLabel_->setText(QStringLiteral("已接单")); break;
    case OrderRecord::PassengerAboard: orderStatusLabel_->setText(QStringLiteral("已上车")); break;
    case OrderRecord::AwaitingPayment: orderStatusLabel_->setText(QStringLiteral("待支付")); break;
    case OrderRecord::Finished: orderStatusLabel_->setText(QStringLiteral("待评价")); break;
    case OrderRecord::RatedByPassenger:
        // The star follows the passenger's score, for example "4 ★". A missing "tcer_score" shows
        // "0 ★".
        orderStatusLabel_->setText(QStringLiteral("%1 ★").arg(record.text(QStringLiteral("tcer_score"), QStringLiteral("0"))));
        break;
    default:
        if (OrderRecord::isCancelledState(state)) {
            orderStatusLabel_->setText(QStringLiteral("已取消"));
            // Cancelled states also turn the state text grey(100).
            OrderLook::setTextColor(orderStatusLabel_, Look::grey(100));
        }
        break;
    }

    // Use time: now when the order has none.
    const QString useTime = record.isEmpty(QStringLiteral("use_time"))
        ? OrderRecord(QVariantMap{{QStringLiteral("use_time"), Public::getCurrentTime()}}).useTimeShort()
        : record.useTimeShort();
    // A missing use time is wrapped in a one-field record so that the current time gets the same
    // short format as a real one.
    useTaxiTimeLabel_->setText(QStringLiteral("用车时间 %1").arg(useTime));

    // Dispatch fee: hidden when empty or exactly "0"; "0.00" still shows.
    if (!hasDispatchFee(order)) {
        tipView_->hide();
    } else {
        tipView_->show();
        // The formatted price is also embedded in the sentence, so setPrice can find it there and
        // colour it red at 15 points.
        const QString price = record.oneDecimalText(QStringLiteral("money"));
        tipLabel_->setText(setPrice(price, QColor(230, 67, 64), 15, QStringLiteral("调度费%1元").arg(price), Look::grey(153), 11));
    }

    // Distance row and action button.
    distanceLabel_->hide();
    // Defaults for every state but Waiting. The distance row is pulled up 37 so the end row
    // follows the start row: distanceTop = 3 + 44 − 37 = 10 and endTop = 10 + 37 = 47. That gives
    // a box of 95.
    distanceSpacing_ = -37;
    startBoxHeight_ = 95;
    QString title;
    switch (state) {
    case OrderRecord::Waiting:
        title = QStringLiteral("接单");
        distanceLabel_->show();
        distanceSpacing_ = 0;
        // Waiting shows the distance row: distanceTop = 47, endTop = 84, and the box grows by the
        // row's 37 to 132.
        startBoxHeight_ = 132;
        break;
    case OrderRecord::Taken: title = QStringLiteral("接到乘客"); break;
    case OrderRecord::PassengerAboard: title = QStringLiteral("行程结束"); break;
    case OrderRecord::AwaitingPayment: title = QStringLiteral("完成订单"); break;
    case OrderRecord::Finished:
    case OrderRecord::RatedByPassenger:
        // Finished and rated orders offer rating only when the record allows it; otherwise the
        // title stays empty.
        if (record.driverMayRatePassenger())
            title = QStringLiteral("评价乘客");
        break;
    default: break;
    }
    handleButton_->setTitle(title);
    // An empty title, as in cancelled states, hides the button, so it cannot be clicked then.
    handleButton_->setVisible(!title.isEmpty());
    relayout();
}

bool QZOrderStatusView::hasDispatchFee(const QVariantMap &order)
{
    const QString money = OrderRecord(order).text(QStringLiteral("money"));
    return !money.isEmpty() && money != QLatin1String("0");
}

int QZOrderStatusView::actionTypeForOrder(const QVariantMap &order)
{
    const OrderRecord record(order);
    switch (record.state()) {
    case OrderRecord::Waiting: return int(OrderAction::Take);
    case OrderRecord::Taken: return int(OrderAction::PassengerAboard);
    case OrderRecord::PassengerAboard: return int(OrderAction::EndTrip);
    case OrderRecord::AwaitingPayment: return int(OrderAction::PaymentReceived);
    // Finished, RatedByPassenger, cancelled and unknown states land here: RatePassenger when the
    // record allows rating, otherwise PaymentReceived.
    default:
        return record.driverMayRatePassenger() ? int(OrderAction::RatePassenger) : int(OrderAction::PaymentReceived);
    }
}

void QZOrderStatusView::clickHandleButton()
{
    // With no delegate set, the click does nothing.
    if (QZOrderStatusViewDelegate *d = delegate_.get())
        d->orderStatusView(this, handleButton_, actionTypeForOrder(orderDataSource_));
}

void QZOrderStatusView::clickCallButton()
{
    if (QZOrderStatusViewDelegate *d = delegate_.get())
        d->orderStatusView(this, callButton_);
}

QString QZOrderStatusView::setPrice(const QString &price, const QColor &priceColor, double priceFontSize,
                                    const QString &defaultText, const QColor &defaultTextColor,
                                    double defaultTextFontSize)
{
    // An empty price would be found at index 0, so it is treated as not found, and the whole text
    // gets the default style.
    const int at = price.isEmpty() ? -1 : int(defaultText.indexOf(price));
    if (at < 0)
        return OrderLook::span(defaultText, defaultTextColor, defaultTextFontSize);
    const QStringList parts = Public::stringComponentsSeparatedByString(price, defaultText);
    const QString before = parts.value(0);
    // Example: price "5" in "调度费5元" gives before "调度费" and after "元". Only the first and last
    // parts are used.
    const QString after = parts.size() > 1 ? parts.last() : QString();
    return OrderLook::span(before, defaultTextColor, defaultTextFontSize) + OrderLook::span(price, priceColor, priceFontSize)
        + OrderLook::span(after, defaultTextColor, defaultTextFontSize);
}

void QZOrderStatusView::setVoiceViewShown(bool shown)
{
    // The bubble takes the end pin's place; relayout then moves the end label right of the bubble.
    voiceView_->setVisible(shown);
    endPlaceImageView_->setVisible(!shown);
    relayout();
}

void QZOrderStatusView::setTheOrderDetailViewConstraintHeight(double height)
{
    // This height positions both the place box, which hangs from its bottom, and the action area,
    // which starts there.
    detailHeight_ = height;
    relayout();
}

void QZOrderStatusView::setUseTaxiTimeRowHidden(bool hidden)
{
    useTaxiTimeBackGroundView_->setHidden(hidden);
    relayout();
}

void QZOrderStatusView::setTipViewHidden(bool hidden)
{
    tipView_->setHidden(hidden);
    relayout();
}

void QZOrderStatusView::setTipViewToUseTaxiTimeViewConstraint(double spacing)
{
    tipSpacing_ = spacing;
    relayout();
}

void QZOrderStatusView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Every position depends on the width, so a resize must lay out again.
    relayout();
}

void QZOrderStatusView::relayout()
{
    const int w = width();
    const int detail = int(detailHeight_);
    theOrderDetailView_->setGeometry(0, 0, w, detail);

    // The 18-pixel icon is centred in the header: (32 − 18) / 2 = 7.
    orderTypeImageView_->setGeometry(15, (kHeaderHeight - 18) / 2, 18, 18);
    orderTypeLabel_->setGeometry(39, 0, int(typeLabelWidth_), kHeaderHeight);
    // A fixed 140-pixel, right-aligned state label ending 15 pixels from the right edge.
    orderStatusLabel_->setGeometry(w - 15 - 140, 0, 140, kHeaderHeight);
    separator_->setGeometry(15, kHeaderHeight - 1, w - 30, 1);

    useTaxiTimeBackGroundView_->setGeometry(15, kHeaderHeight + 2, w - 30, kRowHeight);
    useTaxiTimeLabel_->setGeometry(0, 0, w - 30, kRowHeight);
    // The tip row starts at 47 + tipSpacing_: header 32, a gap of 2, the 15-pixel time row, and a
    // 2-pixel pull-up.
    const int tipTop = kHeaderHeight + 2 + kRowHeight + int(tipSpacing_) - 2;
    tipView_->setGeometry(15, tipTop, w - 30, kTipHeight);
    tipLabel_->setGeometry(0, 0, w - 30, kTipHeight);

    // The place box sits at the bottom of the detail area.
    const int box = int(startBoxHeight_);
    // The box is anchored to the bottom of the detail area, so a taller box grows upward.
    startPlaceBackgroundView_->setGeometry(0, detail - box, w, box);
    const int textLeft = 36;
    // Leaves room for the call button. At width 375: 375 − 36 − 15 − 40 − 10 = 274.
    const int textWidth = w - textLeft - 15 - kCallSize - 10;
    startPlaceImageView_->setGeometry(15, 3 + (kPlaceRowHeight - 14) / 2, 14, 14);
    startPlaceLabel_->setGeometry(textLeft, 3, textWidth, kPlaceRowHeight);
    const int distanceTop = 3 + kPlaceRowHeight + int(distanceSpacing_);
    distanceLabel_->setGeometry(textLeft, distanceTop, textWidth, kDistanceRowHeight);
    const int endTop = distanceTop + kDistanceRowHeight;
    endPlaceImageView_->setGeometry(15, endTop + (kPlaceRowHeight - 14) / 2, 14, 14);
    voiceView_->setGeometry(12, endTop + 6, 90, kPlaceRowHeight - 12);
    // A spoken destination: the bubble first, then whatever address the order has.
    const int endLeft = voiceView_->isVisibleTo(this) ? 12 + 90 + 8 : textLeft;
    endPlaceLabel_->setGeometry(endLeft, endTop, w - endLeft - 15 - kCallSize - 10, kPlaceRowHeight);
    // Centred vertically in the box: (95 − 40) / 2 = 27, or (132 − 40) / 2 = 46 while waiting.
    callButton_->setGeometry(w - 15 - kCallSize, (box - kCallSize) / 2, kCallSize, kCallSize);

    isCompletedImageView_->setGeometry(w - 15 - kStampSize - 40, 4, kStampSize, kStampSize);
    // Raised again after placing so the stamp stays above the detail contents it overlaps.
    isCompletedImageView_->raise();

    theBottomHandleView_->setGeometry(0, detail, w, kHandleAreaHeight);
    // Inset 15 at the sides and 6 from the top, 42 high within the 56-pixel area.
    handleButton_->setGeometry(15, 6, w - 30, kHandleAreaHeight - 14);
}
