/*
 * Drives the order-detail screen through a fake operator server and checks what it draws, which
 * requests it sends and how it leaves. Each test seeds an order with orderInState, or overrides a
 * single reply with answerOrderOnce or setFault. It then opens the screen with open and acts
 * through clicks, posted notifications and state pushes. settle and the test clock let animations,
 * delays and replies run before anything is checked. screen_ is a QPointer, so it becomes null
 * once the screen is deleted, and several tests rely on this to prove the screen closed.
 */
#include "AlertController.h"
#include "AppSettings.h"
#include "Button.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "NotificationCenter.h"
#include "OrderScreenTest.h"
#include "PopupView.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "QZCancelOrderView.h"
#include "QZCheckPaymentDetailController.h"
#include "QZEvaluatePassengerView.h"
#include "QZGrabOrderDetailController.h"
#include "QZHighlightButton.h"
#include "QZOrderStatusView.h"
#include "QZWarmPromptView.h"
#include "RecordingSpeechEngine.h"
#include "KJVioceView.h"
#include "Telephone.h"
#include "TripEndingAndPayWayController.h"
#include "UiTest.h"

#include <QLabel>
#include <QtTest>

using namespace OuxunOperator;

namespace {
// Delegate that counts how often the screen asks its opener to refresh;
// paymentConfirmedClosesScreen expects exactly one such call after a confirmed payment.
class BackDelegate : public QObject, public QZGrabOrderDetailControllerDelegate {
public:
    int refreshes = 0;
    // Adds the bool as 0 or 1, so only calls with refreshData set raise the count.
    void grabOrderDetailController(QZGrabOrderDetailController *, bool refreshData) override { refreshes += refreshData; }
};
} // namespace

// The order screen against ouxun-operator: loading, the panel and bar by state, the actions with
// their requests, the pushes, the call.
class OrderScreenTestCase : public OrderScreenTest {
    Q_OBJECT
private slots:
    // Each test row starts from a fresh screen setup and is torn down afterwards, so requests and
    // counts never carry over between rows.
    void init() { setUpScreenTest(); }
    void cleanup() { tearDownScreenTest(); }
    void panelByRecord_data();
    void panelByRecord();
    void walkFromTakeToTripEnd();
    void rejectedTakeSpeaksThenShowsMessage_data();
    void rejectedTakeSpeaksThenShowsMessage();
    void paymentConfirmedClosesScreen();
    void paymentReplyAndStatePushLeaveOnce();
    void actionReplyWithoutOrderIdReloadsOwnOrder();
    void anotherDriverHoldsTheOrder();
    void pushesForOtherOrdersChangeNothing();
    void ownPushes_data();
    void ownPushes();
    void cancellationWithSecondReason();
    void ratingSentOnce();
    void paymentDetailsFromRightButton();
    void voiceBubble();
    void call_data();
    void call();
    void screenshots();

private:
    // Pass dialog=true to present the screen in its own navigation controller over the root, or
    // leave it false to push it onto the root stack. Tests then look for the presented controller
    // or the stack top to tell whether it closed.
    QZGrabOrderDetailController *open(qint64 orderId, bool dialog = false, QZGrabOrderDetailControllerDelegate *delegate = nullptr);
    QZWarmPromptView *shownPrompt() const { return window_->findChild<QZWarmPromptView *>(); }
    QString rightTitle(QZGrabOrderDetailController *screen) const;
    // Guarded pointer to the last opened screen; it turns null when that screen is destroyed.
    QPointer<QZGrabOrderDetailController> screen_;
};

QZGrabOrderDetailController *OrderScreenTestCase::open(qint64 orderId, bool dialog,
                                                       QZGrabOrderDetailControllerDelegate *delegate)
{
    auto *screen = new QZGrabOrderDetailController();
    // The screen reads its order id as a string and loads the order itself, so its first
    // getOrderById request is counted as one in later tests.
    screen->order_id = QString::number(orderId);
    screen->isDialogEnter = dialog;
    screen->delegate = delegate;
    if (dialog)
        window_->rootViewController()->presentViewController(new QZBaseNavigationController(screen), true);
    else
        rootStack()->pushViewController(screen, true);
    // Waits until the push or present animation and the initial order load are done before
    // returning.
    settle();
    screen_ = screen;
    return screen;
}

