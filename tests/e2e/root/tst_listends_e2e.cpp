// The app's lists against ouxun-operator, at the phone sizes: whatever a drag, a flick or a wheel
// turn does, each list comes to rest within its ends, with its last row down to the visible bottom
// (the dock's top on the hall and the current orders) and its first row up to the bar, and a list
// that pages loads its next page rather than showing blank space.
#include "AppDelegate.h"
#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "NavigationController.h"
#include "OrderHistoryViewController.h"
#include "OrderListTableView.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZAppointmentController.h"
#include "QZBaseTableView.h"
#include "QZCurrentOrderController.h"
#include "QZDockView.h"
#include "QZMessageController.h"
#include "QZMessageManageTool.h"
#include "QZMyWalletController.h"
#include "QZRootController.h"
#include "RefreshControl.h"
#include "RequestClass.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QtTest>

using namespace OuxunOperator;

namespace {
const QString kListDriverMobile = QStringLiteral("13800000000");
const QString kListDriverLicence = QStringLiteral("110101198001011234");

enum class List { Hall, CurrentOrders, History, AccountLog, Messages };
enum class Gesture { SlowDrag, Flick, Wheel };
} // namespace
Q_DECLARE_METATYPE(List)
Q_DECLARE_METATYPE(Gesture)

class ListEndsEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void cleanupTestCase();

    void listRestsWithinItsEnds_data();
    void listRestsWithinItsEnds();

private:
    // Replies in, and the motion they or the finger began run out on the clock (a flick coasts for
    // more than two seconds).
    void settle();
    // Opens the list where the driver finds it: the hall and the current orders as pages of the
    // root, the others pushed from the grid menu.
    TableView *open(List list);
    // One gesture towards the end (or the start) of the list, through the window.
    void perform(Gesture gesture, bool towardsEnd, int step);
    // Checks where the list rests: within its range, first row not below the bar, and no more
    // blank under its last row than the list's own bottom margin.
    void checkRest(const QString &when);

    E2e::Fixture e2e_;
    std::unique_ptr<PhoneWindow> window_;
    std::unique_ptr<AppDelegate> app_;
    QPointer<QZRootController> root_;
    QPointer<TableView> table_;
    qint64 driver_ = 0;
    int visibleTop_ = 0;
    int visibleBottom_ = 0;
    double margin_ = 0;
};

void ListEndsEndToEnd::initTestCase()
{
    QVERIFY2(e2e_.start(), qPrintable(e2e_.error()));
    DriverSeed seed;
    seed.mobile = kListDriverMobile;
    seed.password = QStringLiteral("123456");
    seed.token = QStringLiteral("tok-1");
    seed.drivingLicence = kListDriverLicence;
    seed.cityId = 131;
    driver_ = e2e_.op().seedDriver(seed);
    QVERIFY(driver_ > 0);
    // Eight orders in the hall, one current order, thirteen ended ones (two pages), and 25 rows
    // of the account log besides the fares of those thirteen (four pages).
    for (int i = 0; i < 8; ++i) {
        OrderSpec spec;
        spec.type = OrderSpec::Appointment;
        spec.dispatch = false;
        spec.money = i % 2;
        spec.cityId = 131;
        QVERIFY(e2e_.op().makeOrder(spec));
    }
    auto withDriver = [this](int state, const QDateTime &useTime) {
        OrderSpec spec;
        spec.type = OrderSpec::Appointment;
        spec.dispatch = false;
        spec.useTime = useTime;
        const qint64 id = e2e_.op().makeOrder(spec);
        return id && e2e_.op().placeOrderWithDriver(id, driver_, state, state >= 3 ? 30 : 0);
    };
    QVERIFY(withDriver(1, QDateTime::currentDateTime().addDays(1)));
    for (int i = 0; i < 13; ++i)
        QVERIFY(withDriver(101, QDateTime::currentDateTime().addDays(-1)));
    for (int i = 0; i < 25; ++i)
        QVERIFY(e2e_.op().addWalletEntry(driver_, (i + 1) * 100, i % 3, QStringLiteral("鸥迅奖励 %1").arg(i)));
}

void ListEndsEndToEnd::cleanup()
{
    QVERIFY(E2e::closeApp(app_, window_));
    PhoneScreen::setMain(PhoneScreen());
}

void ListEndsEndToEnd::cleanupTestCase() { e2e_.stop(); }

void ListEndsEndToEnd::settle()
{
    for (int round = 0; round < 3; ++round) {
        QTRY_COMPARE(RequestClass::pendingRequests(), 0);
        e2e_.settle(2.0);
    }
}

