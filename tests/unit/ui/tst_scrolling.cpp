/*
 * Checks scroll views under a manual clock. init puts a paging, non-bouncing ScrollView over the
 * whole root screen, holding three 375-point pages and starting on the middle one. Tests send
 * touches through the window handle or the UiTest helpers, advance the clock so that motion
 * settles, and then check offsets, delegate step logs and tap counts. Rows serves as data source
 * and delegate for both a TableView and a PickerView and counts selections in taps. MotionLog
 * records the drag and deceleration callbacks.
 */
#include "Probes.h"

#include "Button.h"
#include "Clock.h"
#include "PhoneWindow.h"
#include "PickerView.h"
#include "ScrollView.h"
#include "TableView.h"
#include "TestHome.h"
#include "TextField.h"
#include "UiTest.h"

#include <QWindow>
#include <QtTest>
#include <memory>

namespace {
// Keeps one step per callback: "begin", "end coasting" or "end still", and "stopped".
class MotionLog : public ScrollViewDelegate {
public:
    QStringList steps;
    void scrollViewWillBeginDragging(ScrollView *) override { steps << QStringLiteral("begin"); }
    void scrollViewDidEndDragging(ScrollView *, bool decelerate) override
    {
        steps << QStringLiteral("end %1").arg(decelerate ? "coasting" : "still");
    }
    void scrollViewDidEndDecelerating(ScrollView *) override { steps << QStringLiteral("stopped"); }
};

// Serves a TableView with 40 rows and a PickerView with one wheel of 20 rows titled by their
// numbers. Selecting in either adds to taps, as the button in one test also does.
class Rows : public TableViewDataSource, public TableViewDelegate, public PickerViewDataSource, public PickerViewDelegate {
public:
    int taps = 0;
    void didSelectRowAtIndexPath(TableView *, const IndexPath &) override { ++taps; }
    int numberOfComponentsInPickerView(PickerView *) override { return 1; }
    int numberOfRowsInComponent(PickerView *, int) override { return 20; }
    QString titleForRow(PickerView *, int row, int) override { return QString::number(row); }
    void didSelectRow(PickerView *, int, int) override { ++taps; }

    int numberOfRowsInSection(TableView *, int) override { return 40; }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &ip) override
    {
        // Cells come from the table's reuse queue and are labelled with their row number.
        auto *cell = table->dequeueReusableCell<TableViewCell>(QStringLiteral("QWCell"));
        cell->textLabel()->setText(QString::number(ip.row));
        return cell;
    }
};
} // namespace

// Scroll views as the root pager and the lists use them: pages, drags that take the touch from a
// button, motion reported to the delegate, and a vertical list inside a horizontal pager.
class ScrollingTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pagerSettlesOnAPage_data();
    void pagerSettlesOnAPage();
    void dragThatStartsOnAButtonDoesNotPressIt();
    void listInsideAPagerScrollsAlongItsOwnAxis();
    void tapOnAFieldGoesOnWithTheScrollItBegins();
    void fingerThatMovedMoreThanTenPointsTapsNothing_data();
    void fingerThatMovedMoreThanTenPointsTapsNothing();

private:
    ManualClock &clock() { return **clock_; }
    // Drags with the clock moving `seconds` over the whole move; the finger rests `hold` seconds
    // before it lifts.
    void timedDrag(const QPoint &from, const QPoint &to, double seconds, double hold = 0, int steps = 6);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // Owned by the root screen as its child. The raw pointer stays valid until cleanup destroys
    // the window.
    ScrollView *pager_ = nullptr;
    QStringList log_;
};

void ScrollingTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    auto *root = new Probe(QStringLiteral("root"), &log_);
    window_->setRootViewController(root);
    // The pager fills the root screen and holds three 375-point pages side by side, 1125 points
    // wide. It starts on the middle page at offset 375, with paging on and bouncing off.
    pager_ = new ScrollView(root);
    pager_->setGeometry(root->rect());
    pager_->setPagingEnabled(true);
    pager_->setBounces(false);
    pager_->setContentSize(QSizeF(3 * 375, 0));
    pager_->setContentOffset(QPointF(375, 0));
    pager_->show();
}