QString OrderScreenTestCase::rightTitle(QZGrabOrderDetailController *screen) const
{
    BarButtonItem *item = screen->navigationItem()->rightBarButtonItem();
    // "(none)" tells a missing item apart from one with an empty title; panelByRecord expects ""
    // for some states, which means an item is present there.
    return item ? item->title() : QStringLiteral("(none)");
}

// Heights trace from 217 for an appointment with a fee in state 1. "immediate, fee, 1": 217 - 15 =
// 202. "immediate, no fee, 0": 217 - 15 - 15 + 37 = 224. "101 rated": 217 - 15 - 15 - 56 = 131.
// The detail height is the card height minus 56 whenever an action button shows, and equals it
// otherwise.
void OrderScreenTestCase::panelByRecord_data()
{
    QTest::addColumn<int>("type");
    QTest::addColumn<double>("money");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("ycerScore");
    QTest::addColumn<double>("height");
    QTest::addColumn<double>("detail");
    QTest::addColumn<QString>("right");
    QTest::addColumn<bool>("back");
    // type 1: -15 (use-time row hidden); no fee: -15; state 0: +37; no action button: -56
    QTest::newRow("immediate, no fee, 0") << 1 << 0.0 << 0 << 0 << 224.0 << 168.0 << "" << true;
    QTest::newRow("immediate, fee, 1") << 1 << 5.0 << 1 << 0 << 202.0 << 146.0 << "取消订单" << true;
    QTest::newRow("appointment, fee, 1") << 2 << 5.0 << 1 << 0 << 217.0 << 161.0 << "取消订单" << true;
    QTest::newRow("appointment, no fee, 2") << 2 << 0.0 << 2 << 0 << 202.0 << 146.0 << "" << true;
    QTest::newRow("immediate, 3: no back") << 1 << 0.0 << 3 << 0 << 187.0 << 131.0 << "取消订单" << false;
    QTest::newRow("appointment, 3: back") << 2 << 0.0 << 3 << 0 << 202.0 << 146.0 << "取消订单" << true;
    QTest::newRow("100 not rated") << 1 << 0.0 << 100 << 0 << 187.0 << 131.0 << "支付明细" << true;
    QTest::newRow("101 rated") << 1 << 0.0 << 101 << 4 << 131.0 << 131.0 << "支付明细" << true;
    QTest::newRow("97 cancelled") << 2 << 3.0 << 97 << 0 << 161.0 << 161.0 << "" << true;
}

void OrderScreenTestCase::panelByRecord()
{
    QFETCH(int, type);
    QFETCH(double, money);
    QFETCH(int, state);
    QFETCH(int, ycerScore);
    QFETCH(double, height);
    QFETCH(double, detail);
    QFETCH(QString, right);
    QFETCH(bool, back);
    OrderSpec spec;
    spec.type = type;
    spec.money = money;
    // The order is seeded in state 0 with the row's type and fee; the one-off answer below then
    // overrides the state and score the screen receives.
    const qint64 id = orderInState(0, spec);
    QVERIFY(id);
    answerOrderOnce({{"id", id}, {"state", state}, {"ycer_score", ycerScore},
                     {"tcer_id", state == 0 ? 0 : driverId_}});
    QZGrabOrderDetailController *screen = open(id);
    QCOMPARE(screen->title(), QStringLiteral("订单详情"));
    // The layout constraint, the detail view's constraint and the real widget height must all
    // agree, so a constraint that never reaches the layout fails here.
    QCOMPARE(screen->theBottomViewConstraintHeight(), height);
    QCOMPARE(screen->bottomOrderStatusView()->theOrderDetailViewConstraintHeight(), detail);
    QCOMPARE(screen->theBottomView()->height(), int(height));
    // The map area takes the rest, above the card.
    QCOMPARE(screen->theMapViewBackgroundView()->geometry().bottom() + 1, screen->theBottomView()->y());
    QCOMPARE(rightTitle(screen), right);
    QCOMPARE(screen->navigationItem()->leftBarButtonItem() != nullptr, back);
    // Only immediate orders (type 1) hide the use-time row, which accounts for the 15-point drop
    // in their rows.
    QCOMPARE(screen->bottomOrderStatusView()->useTaxiTimeBackGroundView()->isHidden(), type == 1);
}

