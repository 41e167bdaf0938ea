/*
 * Tests the grid menu as the first screen of a QZBaseNavigationController in a window. init
 * reopens the message store and stores driver "57" before the menu is built, so every test starts
 * with no messages. Messages go straight into the store through storeMessage, and their arrival is
 * announced by postMessageArrived through the notification centre. itemsWithDot reads which cells
 * show the red flag. MenuDelegateLog stands in as the menu's delegate and counts the menu's
 * request to go back to the hall.
 */
#include "RootTestSupport.h"

#include "Clock.h"
#include "NavigationBar.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZMenuCollectionViewCell.h"
#include "QZMenuController.h"
#include "QZMessageController.h"
#include "QZMessageManageTool.h"
#include "QZSettingController.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "TestHome.h"
#include "UiTest.h"

#include <QLabel>
#include <QtTest>

namespace {
// Counts each call the menu makes to go back to the hall. The test owns one instance for all
// tests, so the counter is reset before it is checked.
class MenuDelegateLog : public QObject, public QZMenuControllerDelegate {
public:
    int backToHall = 0;
    void clickBackAppointmentBarButtonItemAction() override { ++backToHall; }
};
} // namespace

// The grid menu as the first screen of its navigation stack: the nine items, what a tap pushes,
// the red dot against the message store's unread count, and a message arriving by remote push.
class MenuTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void nineItemsTileThreeRows();
    void redDotShowsUnreadMessagesOnTheMessagesItemOnly_data();
    void redDotShowsUnreadMessagesOnTheMessagesItemOnly();
    void leavingTheMessageCentreRecomputesTheDot();
    void tapPushesTheItemsScreen_data();
    void tapPushesTheItemsScreen();
    void pushedMessagePresentsTheMessageCentre();
    void pushedMessageLeavesAnOpenOrderScreenAlone();
    void rightBarButtonAsksForTheHall();

private:
    ManualClock &clock() { return **clock_; }
    // The cell of item `item` in section 0.
    QZMenuCollectionViewCell *cell(int item) const
    {
        return menu_->theCollectionView()->cellForItemAtIndexPath(IndexPath(0, item));
    }
    QList<int> itemsWithDot() const;
    static void storeMessage(const QString &userId, const QString &readFlag, int second);
    static void postMessageArrived(bool byPush);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // QPointer, so these become null once the window destroys the stack rather than dangling.
    QPointer<QZBaseNavigationController> nav_;
    QPointer<QZMenuController> menu_;
    MenuDelegateLog delegate_;
};

// The menu must already count as appeared right after it becomes the window's root, with no clock
// advance.
void MenuTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    QZMessageManageTool::instance().reopen();
    RootTest::storeDriver("57");
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    menu_ = new QZMenuController;
    menu_->setDelegate(&delegate_);
    nav_ = new QZBaseNavigationController(menu_);
    window_->setRootViewController(nav_);
    QVERIFY(menu_->isAppeared());
}

void MenuTest::cleanup()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    clock_.reset();
    home_.reset();
}

// The indices of the cells whose red flag is not hidden; with only the messages item flagged this
// is {6}.
QList<int> MenuTest::itemsWithDot() const
{
    QList<int> items;
    for (int i = 0; i < menu_->theCollectionView()->numberOfItems(); ++i) {
        if (!cell(i)->redFlagView()->isHidden())
            items << i;
    }
    return items;
}

// Seconds are padded to two digits, so second 5 gives "2016-11-24 10:00:05". Distinct seconds give
// distinct rows. In these tests readFlag "1" is unread and "0" is read.
void MenuTest::storeMessage(const QString &userId, const QString &readFlag, int second)
{
    QZMessageManageTool::instance().insertMessageToMessageListTableWithData(
        {{"create_time", QString("2016-11-24 10:00:%1").arg(second, 2, 10, QLatin1Char('0'))},
         {"message_type", "1"},
         {"content", QString("系统消息 %1").arg(second)},
         {"readFlag", readFlag},
         {"user_id", userId}});
}

