/*
 * Runs the order screen's lower half and its life cycle. It loads one order by id through
 * QZOrderRequest and keeps the reply in showOrderDataSource_. From the order's type and state it
 * sizes the bottom card, picks the bar buttons and enables or disables the actions. Taps on the
 * card and answers to prompts become server steps (take, passenger aboard, payment, rating,
 * cancel), and each step loads the order again through reloadAfter. While the screen is visible,
 * order-state pushes either close it or reload it. takenByAnotherDriver_ is state shared by every
 * action: once it is set, all of them are blocked and the screen backs out.
 */
#include "QZGrabOrderDetailController.h"

#include "Clock.h"
#include "KJVioceView.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "OrderRecord.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZCheckPaymentDetailController.h"
#include "QZHighlightButton.h"
#include "QZOrderPrompt.h"
#include "QZOrderRequest.h"
#include "QZPassengerCall.h"
#include "QZUserInformationTool.h"
#include "TripEndingAndPayWayController.h"
#include "UserModelInRun.h"
#include "ValueText.h"

#include <QLabel>

namespace {
// Observed only between viewWillAppear and viewWillDisappear.
const QString kStateChanged = QStringLiteral("theOrderStateHasBeenChanged");
// Posted after the take, payment and cancel steps; this screen never observes it.
const QString kRefreshCurrentOrder = QStringLiteral("ShouldRefreshCurrentOrder");
const QString kPlayEndPlaceAudio = QStringLiteral("shouldPlayEndPlaceAudio");

// The logged-in driver's user id, or a null text when no user info is held; it is compared against
// an order's tcer_id and sent with a take.
QString driverUserId()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    return driver ? driver->user_id : QString();
}
} // namespace

QZGrabOrderDetailController::QZGrabOrderDetailController() = default;

// Shown by QZCancelOrderView; the chosen text comes back to cancelOrderView under "cancelReason".
QStringList QZGrabOrderDetailController::cancelReasons()
{
    return {QStringLiteral("因我的原因无法完成"), QStringLiteral("因乘客原因无法完成"), QStringLiteral("与乘客协商一致取消")};
}

// Resets the first-time flags so that only the first successful load plans the route and sets up
// the voice bubble. The pan flag starts true, so the map does not follow the driver until the
// route timer clears it. No request is sent while order_id is empty.
void QZGrabOrderDetailController::initializeDataSource()
{
    isFirstInitializeInterfaceToPlayVoice_ = true;
    isFirstInitializeInterfaceToRoutePlan_ = true;
    isUserPanTheMapView_ = true;
    if (!order_id.isEmpty())
        getOrderDataSourceByorderid(order_id);
}

// Order matters: initializeMapView needs theMapViewBackgroundView_ to exist, and
// initializeBottomOrderStatusView lays out both areas.
void QZGrabOrderDetailController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("订单详情"));
    theMapViewBackgroundView_ = new QWidget(this);
    theMapViewBackgroundView_->setObjectName(QStringLiteral("theMapViewBackgroundView"));
    theMapViewBackgroundView_->setAutoFillBackground(true);
    QPalette mapArea = theMapViewBackgroundView_->palette();
    mapArea.setColor(QPalette::Window, Look::rgb(233, 234, 229));
    theMapViewBackgroundView_->setPalette(mapArea);
    initializeMapView();
    // Selected by default, so didUpdateUserLocation may recentre the map once panning stops.
    locatingButton_->setSelected(true);
    initializeBottomOrderStatusView();
    // An inert right button until the order's state is known.
    setRightBarButton(QString(), nullptr);
    // A reply can arrive before the card exists, and showOrderDataSourceWithSource then returns
    // early; this replays that data.
    if (!showOrderDataSource_.isEmpty())
        showOrderDataSourceWithSource(showOrderDataSource_);
}

void QZGrabOrderDetailController::initializeBottomOrderStatusView()
{
    theBottomView_ = new QWidget(this);
    theBottomView_->setObjectName(QStringLiteral("theBottomView"));
    // Height before any order is known; showOrderDataSourceWithSource replaces it.
    bottomHeight_ = kPanelHeight;
    bottomOrderStatusView_ = new QZOrderStatusView();
    bottomOrderStatusView_->setParent(theBottomView_);
    bottomOrderStatusView_->setDelegate(this);
    layoutPanel();
}

void QZGrabOrderDetailController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    layoutPanel();
}