void OrderScreenTestCase::walkFromTakeToTripEnd()
{
    const qint64 id = orderInState(0);
    QVERIFY(id);
    QZGrabOrderDetailController *screen = open(id);
    QZOrderStatusView *card = screen->bottomOrderStatusView();
    QCOMPARE(card->handleButton()->currentTitle(), QStringLiteral("接单"));
    QVERIFY(card->distanceLabel()->isVisible());
    // The opening load must carry this order's id and a valid signature before any action is
    // tried.
    auto load = op().lastRequest("Order/getOrderById");
    QVERIFY(load);
    QCOMPARE(load->field("order_id"), QString::number(id));
    QCOMPARE(load->signature, SignatureCheck::Valid);

    // Take: asked first, then sent with the order screen's fixed values.
    QVERIFY(UiTest::click(card->handleButton()));
    settle();
    QZWarmPromptView *prompt = shownPrompt();
    QVERIFY(prompt);
    QCOMPARE(prompt->theMessageLabel()->text(), QStringLiteral("确定承接订单？"));
    // The prompt's tag identifies which confirmation is showing; the payment prompt later uses a
    // different one.
    QCOMPARE(prompt->tag(), 10086);
    QVERIFY(UiTest::click(prompt->confirmButton()));
    int refreshes = 0;
    QObject observer;
    // The observer is added after the confirm click but before settle, so it counts only the
    // notification sent when the take reply arrives.
    NotificationCenter::defaultCenter().addObserver(&observer, "ShouldRefreshCurrentOrder", nullptr,
                                                    [&](const Notification &) { ++refreshes; });
    settle();
    auto take = op().lastRequest("Order/takeOrder4");
    QVERIFY(take);
    QCOMPARE(take->signature, SignatureCheck::Valid);
    QCOMPARE(take->field("tcer_id"), QString::number(driverId_));
    QCOMPARE(take->field("bd"), QStringLiteral("0"));
    QCOMPARE(take->field("assign"), QStringLiteral("0"));
    // Coordinates are compared as the exact strings the request carries, six decimals included.
    QCOMPARE(take->field("take_lat"), QStringLiteral("39915119.000000"));
    QCOMPARE(take->field("take_lng"), QStringLiteral("116403963.000000"));
    QCOMPARE(refreshes, 1);
    QCOMPARE(card->orderStatusLabel()->text(), QStringLiteral("已接单"));
    QCOMPARE(card->handleButton()->currentTitle(), QStringLiteral("接到乘客"));
    QCOMPARE(rightTitle(screen), QStringLiteral("取消订单"));

    // Passenger aboard: no prompt.
    QVERIFY(UiTest::click(card->handleButton()));
    settle();
    // The prompt may still exist from the take step, so it passes if no prompt exists or one
    // exists but is not shown.
    QVERIFY(!shownPrompt() || !shownPrompt()->isPopupShown());
    QCOMPARE(op().lastRequest("Order/startHaul2")->signature, SignatureCheck::Valid);
    QCOMPARE(card->handleButton()->currentTitle(), QStringLiteral("行程结束"));
    // QString() equals an empty title, so this passes while the bar shows an item with no text.
    QCOMPARE(rightTitle(screen), QString());

    // Trip end: pushed with the order, not presented.
    QVERIFY(UiTest::click(card->handleButton()));
    settle();
    auto *tripEnd = qobject_cast<TripEndingAndPayWayController *>(rootStack()->topViewController());
    QVERIFY(tripEnd);
    // The trip-end controller must be pushed onto the same stack, not presented, and must carry
    // the order as reloaded in state 2.
    QVERIFY(!tripEnd->isPresented);
    QCOMPARE(tripEnd->orderDataDictionary.value("state").toInt(), 2);
}

