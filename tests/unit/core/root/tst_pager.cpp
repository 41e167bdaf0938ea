/*
 * Drives the root pager controller inside a phone window against a manual clock, with the API host
 * pointed at a port where nothing listens, so the token login fails and changes nothing. init
 * builds a fresh home, clock, stored driver and window for every test. It then waits until no
 * request is pending and the status overlay stops blocking input, and hooks a PagerLog in as the
 * delegate so each test sees only its own scroll and page-change callbacks. Tests move the pager
 * by setting the scroll view's content offset, clicking navigation bar buttons or sending mouse
 * drags to the window handle, then advance the clock to finish animations. Pages are 375 wide and
 * the window 667 high throughout.
 */
#include "RootTestSupport.h"

#include "Clock.h"
#include "NavigationBar.h"
#include "KJIFlySpeekerHelper.h"
#include "NavigationController.h"
#include "PhoneWindow.h"
#include "QZAppointmentController.h"
#include "QZCurrentOrderController.h"
#include "QZDockView.h"
#include "QZMenuController.h"
#include "QZRootController.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "SpeechSynthesizer.h"
#include "StatusOverlay.h"
#include "TestHome.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QWindow>
#include <QtTest>
#include <cmath>
#include <numbers>

namespace {
// Records the pager's callbacks in order: the x of each reported offset and each (from, to) page
// change.
class PagerLog : public QZRootControllerDelegate {
public:
    QList<double> offsets;
    QList<QPair<int, int>> pageChanges;
    void pagerDidScrollTo(QZRootController *, const QPointF &offset) override { offsets << offset.x(); }
    void pagerDidChangePageFrom(QZRootController *, int from, int to) override { pageChanges << qMakePair(from, to); }
};

// The tests read the dock circle's rotation as radians; this turns it into degrees for comparison
// with the table values.
double degrees(double radians) { return radians * 180 / std::numbers::pi; }
} // namespace

// The root pager without a server (the token login fails to connect and changes nothing): the
// opening page, the dock following the pager, the page moves of the bar items, drags and deeper
// screens.
class PagerTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void opensOnTheHallWithTheDockInView();
    void dockFollowsTheOffset_data();
    void dockFollowsTheOffset();
    void barItemsMoveToTheirNeighbour_data();
    void barItemsMoveToTheirNeighbour();
    void secondTapDuringAMoveStaysWithinThePages_data();
    void secondTapDuringAMoveStaysWithinThePages();
    void dragToTheMenuMovesPagesAtTwoSpeeds();
    void deeperScreenHidesTheDockAndLocksThePager_data();
    void deeperScreenHidesTheDockAndLocksThePager();

private:
    // Dereferences the scoped clock, so it is usable only between init and cleanup.
    ManualClock &clock() { return **clock_; }
    NavigationController *page(int index) const
    {
        // Page 0 is the menu, 1 the hall and 2 the current orders, as
        // opensOnTheHallWithTheDockInView checks; value() yields null for an index out of range,
        // and qobject_cast then yields null too.
        return qobject_cast<NavigationController *>(root_->controllers().value(index));
    }
    void showPage(int index);
    QWidget *barButton(const QString &which) const;

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // A QPointer, so it reads null once the root controller is destroyed.
    QPointer<QZRootController> root_;
    PagerLog log_;
};

void PagerTest::initTestCase()
{
    // Nothing listens there: the token login fails at once.
    qputenv("OUXUN_API_HOST", "127.0.0.1:9");
    // Audio and speech go to recording doubles for the whole run, so no test plays sound.
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
}

void PagerTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    UserModelInRun::SharedModel().reset();
    KJIFlySpeekerHelper::resetSharedInstance();
    RootTest::storeDriver("57");
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    root_ = new QZRootController;
    window_->setRootViewController(root_);
    clock().advance(0.01); // the opening move ends on the next turn
    // Waits for the failing login request to finish and for the overlay to stop blocking input, so
    // every test starts from a settled pager.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    QTRY_VERIFY(!StatusOverlay::shared().blocksInput());
    root_->setDelegate(&log_);
    // Assigning a fresh PagerLog keeps the same object, whose address the root now holds, while
    // dropping anything logged so far.
    log_ = PagerLog();
}