// With an "aps" dictionary the notification counts as a remote push, which presents the message
// centre. Without one it only makes the menu recompute its dot.
void MenuTest::postMessageArrived(bool byPush)
{
    QVariantMap userInfo{{"msg_type", 3}, {"content", "系统消息"}};
    if (byPush)
        userInfo.insert("aps", QVariantMap{{"alert", "系统消息"}});
    NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kReceiveNewMessage), nullptr,
                                             userInfo);
}

// Cell i sits at column i % 3 and row i / 3, in 125-point squares; item 7 is at (125, 250).
void MenuTest::nineItemsTileThreeRows()
{
    const QStringList titles{"个人信息", "历史订单", "我的钱包", "统计信息", "分享有奖",
                             "当面付",   "消息",     "设置",     "其他"};
    const QStringList images{"grid_my",     "grid_history", "grid_money",   "grid_satisf", "grid_share",
                             "grid_qr_pay", "grid_msg",     "grid_setting", "grid_more"};
    QCOMPARE(menu_->title(), QString("菜单"));
    QCOMPARE(menu_->itemWidth(), 125.0);
    QCOMPARE(menu_->theCollectionView()->numberOfItems(), 9);
    for (int i = 0; i < 9; ++i) {
        QCOMPARE(menu_->showMenuItemContentSource().at(i), qMakePair(titles.at(i), images.at(i)));
        QCOMPARE(cell(i)->menuItemTitleLabel()->text(), titles.at(i));
        QVERIFY2(!cell(i)->menuItemImageView()->pixmap().isNull(), qPrintable(images.at(i)));
        QCOMPARE(cell(i)->geometry(), QRect((i % 3) * 125, (i / 3) * 125, 125, 125));
        QVERIFY(cell(i)->isVisible());
    }
    QVERIFY(UiTest::find(nav_->navigationBar(), "rightBarButton"));
}

// Any positive unread count shows a single dot, always on item 6, the messages item.
void MenuTest::redDotShowsUnreadMessagesOnTheMessagesItemOnly_data()
{
    QTest::addColumn<int>("unread");
    QTest::addColumn<QList<int>>("dots");

    QTest::newRow("none unread") << 0 << QList<int>();
    QTest::newRow("one unread") << 1 << QList<int>{6};
    QTest::newRow("three unread") << 3 << QList<int>{6};
}

void MenuTest::redDotShowsUnreadMessagesOnTheMessagesItemOnly()
{
    QFETCH(int, unread);
    QFETCH(QList<int>, dots);
    QCOMPARE(itemsWithDot(), QList<int>());
    // Read messages and another driver's unread ones never count.
    storeMessage("57", "0", 1);
    storeMessage("58", "1", 2);
    for (int i = 0; i < unread; ++i)
        storeMessage("57", "1", 10 + i);
    // Not refreshed until a message arrives.
    QCOMPARE(itemsWithDot(), QList<int>());

    // An arrival that is not a remote push refreshes the dot but presents nothing.
    postMessageArrived(false);
    QCOMPARE(itemsWithDot(), dots);
    QVERIFY(!window_->rootViewController()->presentedViewController());
}

// Item 6 pushes the message centre. Once the store marks every message read and the centre is
// popped, the menu must recompute and clear the dot.
void MenuTest::leavingTheMessageCentreRecomputesTheDot()
{
    for (int i = 0; i < 3; ++i)
        storeMessage("57", "1", i);
    postMessageArrived(false);
    QCOMPARE(itemsWithDot(), QList<int>{6});

    QVERIFY(UiTest::click(cell(6)));
    clock().advance(0.5);
    QCOMPARE(nav_->viewControllers().size(), 2);
    QCOMPARE(nav_->topViewController()->title(), QString("消息"));
    // The message centre marks what it lists as read.
    for (const QVariantMap &row : QZMessageManageTool::instance().queryMessageToMessageListTable())
        QZMessageManageTool::instance().updateMessageToMessageListTableWithMessageId(
            row.value("message_id").toString());

    QVERIFY(UiTest::click(UiTest::find(nav_->navigationBar(), "leftBarButton")));
    clock().advance(0.5);
    QCOMPARE(nav_->topViewController(), menu_.data());
    QCOMPARE(itemsWithDot(), QList<int>());
}