void OrderScreenTestCase::rejectedTakeSpeaksThenShowsMessage_data()
{
    // The server may send its rejection with an error status: the JSON body is read all the same.
    QTest::addColumn<int>("status");
    // Each status row goes through the same rejection body; only the HTTP status differs.
    QTest::newRow("200") << 200;
    QTest::newRow("400") << 400;
    QTest::newRow("500") << 500;
}

void OrderScreenTestCase::rejectedTakeSpeaksThenShowsMessage()
{
    QFETCH(int, status);
    const qint64 id = orderInState(0);
    QZGrabOrderDetailController *screen = open(id);
    op().setFault("Order/takeOrder4", Fault::error(3, QStringLiteral("订单已被其他司机抢走"), status));
    QVERIFY(UiTest::click(screen->bottomOrderStatusView()->handleButton()));
    settle();
    QVERIFY(UiTest::click(shownPrompt()->confirmButton()));
    // settle(0) only runs pending events; QTRY_VERIFY then polls until the spoken text appears.
    settle(0);
    QTRY_VERIFY(speech_->texts().contains(QStringLiteral("抢单失败")));
    // The server's own message is shown after the speech. Only the opening load was made, so a
    // rejected take does not reload, and the card stays waiting.
    QCOMPARE(message(), QStringLiteral("订单已被其他司机抢走"));
    QCOMPARE(requestCount("Order/getOrderById"), 1);
    QCOMPARE(screen->bottomOrderStatusView()->orderStatusLabel()->text(), QStringLiteral("待接单"));
}

void OrderScreenTestCase::paymentConfirmedClosesScreen()
{
    OrderSpec spec;
    // Offline payment makes state 3 offer the "完成订单" button, which asks for confirmation of cash
    // received.
    spec.paysOnline = false;
    const qint64 id = orderInState(3, spec);
    QVERIFY(id);
    BackDelegate delegate;
    QZGrabOrderDetailController *screen = open(id, true, &delegate);
    QCOMPARE(screen->bottomOrderStatusView()->handleButton()->currentTitle(), QStringLiteral("完成订单"));
    QVERIFY(UiTest::click(screen->bottomOrderStatusView()->handleButton()));
    settle();
    QCOMPARE(shownPrompt()->theMessageLabel()->text(), QStringLiteral("确认收到乘客付款？"));
    QCOMPARE(shownPrompt()->tag(), 95533);
    QVERIFY(UiTest::click(shownPrompt()->confirmButton()));
    // After 0.01 s the pay request is done and the order is in state 100, yet the screen must
    // still exist; it closes only after the further settles below.
    settle(0.01);
    QCOMPARE(op().lastRequest("Order/pay")->signature, SignatureCheck::Valid);
    QCOMPARE(op().order(id).value("state").toInt(), 100);
    QVERIFY(screen_);
    settle(0.05);
    settle(1);
    // The presented dialog is gone and the delegate got exactly one refresh request.
    QVERIFY(!window_->rootViewController()->presentedViewController());
    QCOMPARE(delegate.refreshes, 1);
}