void PagerTest::cleanup()
{
    // Tears down in the reverse of init's order: the window and its deferred deletions go before
    // the singletons, the account, the clock and the home they were built under.
    window_.reset();
    UiTest::processDeferredDeletes();
    KJIFlySpeekerHelper::resetSharedInstance();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    clock_.reset();
    home_.reset();
}

void PagerTest::showPage(int index)
{
    // Passes through the hall's offset first, so every call reaches index * 375 from the same
    // starting point; for index 1 the second call sets the same offset again.
    root_->scrollView()->setContentOffset(QPointF(375, 0));
    root_->scrollView()->setContentOffset(QPointF(index * 375, 0));
}

QWidget *PagerTest::barButton(const QString &which) const
{
    // Maps the data-row names to buttons; any other text, such as "current left", falls through to
    // page 2's appointment button.
    if (which == QLatin1String("menu right"))
        return UiTest::find(page(0)->navigationBar(), "rightBarButton");
    if (which == QLatin1String("hall left"))
        return UiTest::find(page(1)->navigationBar(), "leftBarButton");
    if (which == QLatin1String("hall right"))
        return UiTest::find(page(1)->navigationBar(), "currentOrderBarButton");
    return UiTest::find(page(2)->navigationBar(), "appointmentBarButton");
}

void PagerTest::opensOnTheHallWithTheDockInView()
{
    // The pager opens on page 1: offset 375 in content 3 * 375 wide, which puts page 1 at the
    // window origin.
    QCOMPARE(root_->scrollView()->contentOffset(), QPointF(375, 0));
    QCOMPARE(root_->currentPage(), 1);
    QCOMPARE(root_->scrollView()->contentSize(), QSizeF(3 * 375, 0));
    QVERIFY(root_->isScrollParallaxed());
    QVERIFY(root_->scrollView()->isPagingEnabled());
    QVERIFY(!root_->scrollView()->bounces());

    QVERIFY(qobject_cast<QZMenuController *>(page(0)->topViewController()));
    QVERIFY(qobject_cast<QZAppointmentController *>(page(1)->topViewController()));
    QVERIFY(qobject_cast<QZCurrentOrderController *>(page(2)->topViewController()));
    for (int i = 0; i < 3; ++i)
        QCOMPARE(page(i)->geometry(), QRect(i * 375, 0, 375, 667));
    QCOMPARE(page(1)->mapTo(window_.get(), QPoint(0, 0)), QPoint(0, 0));
    QCOMPARE(page(1)->topViewController()->title(), QString("预约大厅"));

    QZDockView *dock = root_->dockView();
    QVERIFY(dock->isVisible());
    // The dock is 96 high and flush with the bottom: 667 - 96 = 571.
    QCOMPARE(dock->geometry(), QRect(0, 667 - 96, 375, 96));
    QCOMPARE(dock->circleBackgroundView()->rotation(), 0.0);
    QVERIFY(window_->rootViewController() == root_);
}

void PagerTest::dockFollowsTheOffset_data()
{
    // The rows trace the dock's rule between the menu and the hall: y = 667 - x / 375 * 96 and
    // turn = (1 - x / 375) * 90 degrees. For x = 281.25, x / 375 = 0.75, so y = 667 - 72 = 595 and
    // turn = 22.5. At or right of the hall (x >= 375) the dock stays at 571, unturned.
    QTest::addColumn<double>("offset");
    QTest::addColumn<int>("dockY");
    QTest::addColumn<double>("turnDegrees");

    QTest::newRow("hall") << 375.0 << 571 << 0.0;
    QTest::newRow("a quarter towards the menu") << 281.25 << 595 << 22.5;
    QTest::newRow("half-way to the menu") << 187.5 << 619 << 45.0;
    QTest::newRow("menu: below the screen, a quarter turned") << 0.0 << 667 << 90.0;
    QTest::newRow("half-way to the current orders: unchanged") << 562.5 << 571 << 0.0;
    QTest::newRow("current orders: unchanged") << 750.0 << 571 << 0.0;
}