void ScrollingTest::cleanup()
{
    // Releases in reverse order of init, flushing deferred deletes while the clock still exists.
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

// Presses at from, then makes `steps` moves, each after seconds / steps of clock time, to evenly
// spaced points. From (200, 300) to (100, 300) in 6 steps it visits x = 183, 167, 150, 133, 117,
// 100. The hold runs before the release at to.
void ScrollingTest::timedDrag(const QPoint &from, const QPoint &to, double seconds, double hold, int steps)
{
    QWindow *handle = window_->windowHandle();
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    for (int i = 1; i <= steps; ++i) {
        clock().advance(seconds / steps);
        QTest::mouseMove(handle, from + (to - from) * i / steps);
    }
    clock().advance(hold);
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
}

void ScrollingTest::pagerSettlesOnAPage_data()
{
    // page is the expected page index, so the expected offset is page x 375.
    QTest::addColumn<int>("distance");  // finger movement to the left, points
    QTest::addColumn<double>("seconds");
    QTest::addColumn<double>("hold");  // the finger rests that long before it lifts
    QTest::addColumn<double>("page");
    // 100 points in 1 s is under half of 375 and stays. 220 passes 187.5 and goes on. A 90-point
    // flick in 0.06 s goes on by its speed, but held 0.2 s before lifting it stays. -200 goes back
    // to page 0, and a 370-point flick in 0.05 s still moves only one page.
    QTest::newRow("short slow drag stays") << 100 << 1.0 << 0.0 << 1.0;
    QTest::newRow("past half way goes on") << 220 << 1.0 << 0.0 << 2.0;
    QTest::newRow("short quick flick goes on") << 90 << 0.06 << 0.0 << 2.0;
    QTest::newRow("short quick drag held still stays") << 90 << 0.06 << 0.2 << 1.0;
    QTest::newRow("back to the first page") << -200 << 1.0 << 0.0 << 0.0;
    QTest::newRow("never more than one page") << 370 << 0.05 << 0.0 << 2.0;
}

void ScrollingTest::pagerSettlesOnAPage()
{
    QFETCH(int, distance);
    QFETCH(double, seconds);
    QFETCH(double, hold);
    QFETCH(double, page);
    MotionLog motion;
    pager_->setDelegate(&motion);
    const QPoint start(200, 300);
    timedDrag(start, start - QPoint(distance, 0), seconds, hold);
    clock().advance(1);
    // After 1 s more, the pager rests exactly on a page.
    QCOMPARE(pager_->contentOffset(), QPointF(page * 375, 0));
    // Every row, even the slow ones, reports "end coasting" as its second step and "stopped" as
    // its last.
    QCOMPARE(motion.steps.first(), QStringLiteral("begin"));
    QCOMPARE(motion.steps.last(), QStringLiteral("stopped"));
    QCOMPARE(motion.steps.at(1), QStringLiteral("end coasting"));
}

void ScrollingTest::dragThatStartsOnAButtonDoesNotPressIt()
{
    // The button sits on the middle page at content x = 375 + 100, so it shows at x = 100 while
    // the offset is 375.
    auto *button = new Button(pager_->contentView());
    button->setTitle(QStringLiteral("接单"));
    button->setGeometry(375 + 100, 200, 175, 60);
    button->show();
    int clicks = 0;
    connect(button, &QAbstractButton::clicked, [&] { ++clicks; });
    const QPoint on = button->mapTo(window_.get(), button->rect().center());
    // A 40-point drag in 4 moves that starts on the button must neither click it nor leave it
    // down. 40 is under half a page, so the pager returns to 375. A plain click afterwards still
    // works.
    UiTest::drag(window_.get(), on, on - QPoint(40, 0), 4);
    QCOMPARE(clicks, 0);
    QVERIFY(!button->isDown());
    clock().advance(1);
    QCOMPARE(pager_->contentOffset(), QPointF(375, 0));
    QVERIFY(UiTest::click(button));
    QCOMPARE(clicks, 1);
}

void ScrollingTest::tapOnAFieldGoesOnWithTheScrollItBegins()
{
    // A form scrolls the field tapped into view as its editing begins, which the press brings
    // before the view sees that press.
    auto *form = new ScrollView(pager_->contentView());
    form->setGeometry(375, 0, 375, 400);
    form->setContentSize(QSizeF(375, 1000));
    form->setContentOffset(QPointF(0, 300));
    auto *field = new TextField(form->contentView());
    field->setGeometry(20, 290, 300, 40);
    form->show();
    // Beginning to edit scrolls the form, animated, from 300 to 270.
    connect(field, &TextField::editingDidBegin, form, [form] { form->setContentOffset(QPointF(0, 270), true); });
    QVERIFY(UiTest::click(field));
    QVERIFY(field->hasFocus());
    clock().advance(1);
    QCOMPARE(form->contentOffset(), QPointF(0, 270));

    // A later touch on a moving form stops it where it is.
    form->setContentOffset(QPointF(0, 0), true);
    // Half the settle duration into an animated scroll back to 0, the offset lies strictly between
    // 0 and 270.
    clock().advance(ScrollView::kSettleDuration / 2);
    const QPointF halfWay = form->contentOffset();
    QVERIFY(halfWay.y() < 270 && halfWay.y() > 0);
    // A press at (200, 380) in the form, inside its 400-point height, halts it where it is. A
    // further second of clock time does not move it.
    QTest::mousePress(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, form->mapTo(window_.get(), QPoint(200, 380)));
    clock().advance(1);
    QCOMPARE(form->contentOffset(), halfWay);
    QTest::mouseRelease(window_->windowHandle(), Qt::LeftButton, Qt::NoModifier, form->mapTo(window_.get(), QPoint(200, 380)));
}

void ScrollingTest::fingerThatMovedMoreThanTenPointsTapsNothing_data()
{
    QTest::addColumn<QString>("target");
    QTest::addColumn<QPoint>("move");  // the finger's way, ending where it lifts
    QTest::addColumn<bool>("tapped");
    // None in a scroll view that could take the touch over: the button on its own, the rows moved
    // across the way their list or wheel turns.
    for (const char *target : {"button", "row", "picker"}) {
        // For each target, the finger moves 15 points across and no tap counts, goes 12 points out
        // and back and no tap counts, or wobbles 4 points and is tapped. The button's finger moves
        // vertically, and the rows' finger moves horizontally.
        const QPoint across = QString(target) == "button" ? QPoint(0, -1) : QPoint(1, 0);
        QTest::addRow("%s, 15 points", target) << target << across * 15 << false;
        QTest::addRow("%s, away and back", target) << target << QPoint() << false;
        QTest::addRow("%s, a wobble of 4 points", target) << target << across * 4 << true;
    }
}

// Whatever takes taps (a button, a table row, a picker row) lets go of a finger that moved more
// than 10 points, even where it lifts on it again.
void ScrollingTest::fingerThatMovedMoreThanTenPointsTapsNothing()
{
    QFETCH(QString, target);
    QFETCH(QPoint, move);
    QFETCH(bool, tapped);
    // One counter serves all three targets: button clicks, table selections and picker selections.
    Rows rows;
    QWidget *root = pager_->parentWidget();
    QPoint at;
    if (target == QLatin1String("button")) {
        auto *button = new Button(root);
        button->setTitle(QStringLiteral("接单"));
        button->setGeometry(100, 200, 175, 60);
        button->show();
        connect(button, &QAbstractButton::clicked, [&rows] { ++rows.taps; });
        // (87, 30) is near the centre of the 175 x 60 button.
        at = button->mapTo(window_.get(), QPoint(87, 30));
    } else if (target == QLatin1String("row")) {
        auto *list = new TableView(TableView::Style::Plain, root);
        list->setDataSource(&rows);
        list->setDelegate(&rows);
        list->setGeometry(root->rect());
        list->show();
        at = list->mapTo(window_.get(), QPoint(120, 110));
    } else {
        auto *picker = new PickerView(root);
        picker->setDataSource(&rows);
        picker->setDelegate(&rows);
        picker->setGeometry(0, 100, 375, 216);
        picker->show();
        at = picker->mapTo(window_.get(), QPoint(120, 108 + 44)); // the row below the middle
    }
    // The finger passes halfway along its move, e.g. (2, 0) for a 4-point move. When move is null,
    // it goes 12 points right and returns to its start. The whole path takes 0.1 s.
    const QPoint away = move.isNull() ? QPoint(12, 0) : move / 2;
    UiTest::timedDrag(window_.get(), clock(), {at, at + away, at + move}, 0.1);
    clock().advance(1);
    // The count is read after 1 s, once any settling has ended.
    QCOMPARE(rows.taps, tapped ? 1 : 0);
}

void ScrollingTest::listInsideAPagerScrollsAlongItsOwnAxis()
{
    Rows rows;
    // The list sits on the middle page, where the pager's offset of 375 shows it.
    auto *list = new TableView(TableView::Style::Plain, pager_->contentView());
    list->setDataSource(&rows);
    list->setGeometry(375, 0, 375, 667);
    list->show();
    // A 200-point drag up with 10 points of drift scrolls only the list, to 200, and leaves the
    // pager still.
    UiTest::drag(window_.get(), QPoint(180, 500), QPoint(190, 300), 8);
    QCOMPARE(list->contentOffset().y(), 200.0);
    QCOMPARE(pager_->contentOffset().x(), 375.0);
    // A 220-point drag left with 10 points of drift moves only the pager, to the third page at
    // 750, and leaves the list at 200.
    UiTest::drag(window_.get(), QPoint(300, 400), QPoint(80, 410), 8);
    clock().advance(1);
    QCOMPARE(list->contentOffset().y(), 200.0);
    QCOMPARE(pager_->contentOffset().x(), 750.0);
    // The pager switched off (a deeper screen shows): the drag does nothing.
    pager_->setScrollEnabled(false);
    UiTest::drag(window_.get(), QPoint(80, 400), QPoint(300, 400), 8);
    clock().advance(1);
    QCOMPARE(pager_->contentOffset().x(), 750.0);
}

QTEST_MAIN(ScrollingTest)
#include "tst_scrolling.moc"