void OrderScreenTestCase::paymentReplyAndStatePushLeaveOnce()
{
    // The confirmed payment's reply and the order's state push both ask the screen to go back;
    // the screen it was pushed from stays.
    OrderSpec spec;
    spec.paysOnline = false;
    const qint64 id = orderInState(3, spec);
    QVERIFY(id);
    // A second controller under the order screen; the test fails if the two triggers pop it as
    // well.
    QPointer<ViewController> list = new ViewController();
    rootStack()->pushViewController(list, false);
    QZGrabOrderDetailController *screen = open(id);
    QVERIFY(UiTest::click(screen->bottomOrderStatusView()->handleButton()));
    settle();
    int refreshes = 0;
    QObject observer;
    NotificationCenter::defaultCenter().addObserver(&observer, "ShouldRefreshCurrentOrder", nullptr,
                                                    [&](const Notification &) { ++refreshes; });
    QVERIFY(UiTest::click(shownPrompt()->confirmButton()));
    // The state push is posted right after the confirm, so the pay reply and the push both arrive
    // within the same settle.
    postStatePush(id, 100);
    settle(1);
    // Deleted screens only go away after deferred deletes run; until then screen_ would still be
    // set.
    UiTest::processDeferredDeletes();
    QVERIFY(!screen_);
    QVERIFY(list);
    // Root plus list: exactly one pop happened. The refresh notification also fired once, not once
    // per trigger.
    QCOMPARE(rootStack()->viewControllers().size(), 2);
    QCOMPARE(rootStack()->topViewController(), list.data());
    QCOMPARE(refreshes, 1);
}

void OrderScreenTestCase::actionReplyWithoutOrderIdReloadsOwnOrder()
{
    const qint64 id = orderInState(1);
    QZGrabOrderDetailController *screen = open(id);
    // The operator still moves the order on; only the reply lacks its "order_id".
    op().setFault("Order/startHaul2", Fault::reply({{"error", 0}, {"errormsg", ""}}));
    QVERIFY(UiTest::click(screen->bottomOrderStatusView()->handleButton()));
    settle();
    const auto loads = op().requests("Order/getOrderById");
    // Two loads: the opening one and the reload after the action.
    QCOMPARE(loads.size(), 2);
    QCOMPARE(loads.last().field("order_id"), QString::number(id));
    QCOMPARE(loads.last().signature, SignatureCheck::Valid);
}

void OrderScreenTestCase::anotherDriverHoldsTheOrder()
{
    const qint64 id = orderInState(1);
    // Any driver id other than driverId_ makes the order belong to someone else.
    answerOrderOnce({{"id", id}, {"tcer_id", driverId_ + 100}});
    QZGrabOrderDetailController *screen = open(id, true);
    QCOMPARE(message(), QStringLiteral("订单已经被其他司机承接！"));
    // Drawn anyway, but nothing can be done with it while the message shows.
    QZOrderStatusView *card = screen->bottomOrderStatusView();
    QCOMPARE(card->orderStatusLabel()->text(), QStringLiteral("已接单"));
    QVERIFY(!card->handleButton()->isEnabled());
    QVERIFY(!screen->theRightBarButtonItem()->customView()->isEnabled());
    // Both actions are called directly, bypassing the disabled controls, to show that the screen
    // itself sends no request and opens no cancel view.
    card->handleButton()->click();
    screen->cancelOrder();
    settle(0);
    QCOMPARE(op().requests("Order/startHaul2").size(), 0);
    QVERIFY(!window_->findChild<QZCancelOrderView *>());
    QVERIFY(window_->rootViewController()->presentedViewController());
    // The message stays for a time; after 1.5 s on the test clock the dialog closes by itself.
    clock().advance(1.5);
    settle(1);
    QVERIFY(!window_->rootViewController()->presentedViewController());
}

void OrderScreenTestCase::pushesForOtherOrdersChangeNothing()
{
    const qint64 id = orderInState(1);
    const qint64 other = orderInState(1);
    QZGrabOrderDetailController *screen = open(id, true);
    // Each of these states closes or reloads the screen when posted for its own order (see
    // ownPushes_data); posted for another order, none may do so.
    for (int state : {100, 99, 101}) {
        postStatePush(other, state);
        settle(0.5);
    }
    QCOMPARE(requestCount("Order/getOrderById"), 1);
    QVERIFY(screen_);
    // The dialog is still the presented controller, and the only load is the opening one.
    QCOMPARE(window_->rootViewController()->presentedViewController(), screen->navigationController());
}