void PagerTest::dockFollowsTheOffset()
{
    QFETCH(double, offset);
    QFETCH(int, dockY);
    QFETCH(double, turnDegrees);
    root_->scrollView()->setContentOffset(QPointF(offset, 0));

    QZDockView *dock = root_->dockView();
    QCOMPARE(dock->geometry(), QRect(0, dockY, 375, 96));
    // Compares within 1e-9 rather than exactly, and prints the actual degrees on failure.
    QVERIFY2(std::abs(degrees(dock->circleBackgroundView()->rotation()) - turnDegrees) < 1e-9,
             qPrintable(QString::number(degrees(dock->circleBackgroundView()->rotation()))));
}

void PagerTest::barItemsMoveToTheirNeighbour_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("endPage");

    // Each bar button moves to the adjacent page only.
    QTest::newRow("menu's right button: to the hall") << 0 << "menu right" << 1;
    QTest::newRow("hall's menu button: to the menu") << 1 << "hall left" << 0;
    QTest::newRow("hall's current-orders button: to the current orders") << 1 << "hall right" << 2;
    QTest::newRow("current orders' hall button: to the hall") << 2 << "current left" << 1;
}

void PagerTest::barItemsMoveToTheirNeighbour()
{
    QFETCH(int, startPage);
    QFETCH(QString, button);
    QFETCH(int, endPage);
    showPage(startPage);

    QVERIFY(UiTest::click(barButton(button)));
    // Stops 0.02 short of the move's duration, so the offset must not have reached the target yet;
    // the next 0.03 carries it 0.01 past the end.
    clock().advance(QZRootController::kPageMoveDuration - 0.02);
    QVERIFY(root_->scrollView()->contentOffset().x() != endPage * 375.0);
    clock().advance(0.03);
    QCOMPARE(root_->scrollView()->contentOffset(), QPointF(endPage * 375, 0));
    QCOMPARE(root_->currentPage(), endPage);
    // The pages slid together: each is in its own place.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(page(i)->geometry(), QRect(i * 375, 0, 375, 667));
    // Only the menu puts the dock at 667, fully below the screen; the other pages leave it at 571.
    QCOMPARE(root_->dockView()->geometry().y(), endPage == 0 ? 667 : 571);
}

void PagerTest::secondTapDuringAMoveStaysWithinThePages_data()
{
    QTest::addColumn<int>("startPage");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("endPage");

    // Each row taps the same button twice, 0.1 into the move; the second tap must not carry the
    // pager past either end.
    QTest::newRow("current orders, twice") << 1 << "hall right" << 2;
    QTest::newRow("menu, twice") << 1 << "hall left" << 0;
    QTest::newRow("back to the hall from the menu, twice") << 0 << "menu right" << 1;
    QTest::newRow("back to the hall from the current orders, twice") << 2 << "current left" << 1;
}

void PagerTest::secondTapDuringAMoveStaysWithinThePages()
{
    QFETCH(int, startPage);
    QFETCH(QString, button);
    QFETCH(int, endPage);
    showPage(startPage);
    // Drops the offsets logged by showPage, so only the tapped moves are checked.
    log_.offsets.clear();

    QVERIFY(UiTest::click(barButton(button)));
    clock().advance(0.1);
    if (!UiTest::click(barButton(button))) // the button may have slid out from under the finger
        QVERIFY(QMetaObject::invokeMethod(barButton(button), "click"));
    // Leaves more than a full move's duration after the second tap, so any restarted move has
    // finished.
    clock().advance(QZRootController::kPageMoveDuration + 0.05);

    QCOMPARE(root_->scrollView()->contentOffset(), QPointF(endPage * 375, 0));
    QVERIFY(!log_.offsets.isEmpty());
    // The valid range is 0 to 750: content 3 * 375 wide less one page of 375.
    for (double x : std::as_const(log_.offsets))
        QVERIFY2(x >= 0 && x <= 750, qPrintable(QString::number(x)));
    // Nothing more happens afterwards.
    clock().advance(1);
    QCOMPARE(root_->scrollView()->contentOffset(), QPointF(endPage * 375, 0));
}