// Pins the card to the bottom at bottomHeight_ and gives the map area the rest. Example: a view
// 800 high with a card of 224 puts the card at y 576 and makes the map area 576 high. The guard
// covers layout passes that run before the card is built.
void QZGrabOrderDetailController::layoutPanel()
{
    if (!theBottomView_)
        return;
    const int h = int(bottomHeight_);
    theBottomView_->setGeometry(0, height() - h, width(), h);
    bottomOrderStatusView_->setGeometry(theBottomView_->rect());
    theMapViewBackgroundView_->setGeometry(0, 0, width(), height() - h);
    layoutMapView();
}

// Removing before adding keeps a single observer per name across repeated appearances. The blocks
// capture this, so viewWillDisappear removes them again.
void QZGrabOrderDetailController::viewWillAppear(bool animated)
{
    QZBaseBackViewController::viewWillAppear(animated);
    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, kStateChanged);
    center.addObserver(this, kStateChanged, nullptr,
                       [this](const Notification &n) { receivedTheOrderStateHasBeenChangedNotification(n.userInfo); });
    center.removeObserver(this, kPlayEndPlaceAudio);
    center.addObserver(this, kPlayEndPlaceAudio, nullptr, [this](const Notification &) { playAudioWithEndPlace(); });
    mapViewWillAppear();
}

void QZGrabOrderDetailController::viewWillDisappear(bool animated)
{
    QZBaseBackViewController::viewWillDisappear(animated);
    NotificationCenter::defaultCenter().removeObserver(this, kStateChanged);
    NotificationCenter::defaultCenter().removeObserver(this, kPlayEndPlaceAudio);
    mapViewWillDisappear();
}

// The bubble appears only when the order carries a sound_url. The flag is cleared so later reloads
// leave the bubble as it is.
void QZGrabOrderDetailController::initDestinationVoice()
{
    KJVioceView *bubble = bottomOrderStatusView_->voiceView();
    const OrderRecord record(showOrderDataSource_);
    const bool hasClip = !record.isEmpty(QStringLiteral("sound_url"));
    bottomOrderStatusView_->setVoiceViewShown(hasClip);
    if (hasClip) {
        bubble->settingWithAnimationItemArray(KJVioceView::standardAnimationItems());
        bubble->setSoundURLString(record.text(QStringLiteral("sound_url")));
    }
    isFirstInitializeInterfaceToPlayVoice_ = false;
}

// Triggers the bubble's tap action only when there is a clip to act on.
void QZGrabOrderDetailController::playAudioWithEndPlace()
{
    // The order has just been read aloud: the passenger's own words follow.
    if (!OrderRecord(showOrderDataSource_).isEmpty(QStringLiteral("sound_url")))
        bottomOrderStatusView_->voiceView()->tapAction(nullptr);
}

// Before the first reply, showOrderDataSource_ has no id, so the id the screen was opened with is
// used.
QString QZGrabOrderDetailController::ownOrderId() const
{
    const QString shown = OrderRecord(showOrderDataSource_).idText();
    return shown.isEmpty() ? order_id : shown;
}

// Only Accepted replies change the screen. Rejected shows the server's message, and any other kind
// is dropped silently.
void QZGrabOrderDetailController::getOrderDataSourceByorderid(const QString &orderId)
{
    QZOrderRequest::post(
        this, QStringLiteral("Order/getOrderById"), {{QStringLiteral("order_id"), orderId}}, {orderId},
        QZOrderRequest::kQueryingTitle, [this](const QZOrderReply &reply) {
            if (reply.kind == QZOrderReply::Rejected) {
                Public::showErrorMessage(reply.errormsg);
                return;
            }
            if (reply.kind != QZOrderReply::Accepted)
                return;
            const OrderRecord record(reply.object);
            const QString holder = QString::number(record.integerValue(QStringLiteral("tcer_id")));
            // A holder that is neither this driver nor "0" means another driver has the order. The
            // order is still shown, and the back action runs 2 s later.
            if (holder != driverUserId() && holder != QLatin1String("0")) {
                Public::showErrorMessage(QStringLiteral("订单已经被其他司机承接！"));
                // Nothing more may be done with the order while the message shows.
                takenByAnotherDriver_ = true;
                after(2.0, this, [this] { clickBackBtn(); });
            }
            showOrderDataSource_ = reply.object;
            showOrderDataSourceWithSource(showOrderDataSource_);
            showUserLocationOnMap();
            showDestinationOnMap();
            // Route planning and voice setup run on the first successful load only, because both
            // methods clear their flags.
            if (isFirstInitializeInterfaceToRoutePlan_)
                showCarRouteSearch();
            if (isFirstInitializeInterfaceToPlayVoice_)
                initDestinationVoice();
        });
}