void OrderScreenTestCase::ownPushes_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("closes");
    QTest::addColumn<int>("loads");
    QTest::newRow("100 finished") << 100 << true << 1;
    QTest::newRow("99 cancelled by passenger") << 99 << true << 1;
    // A rating push keeps the screen open and reloads it, giving two loads; state 2 is ignored.
    QTest::newRow("101 rated: reloads") << 101 << false << 2;
    QTest::newRow("2 changes nothing") << 2 << false << 1;
}

void OrderScreenTestCase::ownPushes()
{
    QFETCH(int, state);
    QFETCH(bool, closes);
    QFETCH(int, loads);
    const qint64 id = orderInState(1);
    open(id, true);
    postStatePush(id, state);
    // At 0.04 s the dialog must still be presented, so closing happens only after a delay, never
    // at once.
    settle(0.04);
    QVERIFY(window_->rootViewController()->presentedViewController());
    settle(1);
    QCOMPARE(!window_->rootViewController()->presentedViewController(), closes);
    QCOMPARE(requestCount("Order/getOrderById"), loads);
}

void OrderScreenTestCase::cancellationWithSecondReason()
{
    const qint64 id = orderInState(1);
    QZGrabOrderDetailController *screen = open(id);
    QVERIFY(UiTest::click(screen->theRightBarButtonItem()->customView()));
    settle();
    auto *view = window_->findChild<QZCancelOrderView *>();
    QVERIFY(view);
    // The view lists exactly the screen's reasons in a table that cannot scroll; IndexPath(0, 1)
    // below is its second row.
    QCOMPARE(view->showDataSource(), QZGrabOrderDetailController::cancelReasons());
    QVERIFY(!view->theTableView()->isScrollEnabled());
    TableViewCell *second = view->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1));
    QVERIFY(UiTest::click(second));
    QCOMPARE(view->selectedSource().value(0), QStringLiteral("因乘客原因无法完成"));
    QVERIFY(UiTest::click(view->confirmButton()));
    settle();
    auto cancel = op().lastRequest("Order/cancelOrderByTcer");
    QVERIFY(cancel);
    QCOMPARE(cancel->field("reason"), QStringLiteral("因乘客原因无法完成"));
    QCOMPARE(cancel->signature, SignatureCheck::Valid);
    // The server records the cancel as state 97, and the card redraws with the cancelled label and
    // stamp.
    QCOMPARE(op().order(id).value("state").toInt(), 97);
    QCOMPARE(screen->bottomOrderStatusView()->orderStatusLabel()->text(), QStringLiteral("已取消"));
    QCOMPARE(screen->bottomOrderStatusView()->stampImageName(), QStringLiteral("order_cancel"));
}

void OrderScreenTestCase::ratingSentOnce()
{
    OrderSpec spec;
    spec.paysOnline = false;
    const qint64 id = orderInState(100, spec);
    QZGrabOrderDetailController *screen = open(id);
    QCOMPARE(screen->bottomOrderStatusView()->handleButton()->currentTitle(), QStringLiteral("评价乘客"));
    QVERIFY(UiTest::click(screen->bottomOrderStatusView()->handleButton()));
    settle();
    auto *view = window_->findChild<QZEvaluatePassengerView *>();
    QVERIFY(view);
    // currentScore is read through the class rather than the view, and starts at 4 before any tap.
    QCOMPARE(QZEvaluatePassengerView::currentScore(), 4);
    QVERIFY(UiTest::click(view->starButton(2)));
    // Tapping star 2 and then star 5 leaves 5, with every star up to the fifth selected.
    QVERIFY(UiTest::click(view->starButton(5)));
    QCOMPARE(QZEvaluatePassengerView::currentScore(), 5);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(view->starButton(i)->isSelected());
    // A second tap while the pop-up fades out sends nothing more.
    view->confirmButton()->click();
    // click() is called directly twice, with no settle in between, so the second tap lands while
    // the first is still being handled.
    view->confirmButton()->click();
    settle();
    const auto ratings = op().requests("Order/evalOrderByTcer");
    QCOMPARE(ratings.size(), 1);
    QCOMPARE(ratings.first().field("ycer_score"), QStringLiteral("5"));
    QCOMPARE(ratings.first().field("ycer_bz"), QString());
    QCOMPARE(ratings.first().signature, SignatureCheck::Valid);
    QVERIFY(screen->bottomOrderStatusView()->handleButton()->isHidden());
    // With the rating sent the button hides, and the card drops to 131, the same as the "101
    // rated" row in panelByRecord.
    QCOMPARE(screen->theBottomViewConstraintHeight(), 131.0);
}

