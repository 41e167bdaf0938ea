/*
 * Tests the pull-to-refresh header and the load-more footer attached to a TableView. init shows a
 * window whose root holds a table of numbered rows filling it, on a manual clock so animations and
 * the last-updated time move only when a test advances it. pull drags with the mouse in ten slow
 * steps, and wheel sends wheel events straight to the table. Each test then advances the clock so
 * springs and insets settle before it checks offsets, label texts and how many times the action
 * ran.
 */
#include "Clock.h"
#include "PhoneWindow.h"
#include "RefreshControl.h"
#include "TableView.h"
#include "TestHome.h"
#include "UiTest.h"
#include "ViewController.h"

#include <QLabel>
#include <QWheelEvent>
#include <QWindow>
#include <QtTest>
#include <memory>

namespace {
// A data source whose row count a test can change before reloadData; each cell shows its row
// number.
class RefreshRows : public TableViewDataSource {
public:
    // Reset to 3 in init, because the same object lives across tests and some raise it to 40 or
    // 60.
    int count = 3;
    int numberOfRowsInSection(TableView *, int) override { return count; }
    TableViewCell *cellForRowAtIndexPath(TableView *table, const IndexPath &ip) override
    {
        // Cells are dequeued by identifier, so the table can reuse them as rows scroll.
        auto *cell = table->dequeueReusableCell<TableViewCell>(QStringLiteral("QWCell"));
        cell->textLabel()->setText(QString::number(ip.row));
        return cell;
    }
};
} // namespace

// The pull-to-refresh header and the load-more footer on a table, pulled with the mouse and the
// wheel and driven from code.
class RefreshTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void pullingFarEnoughRefreshesOnceOnRelease_data();
    void pullingFarEnoughRefreshesOnceOnRelease();
    void headerStartedFromCodeRunsOnceAndGivesBackItsRoom();
    void headerEndedBeforeItsMoveFinishedStillGoesAway_data();
    void headerEndedBeforeItsMoveFinishedStillGoesAway();
    void lastUpdatedText_data();
    void lastUpdatedText();
    void footerLoadsMoreWhenPulledUpPastTheEnd();
    void wheelPastTheEdgesStartsThem();
    void actionIsDroppedOnceItsTargetIsGone();

private:
    ManualClock &clock() { return **clock_; }
    void pull(int fingerDistance);  // positive pulls down
    void wheel(int notches);        // positive turns towards the top

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    TableView *table_ = nullptr;
    RefreshRows rows_;
};

void RefreshTest::init()
{
    home_ = std::make_unique<TestHome>();
    // A fixed start time makes the last-updated label predictable: five minutes later it reads
    // 23:11.
    clock_ = std::make_unique<ScopedManualClock>(1480000000.0); // 2016-11-24 23:06:40 in Shanghai
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    auto *root = new ViewController;
    window_->setRootViewController(root);
    rows_.count = 3;
    table_ = new TableView(TableView::Style::Plain, root);
    table_->setDataSource(&rows_);
    // The table fills the root, so the footer's top can be compared with table_->height().
    table_->setGeometry(root->rect());
    table_->show();
}

void RefreshTest::cleanup()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

void RefreshTest::pull(int fingerDistance)
{
    QWindow *handle = window_->windowHandle();
    // A pull down starts near the top and a pull up near the bottom, leaving room in the window
    // for the whole path.
    const QPoint from(180, fingerDistance > 0 ? 150 : 600);
    const QPoint to = from + QPoint(0, fingerDistance);
    QTest::mousePress(handle, Qt::LeftButton, Qt::NoModifier, from);
    // Ten moves a tenth of a second apart keep the release speed low, so the content does not
    // coast past where the finger left it.
    for (int i = 1; i <= 10; ++i) {
        clock().advance(0.1); // slowly: no coasting
        QTest::mouseMove(handle, from + (to - from) * i / 10);
    }
    QTest::mouseRelease(handle, Qt::LeftButton, Qt::NoModifier, to);
}