// Sizes the card from type, dispatch fee, state and available action. Example: an immediate order
// with no dispatch fee in Waiting gives height 217−15−15+37 = 224 and detail 146−15+37 = 168.
void QZGrabOrderDetailController::showOrderDataSourceWithSource(const QVariantMap &order)
{
    if (!bottomOrderStatusView_)
        return;
    bottomOrderStatusView_->showOrderDetailWithDatasource(order);
    const OrderRecord record(order);
    const int type = record.orderType(OrderRecord::Immediate);
    const int state = record.state();

    double height = kPanelHeight;
    double detail = 161;
    if (type == OrderRecord::Immediate) {
        bottomOrderStatusView_->setUseTaxiTimeRowHidden(true);
        detail = 146;
        bottomOrderStatusView_->setTipViewToUseTaxiTimeViewConstraint(-15);
        height -= 15;
    } else if (type == OrderRecord::Appointment) {
        bottomOrderStatusView_->setUseTaxiTimeRowHidden(false);
        bottomOrderStatusView_->setTipViewToUseTaxiTimeViewConstraint(3);
    }
    if (!QZOrderStatusView::hasDispatchFee(order)) {
        bottomOrderStatusView_->setTipViewHidden(true);
        detail -= 15;
        height -= 15;
    }
    if (state == OrderRecord::Waiting) {
        detail += 37;
        height += 37;
    }
    // Without an action the button row goes. Example: an appointment with a fee, Finished and not
    // rateable gives height 217−56 = 161 and detail 161.
    const bool hasAction = state == OrderRecord::Waiting || state == OrderRecord::Taken
        || state == OrderRecord::PassengerAboard || state == OrderRecord::AwaitingPayment
        || record.driverMayRatePassenger();
    if (!hasAction)
        height -= 56;
    bottomOrderStatusView_->setTheOrderDetailViewConstraintHeight(detail);
    bottomHeight_ = height;
    layoutPanel();

    // The right button cancels in Taken or AwaitingPayment and shows payment details in Finished
    // or RatedByPassenger; in any other state it is inert.
    if (state == OrderRecord::Taken || state == OrderRecord::AwaitingPayment)
        setRightBarButton(QStringLiteral("取消订单"), &QZGrabOrderDetailController::cancelOrder);
    else if (state == OrderRecord::Finished || state == OrderRecord::RatedByPassenger)
        setRightBarButton(QStringLiteral("支付明细"), &QZGrabOrderDetailController::checkPaymentDetails);
    else
        setRightBarButton(QString(), nullptr);

    // An immediate order waiting for payment cannot be left until the payment is confirmed.
    if (type == OrderRecord::Immediate && state == OrderRecord::AwaitingPayment) {
        navigationItem()->setLeftBarButtonItem(nullptr);
        navigationItem()->setHidesBackButton(true);
    } else {
        navigationItem()->setLeftBarButtonItem(Public::getLeftBarButtonItemWithnormalImage(
            Look::backImageName(), Look::backImageName(), &QZGrabOrderDetailController::clickBackBtn, this));
    }
    // Applied again because the buttons above may be new objects.
    setActionsEnabled(!takenByAnotherDriver_);
}

// Each call builds a new BarButtonItem and replaces the previous one. A null action gives a button
// that does nothing when tapped.
void QZGrabOrderDetailController::setRightBarButton(const QString &title, void (QZGrabOrderDetailController::*action)())
{
    auto *item = new BarButtonItem(title, this, [this, action] {
        if (action)
            (this->*action)();
    });
    item->customView()->setObjectName(QStringLiteral("rightBarButton"));
    theRightBarButtonItem_ = item;
    navigationItem()->setRightBarButtonItem(item);
    setActionsEnabled(!takenByAnotherDriver_);
}

// Covers the card's handle and call buttons and the right bar button. The QPointer check skips a
// right item that has already been deleted.
void QZGrabOrderDetailController::setActionsEnabled(bool enabled)
{
    if (bottomOrderStatusView_) {
        bottomOrderStatusView_->handleButton()->setEnabled(enabled);
        bottomOrderStatusView_->callButton()->setEnabled(enabled);
    }
    if (theRightBarButtonItem_ && theRightBarButtonItem_->customView())
        theRightBarButtonItem_->customView()->setEnabled(enabled);
}