void PagerTest::dragToTheMenuMovesPagesAtTwoSpeeds()
{
    QWindow *handle = window_->windowHandle();
    QVERIFY(handle);
    const QPoint from(100, 300);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    // Ten moves of 20 points, 0.02 apart, drag the finger 200 points right, which pulls the
    // content toward the menu.
    for (int i = 1; i <= 10; ++i) {
        clock().advance(0.02);
        QTest::mouseMove(handle, from + QPoint(20 * i, 0));
    }
    // Mid-drag: 200 points towards the menu.
    const double x = root_->scrollView()->contentOffset().x();
    // 375 - 200 = 175; then x / 375 ≈ 0.467, so the dock sits at round(667 - 44.8) = 622 and is
    // turned (1 - 0.467) * 90 = 48 degrees.
    QCOMPARE(x, 175.0);
    QCOMPARE(root_->dockView()->geometry().y(), int(std::lround(667 - x / 375 * 96)));
    QVERIFY(std::abs(degrees(root_->dockView()->circleBackgroundView()->rotation()) - (1 - x / 375) * 90) < 1e-9);
    // The hall, being left, moves at half the content's speed, under the menu that slides over it.
    QCOMPARE(page(1)->geometry().x(), 375 - 100);
    // A later index among the parent's children means the menu is painted above the hall.
    QVERIFY(page(0)->parentWidget()->children().indexOf(page(0))
            > page(0)->parentWidget()->children().indexOf(page(1)));
    // Saves a screenshot for inspection; only a non-empty result path is checked.
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "root-drag-to-menu").isEmpty());

    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, from + QPoint(200, 0));
    // The release alone reports one page change, from the hall, before any settling time passes.
    QCOMPARE(log_.pageChanges.size(), 1);
    QCOMPARE(log_.pageChanges.first().first, 1);
    // Half a second lets the paging animation come to rest on the menu.
    clock().advance(0.5);
    QCOMPARE(root_->scrollView()->contentOffset(), QPointF(0, 0));
    QCOMPARE(root_->currentPage(), 0);
    // Once the pager rests, every page is back in its place.
    for (int i = 0; i < 3; ++i)
        QCOMPARE(page(i)->geometry(), QRect(i * 375, 0, 375, 667));
    QCOMPARE(root_->dockView()->geometry(), QRect(0, 667, 375, 96));
    QCOMPARE(degrees(root_->dockView()->circleBackgroundView()->rotation()), 90.0);
}

void PagerTest::deeperScreenHidesTheDockAndLocksThePager_data()
{
    QTest::addColumn<int>("pageIndex");
    QTest::addColumn<int>("dockYWhileDeeper");
    QTest::addColumn<int>("dockYBack");

    // While a deeper screen shows, the dock is hidden and its y depends on the page: the menu
    // keeps 667, the hall keeps 571, and the current orders page moves it to 667, then back to 571
    // after the pop.
    QTest::newRow("menu: hidden below the screen, stays there") << 0 << 667 << 667;
    QTest::newRow("hall: hidden in place") << 1 << 571 << 571;
    QTest::newRow("current orders: moved below the screen, and back") << 2 << 667 << 571;
}

void PagerTest::deeperScreenHidesTheDockAndLocksThePager()
{
    QFETCH(int, pageIndex);
    QFETCH(int, dockYWhileDeeper);
    QFETCH(int, dockYBack);
    showPage(pageIndex);
    QZDockView *dock = root_->dockView();

    // Pushes with animation; the 0.5 that follows lets the push finish before the checks.
    page(pageIndex)->pushViewController(RootTest::titledScreen("更深一层"), true);
    clock().advance(0.5);
    QVERIFY(!dock->isVisible());
    QVERIFY(!root_->scrollView()->isScrollEnabled());
    QCOMPARE(dock->geometry(), QRect(0, dockYWhileDeeper, 375, 96));

    // A swipe does not move the pager while the deeper screen shows.
    UiTest::drag(window_.get(), QPoint(300, 300), QPoint(100, 300));
    clock().advance(0.5);
    QCOMPARE(root_->scrollView()->contentOffset(), QPointF(pageIndex * 375, 0));

    page(pageIndex)->popViewController(true);
    clock().advance(0.5);
    QCOMPARE(dock->isVisible(), true);
    QVERIFY(root_->scrollView()->isScrollEnabled());
    QCOMPARE(dock->geometry(), QRect(0, dockYBack, 375, 96));
}

QTEST_MAIN(PagerTest)
#include "tst_pager.moc"