TableView *ListEndsEndToEnd::open(List list)
{
    const QRect dock = root_->dockView()->geometry();
    auto stack = [this](int page) { return qobject_cast<NavigationController *>(root_->controllers().at(page)); };
    TableView *table = nullptr;
    switch (list) {
    case List::Hall:
        table = qobject_cast<QZAppointmentController *>(stack(QZRootController::kAppointmentPage)->topViewController())->tableView();
        break;
    case List::CurrentOrders:
        root_->clickCurrentOrderBarButtonItemAction();
        table = qobject_cast<QZCurrentOrderController *>(stack(QZRootController::kCurrentOrderPage)->topViewController())->tableView();
        break;
    default: {
        root_->clickMenuBarButtonItemAction();
        settle();
        ViewController *screen = nullptr;
        if (list == List::History)
            screen = new OrderHistoryViewController;
        else if (list == List::AccountLog)
            screen = new QZMyWalletController;
        else
            screen = new QZMessageController;
        stack(QZRootController::kMenuPage)->pushViewController(screen, true);
        settle();
        if (auto *history = qobject_cast<OrderHistoryViewController *>(screen))
            table = history->tableView();
        else if (auto *wallet = qobject_cast<QZMyWalletController *>(screen))
            table = wallet->theTabelView();
        else
            table = qobject_cast<QZMessageController *>(screen)->tableView();
    }
    }
    settle();
    visibleTop_ = table->mapTo(window_.get(), QPoint(0, 0)).y();
    // The dock lies over the bottom of the hall and the current orders; elsewhere it has gone.
    visibleBottom_ = (list == List::Hall || list == List::CurrentOrders) ? dock.top()
                                                                        : table->mapTo(window_.get(), QPoint(0, table->height())).y();
    return table;
}

void ListEndsEndToEnd::perform(Gesture gesture, bool towardsEnd, int step)
{
    const int x = window_->width() / 2;
    const int low = visibleBottom_ - 30;
    const int high = visibleTop_ + 30;
    const int sign = towardsEnd ? 1 : -1;
    if (gesture == Gesture::Wheel) {
        // One long turn, then the short steps of a wheel turned notch by notch.
        UiTest::wheel(window_.get(), QPoint(x, (low + high) / 2), sign * (step == 0 ? 5000 : 300));
        return;
    }
    const QPoint from(x, towardsEnd ? low : high);
    QList<QPoint> path;
    if (gesture == Gesture::Flick) {
        // 200 points in 30 ms, let go while moving.
        for (int dy : {0, 50, 120, 200})
            path << from - QPoint(0, sign * dy);
        UiTest::timedDrag(window_.get(), e2e_.clock(), path, 0.01);
        return;
    }
    // Up to 400 points at 200 points a second, held still before the finger lifts.
    const int distance = std::min(400, low - high);
    for (int i = 0; i <= 20; ++i)
        path << from - QPoint(0, sign * distance * i / 20);
    UiTest::timedDrag(window_.get(), e2e_.clock(), path, distance / 200.0 / 20, 0.3);
}

void ListEndsEndToEnd::checkRest(const QString &when)
{
    const QByteArray where = when.toUtf8();
    QVERIFY2(table_, where);
    QVERIFY2(!table_->isMoving() && !table_->isDragging(), where);
    const double offset = table_->contentOffset().y();
    QVERIFY2(offset >= table_->minimumContentOffset().y() - 0.01 && offset <= table_->maximumContentOffset().y() + 0.01,
             qPrintable(QStringLiteral("%1: offset %2 outside %3..%4").arg(when).arg(offset)
                            .arg(table_->minimumContentOffset().y()).arg(table_->maximumContentOffset().y())));
    const int sections = table_->numberOfSections();
    QVERIFY2(sections > 0 && table_->numberOfRowsInSection(sections - 1) > 0, where);
    const double origin = table_->mapTo(window_.get(), QPoint(0, 0)).y() - offset;
    const double firstTop = origin + table_->rectForRowAtIndexPath(IndexPath(0, 0)).top();
    const double lastBottom =
        origin + table_->rectForRowAtIndexPath(IndexPath(sections - 1, table_->numberOfRowsInSection(sections - 1) - 1)).bottom();
    const QString rows = QStringLiteral("%1: rows from %2 to %3, visible from %4 to %5")
                             .arg(when).arg(firstTop).arg(lastBottom).arg(visibleTop_).arg(visibleBottom_);
    QVERIFY2(firstTop <= visibleTop_ + 0.5, qPrintable(rows));
    if (lastBottom - firstTop > visibleBottom_ - visibleTop_ - margin_)
        QVERIFY2(lastBottom >= visibleBottom_ - margin_ - 0.5, qPrintable(rows));
    else
        QVERIFY2(std::abs(firstTop - visibleTop_) < 0.5, qPrintable(rows));
    QVERIFY2(!table_->visibleCells().isEmpty(), qPrintable(rows));
    // The root's pager rests on a whole page.
    const double page = root_->scrollView()->contentOffset().x() / root_->scrollView()->width();
    QVERIFY2(std::abs(page - std::round(page)) < 0.001, qPrintable(QStringLiteral("%1: pager at %2").arg(when).arg(page)));
}

