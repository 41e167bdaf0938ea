/*
 * Tests the table screen by pushing a ListScreen onto a navigation controller inside a shown phone
 * window, with time under a manual clock. ListScreen serves rows from its plain members and
 * records each index path it is asked for, each cell it returns and each selection, so the tests
 * can check layout, which rows get cells, cell reuse, taps, drags and reloads. init builds the
 * window, the clock and the navigation root, and creates a ListScreen without pushing it, so each
 * test fills its sections first. cleanup tears everything down in the reverse order.
 */
#include "Probes.h"

#include "Clock.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZBaseTableView.h"
#include "TestHome.h"
#include "UiTest.h"
#include "ViewHelpers.h"

#include <QSet>
#include <QtTest>
#include <memory>

namespace {
// A list screen as the order lists have it: one section per order, a gap of 10 points between
// sections, rows of their own heights.
class ListScreen : public QZBaseBackTableViewController {
public:
    // One string list per section: its size is the section's row count and its strings are the row
    // texts.
    QVector<QStringList> sections;
    // Per-row height overrides. A row with no entry gets the default 60 points from
    // heightForRowAtIndexPath.
    QMap<IndexPath, double> heights;
    // Every index path cellForRowAtIndexPath was called with, in call order and with duplicates
    // kept, so a test can count how many rows were fetched.
    QList<IndexPath> asked;
    // The distinct cell pointers ever returned. Because cells are dequeued and reused, its size
    // counts the cells actually created, not the rows shown.
    QSet<TableViewCell *> made;
    QList<IndexPath> selected;
    QStringList indexTitles;

    int numberOfSectionsInTableView(TableView *) override { return int(sections.size()); }
    // at() does no bounds fallback, so this relies on the table asking only for sections below
    // numberOfSectionsInTableView.
    int numberOfRowsInSection(TableView *, int section) override { return int(sections.at(section).size()); }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &ip) override
    {
        asked << ip;
        // Every row uses the same reuse identifier, so any cell that scrolled out can come back
        // for any row.
        auto *cell = table->dequeueReusableCell<TableViewCell>(QStringLiteral("QWCell"));
        made.insert(cell);
        // The text is set on every call because a reused cell still carries the text of the row it
        // last showed.
        cell->textLabel()->setText(sections.at(ip.section).at(ip.row));
        return cell;
    }
    double heightForRowAtIndexPath(TableView *, const IndexPath &ip) override { return heights.value(ip, 60); }
    // Section 0 gets a near-zero header, so the first row starts at y 0.0001 (checked in
    // layoutFollowsSectionsAndHeights). Every later section starts after a 10-point gap.
    double heightForHeaderInSection(TableView *, int section) override { return section == 0 ? 0.0001 : 10; }
    void didSelectRowAtIndexPath(TableView *table, const IndexPath &ip) override
    {
        selected << ip;
        // Deselecting straight away records the tap but leaves no selected row, which is why
        // indexPathForSelectedRow is invalid after a tap.
        table->deselectRowAtIndexPath(ip, true);
    }
    QStringList sectionIndexTitlesForTableView(TableView *) override { return indexTitles; }
};

// Builds n row texts of prefix plus index: rows("a", 2) gives "a0", "a1". Zero or a negative n
// gives an empty section.
QStringList rows(const QString &prefix, int n)
{
    QStringList list;
    for (int i = 0; i < n; ++i)
        list << QStringLiteral("%1%2").arg(prefix).arg(i);
    return list;
}
} // namespace

// Tables: sections of rows with their heights, cells made for the rows in view and reused,
// taps, reloads, the shared table look.
class TablesTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void layoutFollowsSectionsAndHeights();
    void onlyRowsInViewHaveCellsAndCellsAreReused();
    void tapSelectsDragScrolls();
    void reloadsAskAgain();
    void sharedTableLook();
    void emptyFooterLeavesNoLinesBelowTheLastRow_data();
    void emptyFooterLeavesNoLinesBelowTheLastRow();
    void sectionIndexShowsItsSection();