void OrderScreenTestCase::paymentDetailsFromRightButton()
{
    OrderSpec spec;
    spec.coupon = 5;
    spec.award = 2.5;
    const qint64 id = orderInState(101, spec);
    QZGrabOrderDetailController *screen = open(id);
    QCOMPARE(rightTitle(screen), QStringLiteral("支付明细"));
    QVERIFY(UiTest::click(screen->theRightBarButtonItem()->customView()));
    settle();
    auto *details = qobject_cast<QZCheckPaymentDetailController *>(rootStack()->topViewController());
    QVERIFY(details);
    QCOMPARE(details->title(), QStringLiteral("支付明细"));
    // The subtitles and total are compared as the strings the details screen shows; coupon and
    // award appear exactly as seeded.
    QCOMPARE(details->cellSubTitleList(), (QStringList{"5", "30", "2.5"}));
    QCOMPARE(details->totalText(), QStringLiteral("35"));
}

void OrderScreenTestCase::voiceBubble()
{
    OrderSpec spec;
    spec.voiceClip = op().voiceClips().value(0);
    spec.destinationSpoken = true;
    // The fake server must offer at least one clip, or the bubble case would silently test
    // nothing.
    QVERIFY(!spec.voiceClip.isEmpty());
    const qint64 id = orderInState(1, spec);
    QZGrabOrderDetailController *screen = open(id);
    KJVioceView *bubble = screen->bottomOrderStatusView()->voiceView();
    QVERIFY(bubble->isVisible());
    QVERIFY(!screen->bottomOrderStatusView()->endPlaceImageView()->isVisible());
    // The bubble plays the order's own sound_url and replaces the destination icon; it stays still
    // until told to play.
    QCOMPARE(bubble->soundURLString(), op().order(id).value("sound_url").toString());
    QVERIFY(!bubble->isAnimating());
    // After the order has been read aloud the passenger's clip follows.
    NotificationCenter::defaultCenter().post("shouldPlayEndPlaceAudio");
    QVERIFY(bubble->isAnimating());
    // Polls until the latest request goes to the media server, which shows the clip is being
    // fetched.
    QTRY_VERIFY(op().requests().size() > 1 && op().requests().last().server == "media");

    // Without a clip: the destination icon.
    screen->clickBackBtn();
    settle(1);
    QZGrabOrderDetailController *plain = open(orderInState(1));
    QVERIFY(!plain->bottomOrderStatusView()->voiceView()->isVisible());
    QVERIFY(plain->bottomOrderStatusView()->endPlaceImageView()->isVisible());
    NotificationCenter::defaultCenter().post("shouldPlayEndPlaceAudio");
    // Without a clip the same notification must not start anything.
    QVERIFY(!plain->bottomOrderStatusView()->voiceView()->isAnimating());
}