// Reacts only when the pushed id matches this screen's order. A state of Finished or 99 leaves
// after 0.05 s, RatedByPassenger reloads the order, and every other state is ignored.
void QZGrabOrderDetailController::receivedTheOrderStateHasBeenChangedNotification(const QVariantMap &userInfo)
{
    const OrderRecord push(userInfo);
    const QString pushedId = push.text(QStringLiteral("order_id"));
    // Pushes about the driver's other orders are not this screen's business.
    const qint64 own = ValueText::integerValue(ownOrderId());
    // own is 0 before any id is known, so no push matches then.
    if (pushedId.isEmpty() || own == 0 || ValueText::integerValue(pushedId) != own)
        return;
    const int state = ValueText::intValue(ValueText::describe(userInfo.value(QStringLiteral("state"))));
    if (state == OrderRecord::Finished || state == 99)
        after(0.05, this, [this] { clickBackBtn(); });
    else if (state == OrderRecord::RatedByPassenger)
        getOrderDataSourceByorderid(pushedId);
}

// Taking and confirming payment ask first, through prompts whose tags let warmPromptView tell them
// apart; the other actions run directly.
void QZGrabOrderDetailController::orderStatusView(QZOrderStatusView *view, Button *handleButton, int type)
{
    Q_UNUSED(view);
    Q_UNUSED(handleButton);
    if (takenByAnotherDriver_)
        return;
    switch (OrderAction(type)) {
    case OrderAction::Take: showPrompt(QStringLiteral("确定承接订单？"), kTakePromptTag); break;
    case OrderAction::PaymentReceived: showPrompt(QStringLiteral("确认收到乘客付款？"), kPaymentPromptTag); break;
    case OrderAction::RatePassenger: evaluatePassenger(); break;
    case OrderAction::PassengerAboard: takeThePassager(); break;
    case OrderAction::EndTrip: tripEnding(); break;
    }
}

void QZGrabOrderDetailController::orderStatusView(QZOrderStatusView *view, Button *callButton)
{
    Q_UNUSED(view);
    Q_UNUSED(callButton);
    if (!takenByAnotherDriver_)
        QZPassengerCall::callWithOrder(showOrderDataSource_);
}

void QZGrabOrderDetailController::showPrompt(const QString &message, int tag)
{
    showOrderPrompt(this, this, message, tag);
}

// Prompt tags other than the two known ones are ignored.
void QZGrabOrderDetailController::warmPromptView(QZWarmPromptView *warmPromptView, const QVariant &dataSource)
{
    Q_UNUSED(dataSource);
    if (warmPromptView->tag() == kTakePromptTag)
        grapOrder();
    else if (warmPromptView->tag() == kPaymentPromptTag)
        finishOrder();
}

// Wraps the action's reply in a QZOrderReply only to use its orderId lookup, with ownOrderId as
// the fallback.
void QZGrabOrderDetailController::reloadAfter(const QVariantMap &reply)
{
    QZOrderReply accepted;
    accepted.object = reply;
    getOrderDataSourceByorderid(accepted.orderId(ownOrderId()));
}

// Sends the take with this driver's id and the driver's scaled position. On success the order is
// reloaded, and on failure the app speaks "抢单失败". The last callback posts kRefreshCurrentOrder.
void QZGrabOrderDetailController::grapOrder()
{
    const OrderRecord record(showOrderDataSource_);
    const QString id = record.idText();
    const QString userId = driverUserId();
    const UserModelInRun &run = UserModelInRun::SharedModel();
    QZOrderRequest::postStep(
        this, QStringLiteral("Order/takeOrder4"),
        {{QStringLiteral("order_id"), id},
         {QStringLiteral("tcer_id"), userId},
         {QStringLiteral("bd"), QStringLiteral("0")},
         {QStringLiteral("take_lat"), QString::asprintf("%f", run.latitude() * 1000000)},
         {QStringLiteral("take_lng"), QString::asprintf("%f", run.longitude() * 1000000)},
         {QStringLiteral("assign"), QStringLiteral("0")}},
        {id, userId, QStringLiteral("0")}, [this](const QVariantMap &reply) { reloadAfter(reply); },
        [] { Public::iflySpeekStartPlayTTS(QStringLiteral("抢单失败")); },
        [](const QVariantMap &) { NotificationCenter::defaultCenter().post(kRefreshCurrentOrder); });
}

// Marks the passenger aboard, then loads the order again to show the next step.
void QZGrabOrderDetailController::takeThePassager()
{
    const QString id = OrderRecord(showOrderDataSource_).idText();
    QZOrderRequest::postStep(this, QStringLiteral("Order/startHaul2"), {{QStringLiteral("order_id"), id}}, {id},
                             [this](const QVariantMap &reply) { reloadAfter(reply); });
}