void ListEndsEndToEnd::listRestsWithinItsEnds_data()
{
    QTest::addColumn<QString>("screen");
    QTest::addColumn<List>("list");
    QTest::addColumn<Gesture>("gesture");
    QTest::addColumn<double>("margin");  // the list's own blank under its last row
    QTest::addColumn<int>("rows");       // all of them, the later pages too, once it went to its end
    const QList<std::tuple<const char *, List, double, int>> lists{{"hall", List::Hall, 0, 8},
                                                                   {"current orders", List::CurrentOrders, 0, 1},
                                                                   {"history", List::History, 10, 13},
                                                                   {"account log", List::AccountLog, 10, 38},
                                                                   {"messages", List::Messages, 64, 15}};
    const QList<std::pair<const char *, Gesture>> gestures{
        {"slow drag", Gesture::SlowDrag}, {"flick", Gesture::Flick}, {"wheel", Gesture::Wheel}};
    for (const char *screen : {"320x480@2", "375x667@2", "414x736@3"})
        for (const auto &[name, list, margin, rows] : lists)
            for (const auto &[gestureName, gesture] : gestures)
                QTest::addRow("%s %s %s", QByteArray(screen).left(7).constData(), name, gestureName)
                    << screen << list << gesture << margin << rows;
}

void ListEndsEndToEnd::listRestsWithinItsEnds()
{
    QFETCH(QString, screen);
    QFETCH(List, list);
    QFETCH(Gesture, gesture);
    QFETCH(double, margin);
    QFETCH(int, rows);
    e2e_.beginTest();
    PhoneScreen::setMain(*PhoneScreen::fromText(screen));
    E2e::storeAppDriver(driver_, kListDriverMobile, QStringLiteral("tok-1"));
    QZMessageManageTool &messages = QZMessageManageTool::instance();
    for (int i = messages.queryMessageToMessageListTable().size(); i < 15; ++i)
        messages.insertMessageToMessageListTableWithData(
            {{"create_time", Clock::nowDateTime().addSecs(-600 * (i + 1)).toString("yyyy-MM-dd HH:mm:ss")},
             {"message_type", "3"},
             {"content", QStringLiteral("第%1条系统消息：今晚机场方向订单较多，请注意接单。").arg(i + 1)},
             {"readFlag", "1"},
             {"user_id", QString::number(driver_)}});
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    window_ = std::make_unique<PhoneWindow>();
    app_ = E2e::showApp(window_.get());
    QVERIFY(app_);
    root_ = new QZRootController;
    window_->setRootViewController(root_);
    settle();
    table_ = open(list);
    margin_ = margin;
    QVERIFY(table_);
    checkRest(QStringLiteral("opened"));

    const QString size = screen.section(QLatin1Char('@'), 0, 0);
    const QString name = QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('-'));
    auto rowCount = [this] {
        int count = 0;
        for (int section = 0; section < table_->numberOfSections(); ++section)
            count += table_->numberOfRowsInSection(section);
        return count;
    };
    // Towards the end until a gesture there brings no more rows, then back to the start.
    for (bool towardsEnd : {true, false}) {
        for (int step = 0; step < 20; ++step) {
            const int before = rowCount();
            const bool atEdge = towardsEnd ? table_->contentOffset().y() >= table_->maximumContentOffset().y()
                                           : table_->contentOffset().y() <= table_->minimumContentOffset().y();
            perform(gesture, towardsEnd, step);
            settle();
            checkRest(QStringLiteral("%1 %2").arg(towardsEnd ? "towards the end" : "towards the start").arg(step + 1));
            if (QTest::currentTestFailed())
                return;
            if (atEdge && rowCount() == before)
                break;
        }
        if (!towardsEnd)
            continue;
        UiTest::saveScreenshot(window_.get(), QStringLiteral("list-end-%1").arg(name));
        QCOMPARE(rowCount(), rows);
        QCOMPARE(table_->contentOffset().y(), table_->maximumContentOffset().y());
    }
    QCOMPARE(table_->contentOffset().y(), table_->minimumContentOffset().y());
}

QTEST_MAIN(ListEndsEndToEnd)
#include "tst_listends_e2e.moc"