private:
    // Valid only between init and cleanup, while clock_ holds a scoped clock.
    ManualClock &clock() { return **clock_; }
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    QZBaseNavigationController *nav_ = nullptr;
    ListScreen *list_ = nullptr;
    QStringList log_;
};

void TablesTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    nav_ = new QZBaseNavigationController(new Probe(QStringLiteral("A"), &log_));
    window_->setRootViewController(nav_);
    // Created but not pushed: the table reads its data source on the push, so tests set sections
    // before pushing.
    list_ = new ListScreen;
    list_->setTitle(QStringLiteral("历史订单"));
}

void TablesTest::cleanup()
{
    // The window goes first and deferred deletions are flushed while the clock and home it was
    // built under still exist.
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

void TablesTest::layoutFollowsSectionsAndHeights()
{
    // The middle section is empty, so it adds only its header and footer to the layout.
    list_->sections = {rows("a", 2), {}, rows("c", 3)};
    list_->heights[IndexPath(0, 1)] = 0.001; // a collapsed row
    nav_->pushViewController(list_, false);
    TableView *table = list_->tableView();
    QCOMPARE(table->numberOfSections(), 3);
    QCOMPARE(table->numberOfRowsInSection(2), 3);
    // The row starts at the 0.0001 header of section 0, spans the full 375-point width and has the
    // default height of 60.
    QCOMPARE(table->rectForRowAtIndexPath(IndexPath(0, 0)), QRectF(0, 0.0001, 375, 60));
    QCOMPARE(table->rectForRowAtIndexPath(IndexPath(0, 1)).height(), 0.001);
    // Section 2 starts after section 0 (header, rows, footer) and section 1 (header, footer).
    const double section2 = 0.0001 + 60 + 0.001 + 0.001 + 10 + 0.001 + 10;
    // Traced: 0.0001 header, 60 and 0.001 rows, 0.001 footer, then 10 header and 0.001 footer for
    // empty section 1, then 10 header of section 2. The sums are fractional, so they are compared
    // within a tolerance.
    QVERIFY(std::abs(table->rectForRowAtIndexPath(IndexPath(2, 0)).top() - section2) < 1e-9);
    // The content ends after section 2's three 60-point rows (180) and its 0.001 footer. The
    // bottom content inset is not part of contentSize.
    QVERIFY(std::abs(table->contentSize().height() - (section2 + 180 + 0.001)) < 1e-9);
    // 667 screen points minus the 64-point bar leave 603 for the table.
    QCOMPARE(table->geometry(), QRect(0, 0, 375, 667 - 64));
    QCOMPARE(table->cellForRowAtIndexPath(IndexPath(2, 1))->textLabel()->text(), QStringLiteral("c1"));
    // A row 0.001 points high still gets a cell, laid out with an integer height of 0.
    QCOMPARE(table->cellForRowAtIndexPath(IndexPath(0, 1))->height(), 0);
    // A section beyond the data gives no cell rather than a crash.
    QVERIFY(!table->cellForRowAtIndexPath(IndexPath(5, 0)));
}

void TablesTest::onlyRowsInViewHaveCellsAndCellsAreReused()
{
    list_->sections = {rows("r", 200)};
    nav_->pushViewController(list_, false);
    TableView *table = list_->tableView();
    const int inView = 11; // rows 0 to 10 reach into the 603 points under the bar
    QCOMPARE(table->visibleCells().size(), inView);
    // Each visible row was fetched exactly once when the screen was pushed.
    QCOMPARE(list_->asked.size(), table->visibleCells().size());
    table->scrollToRowAtIndexPath(IndexPath(0, 199), TableView::ScrollPosition::Bottom, false);
    QCOMPARE(table->indexPathsForVisibleRows().last(), IndexPath(0, 199));
    // The bottom inset of 10 points lies under the last row.
    QVERIFY(std::abs(table->contentOffset().y() - (200 * 60 + 10 - 603.0)) < 0.01);
    // Forty jumps of 300 points each sweep the whole list, ending at 11700.
    for (int i = 0; i < 40; ++i)
        table->setContentOffset(QPointF(0, i * 300));
    // Reuse keeps the pool at the 11 visible cells plus at most two spares, however far the list
    // scrolls.
    QVERIFY(list_->made.size() <= inView + 2);
    // After the last jump the view starts at 11700, so row 197 (at 11820) is in view with its own
    // text.
    QCOMPARE(table->cellForRowAtIndexPath(IndexPath(0, 197))->textLabel()->text(), QStringLiteral("r197"));
}

void TablesTest::tapSelectsDragScrolls()
{
    list_->sections = {rows("r", 50)};
    nav_->pushViewController(list_, false);
    TableView *table = list_->tableView();
    QVERIFY(UiTest::click(table->cellForRowAtIndexPath(IndexPath(0, 2))));
    QCOMPARE(list_->selected, QList<IndexPath>{IndexPath(0, 2)});
    QVERIFY(!table->indexPathForSelectedRow().isValid());
    // A drag scrolls by as much as the finger moved and selects nothing.
    UiTest::drag(window_.get(), QPoint(200, 500), QPoint(200, 300), 10);
    QCOMPARE(table->contentOffset().y(), 200.0);
    QCOMPARE(list_->selected.size(), 1);
    // Past the top the table gives way at half the finger's speed and springs back when let go.
    UiTest::drag(window_.get(), QPoint(200, 200), QPoint(200, 600), 10);
    QCOMPARE(table->contentOffset().y(), -100.0);
    QVERIFY(table->isDecelerating());
    // 0.3 s on the manual clock is enough for the spring-back to settle at 0.
    clock().advance(0.3);
    QCOMPARE(table->contentOffset().y(), 0.0);
    QVERIFY(!table->isDecelerating());
    // Without bouncing it stops at the end.
    table->setBounces(false);
    UiTest::drag(window_.get(), QPoint(200, 200), QPoint(200, 600), 10);
    QCOMPARE(table->contentOffset().y(), 0.0);
    QCOMPARE(list_->selected.size(), 1);
}

void TablesTest::reloadsAskAgain()
{
    list_->sections = {rows("r", 5)};
    nav_->pushViewController(list_, false);
    TableView *table = list_->tableView();
    // Cleared after the push, so only fetches caused by the reloads are counted.
    list_->asked.clear();
    list_->sections[0][3] = QStringLiteral("已修改");
    table->reloadRowsAtIndexPaths({IndexPath(0, 3)});
    // Reloading one row fetches only that row.
    QCOMPARE(list_->asked, QList<IndexPath>{IndexPath(0, 3)});
    QCOMPARE(table->cellForRowAtIndexPath(IndexPath(0, 3))->textLabel()->text(), QStringLiteral("已修改"));
    // A changed count reloads everything.
    list_->sections = {rows("n", 2), rows("m", 1)};
    list_->asked.clear();
    table->reloadData();
    // reloadData fetches all three new rows, since all of them fit in view.
    QCOMPARE(list_->asked.size(), 3);
    QCOMPARE(table->numberOfSections(), 2);
    QCOMPARE(table->cellForRowAtIndexPath(IndexPath(1, 0))->textLabel()->text(), QStringLiteral("m0"));
    // Row 4 of section 0 existed before the reload and now gives no cell.
    QVERIFY(!table->cellForRowAtIndexPath(IndexPath(0, 4)));
}

void TablesTest::sharedTableLook()
{
    list_->sections = {rows("r", 3)};
    nav_->pushViewController(list_, false);
    TableView *table = list_->tableView();
    QCOMPARE(table->backgroundColor(), QColor(238, 238, 238));
    QCOMPARE(table->separatorColor(), QColor(222, 222, 222));
    QCOMPARE(table->separatorInset(), QMargins());
    // The 10-point bottom inset is what the scroll test adds under the last row.
    QCOMPARE(table->contentInset(), QMarginsF(0, 0, 0, 10));
    QVERIFY(table->tableFooterView());
    // The 0.001 footer matches the footer height used in the layout trace.
    QCOMPARE(list_->heightForFooterInSection(table, 0), 0.001);
    TableViewCell *cell = table->cellForRowAtIndexPath(IndexPath(0, 0));
    QCOMPARE(cell->separatorInset(), QMargins());
    QCOMPARE(cell->layoutMargins(), QMargins());
    QVERIFY(cell->selectedBackgroundView());
    QCOMPARE(View::backgroundColor(cell->selectedBackgroundView()), QColor(234, 234, 234));
    cell->setAccessoryType(TableViewCell::AccessoryType::DisclosureIndicator);
    // Selected without scrolling, so the screenshot shows the selected background next to the
    // disclosure indicator.
    table->selectRowAtIndexPath(IndexPath(0, 1), false, TableView::ScrollPosition::None);
    // saveScreenshot returns the file path, which is empty if saving failed.
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("ui_table_screen")).isEmpty());

    // A table view configured directly, without a controller, gets the same look.
    QZBaseTableView own;
    own.configureBasicattributes();
    QCOMPARE(own.backgroundColor(), QColor(238, 238, 238));
    QCOMPARE(own.separatorColor(), QColor(222, 222, 222));
    QCOMPARE(own.separatorInset(), QMargins());
    QCOMPARE(own.contentInset().bottom(), 10.0);
    QVERIFY(own.tableFooterView());
}