// On success the order is reloaded and the screen leaves 0.05 s later. A state push may schedule
// another leave, which clickBackBtn absorbs.
void QZGrabOrderDetailController::finishOrder()
{
    const QString id = OrderRecord(showOrderDataSource_).idText();
    QZOrderRequest::postStep(
        this, QStringLiteral("Order/pay"), {{QStringLiteral("order_id"), id}}, {id},
        [this](const QVariantMap &reply) {
            reloadAfter(reply);
            after(0.05, this, [this] { clickBackBtn(); });
        },
        {}, [](const QVariantMap &) { NotificationCenter::defaultCenter().post(kRefreshCurrentOrder); });
}

// The pop-up reports its score to evaluatePassengerView, which sends it and reloads.
void QZGrabOrderDetailController::evaluatePassenger()
{
    QZEvaluatePassengerView *view = QZEvaluatePassengerView::initWithNib();
    view->configEvaluatePassengerViewWithDelegate(this, this);
}

void QZGrabOrderDetailController::evaluatePassengerView(QZEvaluatePassengerView *view, int score)
{
    Q_UNUSED(view);
    QZOrderRequest::evalOrderByTcer(this, OrderRecord(showOrderDataSource_).idText(), score,
                                    [this](const QVariantMap &reply) { reloadAfter(reply); });
}

// Reached from the right bar button in Taken or AwaitingPayment.
void QZGrabOrderDetailController::cancelOrder()
{
    if (takenByAnotherDriver_)
        return;
    QZCancelOrderView *view = QZCancelOrderView::initWithNib();
    view->setShowDataSource(cancelReasons());
    view->configCancelOrderViewWithDelegate(this, this);
}

// The reason is read from the pop-up's map and sent as text alongside the id.
void QZGrabOrderDetailController::cancelOrderView(QZCancelOrderView *view, const QVariantMap &dataSource)
{
    Q_UNUSED(view);
    const QString id = OrderRecord(showOrderDataSource_).idText();
    const QString reason = ValueText::describe(dataSource.value(QStringLiteral("cancelReason")));
    QZOrderRequest::postStep(this, QStringLiteral("Order/cancelOrderByTcer"),
                             {{QStringLiteral("order_id"), id}, {QStringLiteral("reason"), reason}}, {id, reason},
                             [this](const QVariantMap &reply) { reloadAfter(reply); }, {},
                             [](const QVariantMap &) { NotificationCenter::defaultCenter().post(kRefreshCurrentOrder); });
}

// Nothing owns the new screen when there is no navigation stack, so it is deleted.
void QZGrabOrderDetailController::checkPaymentDetails()
{
    auto *details = new QZCheckPaymentDetailController();
    details->setDataSource(showOrderDataSource_);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(details, true);
    else
        delete details;
}

// When the screen was presented, its stack is dismissed first and the trip-end screen is then
// presented over the window's root inside a new navigation controller. Otherwise the trip-end
// screen is pushed.
void QZGrabOrderDetailController::tripEnding()
{
    auto *tripEnd = new TripEndingAndPayWayController();
    tripEnd->orderDataDictionary = showOrderDataSource_;
    if (isDialogEnter) {
        tripEnd->isPresented = true;
        PhoneWindow *window = phoneWindow();
        QPointer<ViewController> root = window ? window->rootViewController() : nullptr;
        QPointer<TripEndingAndPayWayController> pending(tripEnd);
        // The QPointers cover objects deleted during the dismissal: with no trip-end screen
        // nothing happens, and with no root the pending screen is deleted.
        dismissViewController(false, [root, pending] {
            if (!pending)
                return;
            if (!root) {
                delete pending.data();
                return;
            }
            root->presentViewController(new QZBaseNavigationController(pending), true);
        });
        return;
    }
    tripEnd->isPresented = false;
    if (NavigationController *nav = navigationController())
        nav->pushViewController(tripEnd, true);
    else
        delete tripEnd;
}

void QZGrabOrderDetailController::clickBackBtn()
{
    // Leaving twice (a payment reply and the order's state push each schedule the back action)
    // would take the screen below along.
    if (hasLeft())
        return;
    // A presented screen dismisses itself, the delegate is told to refresh, and the screen is
    // popped if it sits in a stack.
    if (isDialogEnter)
        dismissViewController(true);
    if (delegate)
        delegate->grabOrderDetailController(this, true);
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