void OrderScreenTestCase::call_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("mobile");
    QTest::addColumn<QString>("dialled");
    QTest::addColumn<QString>("message");
    // Rows with no mobile expect the app's hotline to be dialled instead.
    const QString hotline = AppSettings::serviceHotline();
    QTest::newRow("iPhone") << "iPhone" << "13900000001" << "13900000001" << "";
    QTest::newRow("iPhone, no number: hotline") << "iPhone" << "" << hotline << "";
    // Text with separators and a second "tel:" is refused with a message and nothing dialled.
    QTest::newRow("not a phone number") << "iPhone" << "13900000001,9;tel:110" << "" << "乘客电话号码有误，无法拨打";
    QTest::newRow("iPod touch") << "iPod touch" << "13900000001" << "" << "iPod touch不支持通话功能";
    QTest::newRow("simulator") << "iPhone Simulator" << "13900000001" << "" << "模拟器不支持通话功能";
    QTest::newRow("tablet: nothing") << "iPad" << "13900000001" << "" << "";
    // The device is asked before the number is looked at.
    QTest::newRow("iPod touch, not a phone number") << "iPod touch" << "110;tel:120" << "" << "iPod touch不支持通话功能";
    QTest::newRow("simulator, not a phone number") << "iPhone Simulator" << "110;tel:120" << "" << "模拟器不支持通话功能";
    QTest::newRow("tablet, not a phone number: nothing") << "iPad" << "110;tel:120" << "" << "";
}

void OrderScreenTestCase::call()
{
    QFETCH(QString, model);
    QFETCH(QString, mobile);
    QFETCH(QString, dialled);
    QFETCH(QString, message);
    // The model comes from the environment only for the click, and is cleared right after so later
    // rows start clean.
    qputenv("OUXUN_DEVICE_MODEL", model.toUtf8());
    OrderSpec spec;
    spec.passengerMobile = mobile;
    const qint64 id = orderInState(1, spec);
    QZGrabOrderDetailController *screen = open(id);
    QVERIFY(UiTest::click(screen->bottomOrderStatusView()->callButton()));
    qunsetenv("OUXUN_DEVICE_MODEL");
    // The phone asks before it dials: the number in an alert, dialled once the driver confirms.
    AlertController *prompt = nullptr;
    // The prompt is found among all widgets by object name and visibility, since it is not a child
    // of the window.
    for (QWidget *widget : QApplication::allWidgets()) {
        auto *alert = qobject_cast<AlertController *>(widget);
        if (alert && alert->objectName() == QLatin1String("callPrompt") && alert->isVisible())
            prompt = alert;
    }
    QCOMPARE(prompt != nullptr, !dialled.isEmpty());
    // Nothing may be dialled before the prompt is answered.
    QVERIFY(Telephone::shared().calls().isEmpty());
    if (prompt) {
        QCOMPARE(prompt->title(), dialled);
        prompt->tapAction(1);
        // Action 1 confirms; the call is placed only after the clock moves 0.6 s.
        clock().advance(0.6);
    }
    const auto calls = Telephone::shared().calls();
    QCOMPARE(calls.size(), dialled.isEmpty() ? 0 : 1);
    if (!dialled.isEmpty()) {
        QCOMPARE(calls.first().number, dialled);
        // The recorded address prefixes the dialled number with "telprompt:".
        QCOMPARE(calls.first().address, QStringLiteral("telprompt:") + dialled);
    }
    // this-> is needed because the fetched local named message hides the helper method.
    QCOMPARE(this->message(), message);
}

void OrderScreenTestCase::screenshots()
{
    OrderSpec spec;
    spec.type = OrderSpec::Appointment;
    spec.money = 5;
    spec.startAddr = QStringLiteral("朝阳区建国路88号SOHO现代城");
    spec.endAddr = QStringLiteral("首都机场3号航站楼");
    for (int state : {1, 2, 100}) {
        // One with the passenger's spoken destination.
        spec.voiceClip = state == 2 ? op().voiceClips().value(0) : QString();
        const qint64 id = orderInState(state, spec);
        QVERIFY(id);
        QZGrabOrderDetailController *screen = open(id);
        QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("order_screen_state_%1").arg(state)).isEmpty());
        // Each screen is closed before the next state opens, so every shot shows a single screen.
        screen->clickBackBtn();
        settle(1);
    }
}

// Builds the test's main, which runs every private slot above with init and cleanup around each
// one.
QTEST_MAIN(OrderScreenTestCase)
#include "tst_orderscreen.moc"