void TablesTest::emptyFooterLeavesNoLinesBelowTheLastRow_data()
{
    QTest::addColumn<bool>("emptyFooter");
    // The base screen keeps its empty footer view. The second row removes it to show the
    // difference.
    QTest::newRow("base table screen") << true;
    QTest::newRow("plain table") << false;
}

void TablesTest::emptyFooterLeavesNoLinesBelowTheLastRow()
{
    QFETCH(bool, emptyFooter);
    list_->sections = {rows("r", 2)};
    nav_->pushViewController(list_, false);
    TableView *table = list_->tableView();
    if (!emptyFooter)
        table->setTableFooterView(nullptr);
    QVERIFY(!emptyFooter || table->tableFooterView());
    const QImage shot = window_->snapshot();
    // Rows end at 64 + 120 points; look for lines in the empty part below them, in pixels.
    int lines = 0;
    // The rows end at 184 points. Scanning starts 5 points lower, at pixel rows of the 2×
    // screenshot, so the last row's own separator is skipped. Column 300 is 150 points in.
    for (int y = 2 * (64 + 125); y < 2 * 667; ++y)
        if (shot.pixelColor(300, y) != QColor(238, 238, 238))
            ++lines;
    if (emptyFooter)
        QCOMPARE(lines, 0);
    else
        QVERIFY(lines >= 8);
    // The separator under the last row runs from edge to edge.
    const int underLastRow = 2 * (64 + 120) - 1;
    // Pixel 1 sits at the left edge, where a line drawn with the zero separator inset already
    // begins.
    QCOMPARE(shot.pixelColor(1, underLastRow), QColor(222, 222, 222));
}

void TablesTest::sectionIndexShowsItsSection()
{
    list_->sections = {rows("a", 6), rows("b", 6), rows("c", 6)};
    list_->indexTitles = {"A", "B", "C"};
    nav_->pushViewController(list_, false);
    TableView *table = list_->tableView();
    QWidget *index = UiTest::find(window_.get(), QStringLiteral("sectionIndex"));
    QVERIFY(index && index->isVisible());
    // QRect::right is x + width - 1, so 374 means the index touches the right edge of the
    // 375-point window.
    QCOMPARE(index->geometry().right(), 374);
    // Titles are 14 points apart, centred on the table: C is the last.
    const QPoint c = index->mapTo(window_.get(), QPoint(8, index->height() / 2 + 14));
    UiTest::clickAt(window_.get(), c);
    // The offset goes to section 2's top unless that passes the largest offset (content height
    // plus the 10 inset minus 603), where it stops.
    QCOMPARE(table->contentOffset().y(), std::min(table->rectForSection(2).top(), table->contentSize().height() + 10 - 603));
    // A tap on the section index scrolls but selects no row.
    QVERIFY(list_->selected.isEmpty());
}

QTEST_MAIN(TablesTest)
#include "tst_tables.moc"