void RefreshTest::wheel(int notches)
{
    const QPointF at = table_->rect().center();
    // 120 units of angleDelta make one wheel notch; a positive y turns towards the top.
    QWheelEvent event(at, table_->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent straight to the table, so no hover or focus is needed.
    QCoreApplication::sendEvent(table_, &event);
}

void RefreshTest::pullingFarEnoughRefreshesOnceOnRelease_data()
{
    QTest::addColumn<int>("finger");         // finger movement down, points (the content follows at half)
    QTest::addColumn<int>("refreshes");
    // The content follows at half the finger: 90 moves it 45 and springs back, while 200 moves it
    // 100.
    QTest::newRow("a short pull springs back") << 90 << 0;
    QTest::newRow("past the header's height") << 200 << 1;
}

void RefreshTest::pullingFarEnoughRefreshesOnceOnRelease()
{
    QFETCH(int, finger);
    QFETCH(int, refreshes);
    int runs = 0;
    // The action is bound to this test object as its target; a header whose target has been
    // deleted skips the action.
    auto *header = new RefreshHeader(table_, this, [&] { ++runs; });
    QCOMPARE(header->stateLabel()->text(), QStringLiteral("下拉可以刷新"));
    QCOMPARE(header->lastUpdatedTimeLabel()->text(), QStringLiteral("最后更新：无记录"));
    QStringList texts;
    // Each state change records the label shown, so the texts passed through on the way can be
    // checked in order.
    connect(header, &RefreshComponent::stateChanged, this, [&] { texts << header->stateLabel()->text(); });
    pull(finger);
    // One second lets the release either spring back or settle at the header's height.
    clock().advance(1);
    QCOMPARE(runs, refreshes);
    if (!refreshes) {
        QCOMPARE(header->state(), RefreshComponent::State::Idle);
        QCOMPARE(table_->contentOffset().y(), 0.0);
        return;
    }
    QCOMPARE(texts, (QStringList{QStringLiteral("松开立即刷新"), QStringLiteral("正在刷新数据中...")}));
    // It stays in view, right above the first row, until the refresh ends.
    QCOMPARE(table_->contentOffset().y(), -RefreshHeader::kHeight);
    QCOMPARE(header->geometry(), QRect(0, 0, 375, int(RefreshHeader::kHeight)));
    QVERIFY(header->isVisible());
    // Five minutes pass before the refresh ends, and the last-updated label then shows that time
    // with the "today" prefix.
    clock().advance(60 * 5);
    header->endRefreshing();
    clock().advance(1);
    QCOMPARE(table_->contentOffset().y(), 0.0);
    QCOMPARE(header->stateLabel()->text(), QStringLiteral("下拉可以刷新"));
    QCOMPARE(header->lastUpdatedTimeLabel()->text(), QStringLiteral("最后更新：今天 23:11"));
    QCOMPARE(runs, 1);
    // Once idle, the header sits above the table's top edge, out of sight.
    QVERIFY(header->geometry().bottom() < 0);
}

void RefreshTest::headerStartedFromCodeRunsOnceAndGivesBackItsRoom()
{
    int runs = 0;
    auto *header = new RefreshHeader(table_, this, [&] { ++runs; });
    // A second beginRefreshing while one is running is ignored, so the action runs once.
    header->beginRefreshing();
    header->beginRefreshing();
    QCOMPARE(runs, 1);
    clock().advance(1);
    QCOMPARE(table_->contentOffset().y(), -RefreshHeader::kHeight);
    // The header's room comes from a top content inset equal to its height, removed when the
    // refresh ends.
    QCOMPARE(table_->contentInset().top(), RefreshHeader::kHeight);
    // A drag while it refreshes does not start another.
    pull(200);
    clock().advance(1);
    QCOMPARE(runs, 1);
    header->endRefreshing();
    // The second endRefreshing leaves the inset and offset checked below as the first one set
    // them.
    header->endRefreshing();
    clock().advance(1);
    QCOMPARE(table_->contentInset().top(), 0.0);
    QCOMPARE(table_->contentOffset().y(), 0.0);
    // And the next pull works again.
    pull(200);
    clock().advance(1);
    QCOMPARE(runs, 2);
}

void RefreshTest::headerEndedBeforeItsMoveFinishedStillGoesAway_data()
{
    QTest::addColumn<double>("endAfter");
    QTest::newRow("at once") << 0.0;
    QTest::newRow("half way") << 0.15;
}

// A load that answers at once (a cache, a fast server) ends the refresh while the header is still
// moving into view: it must not come to rest in view.
void RefreshTest::headerEndedBeforeItsMoveFinishedStillGoesAway()
{
    QFETCH(double, endAfter);
    // The action does nothing; only the header's own movement is under test.
    auto *header = new RefreshHeader(table_, this, [] {});
    header->beginRefreshing();
    // 0 ends the refresh before the clock moves at all, 0.15 partway through the header's move
    // into view.
    clock().advance(endAfter);
    header->endRefreshing();
    clock().advance(1);
    QCOMPARE(table_->contentInset().top(), 0.0);
    QCOMPARE(table_->contentOffset().y(), 0.0);
}

void RefreshTest::lastUpdatedText_data()
{
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");
    const QDateTime now(QDate(2026, 12, 14), QTime(10, 30));
    QTest::newRow("never") << QDateTime() << QStringLiteral("最后更新：无记录");
    QTest::newRow("today") << QDateTime(QDate(2026, 12, 14), QTime(8, 5)) << QStringLiteral("最后更新：今天 08:05");
    QTest::newRow("this year") << QDateTime(QDate(2026, 3, 2), QTime(21, 40)) << QStringLiteral("最后更新：03-02 21:40");
    QTest::newRow("an earlier year") << QDateTime(QDate(2025, 12, 14), QTime(10, 30))
                                     << QStringLiteral("最后更新：2025-12-14 10:30");
}

void RefreshTest::lastUpdatedText()
{
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    // Both times are passed in, so the text depends only on how they compare: same day, same year,
    // or an earlier year.
    QCOMPARE(RefreshHeader::lastUpdatedText(time, QDateTime(QDate(2026, 12, 14), QTime(10, 30))), text);
}

void RefreshTest::footerLoadsMoreWhenPulledUpPastTheEnd()
{
    // Forty rows make the content taller than the table, so there is an end to pull past.
    rows_.count = 40;
    table_->reloadData();
    int runs = 0;
    auto *footer = new RefreshFooter(table_, this, [&] { ++runs; });
    QCOMPARE(footer->stateLabel()->text(), QStringLiteral("上拉可以加载更多"));
    const double end = table_->maximumContentOffset().y();
    QVERIFY(end > 0);
    table_->setContentOffset(QPointF(0, end));
    // At the end of the content, the idle footer lies just below the table's visible area.
    QCOMPARE(footer->geometry().top(), table_->height());
    QStringList texts;
    connect(footer, &RefreshComponent::stateChanged, this, [&] { texts << footer->stateLabel()->text(); });
    // A 60-point drag moves the content only 30, which springs back without loading.
    pull(-60); // not far enough
    clock().advance(1);
    QCOMPARE(runs, 0);
    QCOMPARE(table_->contentOffset().y(), end);
    texts.clear();
    pull(-200);
    clock().advance(1);
    QCOMPARE(runs, 1);
    QCOMPARE(texts, (QStringList{QStringLiteral("松开立即加载更多"), QStringLiteral("正在加载更多的数据...")}));
    // While loading, the content is held past the end by the footer's height, showing it at the
    // table's bottom.
    QCOMPARE(table_->contentOffset().y(), end + RefreshFooter::kHeight);
    QCOMPARE(footer->geometry().top(), table_->height() - int(RefreshFooter::kHeight));
    // More rows come and the footer ends: the view stays where it was, the footer below the new end.
    rows_.count = 60;
    footer->endRefreshing();
    table_->reloadData();
    clock().advance(1);
    QCOMPARE(footer->state(), RefreshComponent::State::Idle);
    QVERIFY(table_->maximumContentOffset().y() > end + 500);
    // The footer's top is the distance from the current offset to the new end plus the table's
    // height, which puts it right after all the content.
    QCOMPARE(footer->geometry().top(), int(table_->maximumContentOffset().y() - table_->contentOffset().y()) + table_->height());
}

void RefreshTest::wheelPastTheEdgesStartsThem()
{
    rows_.count = 40;
    table_->reloadData();
    int headerRuns = 0;
    int footerRuns = 0;
    auto *header = new RefreshHeader(table_, this, [&] { ++headerRuns; });
    auto *footer = new RefreshFooter(table_, this, [&] { ++footerRuns; });
    // One notch at the top is not yet enough; the second is.
    wheel(1);
    QCOMPARE(headerRuns, 0);
    wheel(1);
    QCOMPARE(headerRuns, 1);
    QVERIFY(header->isRefreshing());
    header->endRefreshing();
    clock().advance(1);
    // Down the list the wheel scrolls; only past the end does it pull the footer.
    for (int i = 0; i < 200 && table_->contentOffset().y() < table_->maximumContentOffset().y(); ++i)
        wheel(-1);
    QCOMPARE(footerRuns, 0);
    // Once at the end, two more notches pull the footer far enough to load.
    wheel(-2);
    QCOMPARE(footerRuns, 1);
    QVERIFY(footer->isRefreshing());
    // Wheeling down to the end did not run the header's action again.
    QCOMPARE(headerRuns, 1);
}

void RefreshTest::actionIsDroppedOnceItsTargetIsGone()
{
    int runs = 0;
    // The target is destroyed before the refresh starts; the header still enters refreshing but
    // does not run the action.
    auto target = std::make_unique<QObject>();
    auto *header = new RefreshHeader(table_, target.get(), [&] { ++runs; });
    target.reset();
    header->beginRefreshing();
    QCOMPARE(runs, 0);
    QVERIFY(header->isRefreshing());
}

QTEST_MAIN(RefreshTest)
#include "tst_refresh.moc"