void MenuTest::tapPushesTheItemsScreen_data()
{
    QTest::addColumn<int>("item");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("screenClass");

    QTest::newRow("个人信息") << 0 << "个人信息" << "QZPersonalInformationController";
    QTest::newRow("历史订单") << 1 << "历史订单" << "OrderHistoryViewController";
    QTest::newRow("我的钱包") << 2 << "我的钱包" << "QZMyWalletController";
    QTest::newRow("当面付") << 5 << "当面付" << "FaceToFacePayViewController";
    QTest::newRow("消息: pushed, not presented") << 6 << "消息" << "QZMessageController";
    QTest::newRow("设置") << 7 << "设置" << "QZSettingController";
    QTest::newRow("其他") << 8 << "其他" << "QZOtherController";
}

// The pushed screen must be exactly the named class, because the check compares the class name.
// The back button is clicked only after every request has ended and one more second has passed.
void MenuTest::tapPushesTheItemsScreen()
{
    QFETCH(int, item);
    QFETCH(QString, title);
    QFETCH(QString, screenClass);

    QVERIFY(UiTest::click(cell(item)));
    clock().advance(0.5);
    QCOMPARE(nav_->viewControllers().size(), 2);
    ViewController *pushed = nav_->topViewController();
    QCOMPARE(pushed->title(), title);
    QCOMPARE(QString::fromLatin1(pushed->metaObject()->className()), screenClass);
    QVERIFY(pushed->isAppeared());
    QVERIFY(!window_->rootViewController()->presentedViewController());

    // Its back button pops it, once the screen's first load (under its loading overlay) is over.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    clock().advance(1);
    QVERIFY(UiTest::click(UiTest::find(nav_->navigationBar(), "leftBarButton")));
    clock().advance(0.5);
    QCOMPARE(nav_->viewControllers().size(), 1);
}

// A pushed message presents a new stack whose top is the message centre. The centre is marked as
// presented and has the menu as its delegate. Listing the one message reads it, so the dot stays
// off.
void MenuTest::pushedMessagePresentsTheMessageCentre()
{
    storeMessage("57", "1", 1);
    postMessageArrived(true);
    clock().advance(0.5);

    auto *presented = qobject_cast<NavigationController *>(window_->rootViewController()->presentedViewController());
    QVERIFY(presented);
    auto *centre = qobject_cast<QZMessageController *>(presented->topViewController());
    QVERIFY(centre);
    QVERIFY(centre->isPresentEnter());
    QCOMPARE(centre->delegate(), static_cast<QZMessageControllerDelegate *>(menu_.data()));
    // The centre lists the message and so has read it.
    QCOMPARE(centre->allMessagesFrame().size(), 1);
    QCOMPARE(itemsWithDot(), QList<int>());

    // Presented, its back dismisses it.
    QVERIFY(UiTest::click(UiTest::find(presented->navigationBar(), "leftBarButton")));
    clock().advance(0.5);
    QVERIFY(!window_->rootViewController()->presentedViewController());
    QCOMPARE(itemsWithDot(), QList<int>());
}

// While another stack is presented, a pushed message leaves that stack on top and only sets the
// dot.
void MenuTest::pushedMessageLeavesAnOpenOrderScreenAlone()
{
    auto *orderScreen = new QZBaseNavigationController(RootTest::titledScreen("订单详情"));
    QVERIFY(window_->rootViewController()->presentViewController(orderScreen, false));
    storeMessage("57", "1", 1);

    postMessageArrived(true);
    clock().advance(0.5);

    QCOMPARE(window_->rootViewController()->presentedViewController(), orderScreen);
    QVERIFY(orderScreen->isAppeared());
    QCOMPARE(itemsWithDot(), QList<int>{6});
}

void MenuTest::rightBarButtonAsksForTheHall()
{
    // Reset because the delegate object is shared by every test.
    delegate_.backToHall = 0;
    QVERIFY(UiTest::click(UiTest::find(nav_->navigationBar(), "rightBarButton")));
    QCOMPARE(delegate_.backToHall, 1);
}

QTEST_MAIN(MenuTest)
#include "tst_menu.moc"
