/*
 * Drives the passenger-rating and order-cancellation pop-ups through their buttons under a manual
 * clock, and checks what reaches a Receiver delegate. init gives each test a fresh manual clock, a
 * shown window, an emptied Receiver and a dismissed status overlay. cleanup releases them in
 * reverse order, flushing deferred deletes before the clock goes. After configuring a view, each
 * test advances the clock by 0.4 before touching it, and showCancel bundles that sequence for the
 * cancel view.
 */
#include "Button.h"
#include "Clock.h"
#include "PhoneWindow.h"
#include "QZBaseTableView.h"
#include "QZCancelOrderCell.h"
#include "QZCancelOrderView.h"
#include "QZEvaluatePassengerView.h"
#include "QZHighlightButton.h"
#include "StatusOverlay.h"
#include "UiTest.h"

#include <QLabel>
#include <QtTest>

namespace {
// Records every delegate callback in order, so tests can assert both what was reported and how
// often; an empty list means the delegate was never told.
class Receiver : public QObject, public QZEvaluatePassengerViewDelegate, public QZCancelOrderViewDelegate {
public:
    QList<int> scores;
    QList<QVariantMap> choices;
    void evaluatePassengerView(QZEvaluatePassengerView *, int score) override { scores << score; }
    void cancelOrderView(QZCancelOrderView *, const QVariantMap &choice) override { choices << choice; }
};
} // namespace

// The rating and cancellation pop-ups.
class PopupsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void ratingStars();
    void ratingConfirmsOnce();
    void ratingWithoutDelegateStays();
    void cancellationScrollsOnlyBeyondThree_data();
    void cancellationScrollsOnlyBeyondThree();
    void cancellationDefaultsToFirstReason();
    void cancellationChoiceAndOnce();
    void cancellationWithEmptyReason();
    void closeTellsNobody();

private:
    QZCancelOrderView *showCancel(const QStringList &reasons, QZCancelOrderViewDelegate *delegate);
    // Replaced in each init and released last in cleanup, after the window and its deferred
    // deletes, so time stays manual while views are torn down.
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    // Lives as long as the test object, so init clears its lists rather than recreating it.
    Receiver receiver_;
};

void PopupsTest::init()
{
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    // Fails the test early if the window can't be shown, since every click below depends on it.
    QVERIFY(UiTest::showWindow(window_.get()));
    receiver_.scores.clear();
    receiver_.choices.clear();
    // The overlay is a shared singleton, so a message left by an earlier test would otherwise leak
    // into later text checks.
    StatusOverlay::shared().dismiss();
}

void PopupsTest::cleanup()
{
    window_.reset();
    // Flushes pop-ups queued for deletion while the manual clock still exists.
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    clock_.reset();
}

void PopupsTest::ratingStars()
{
    QZEvaluatePassengerView *view = QZEvaluatePassengerView::initWithNib();
    view->configEvaluatePassengerViewWithDelegate(&receiver_, nullptr);
    (*clock_)->advance(0.4);
    QCOMPARE(view->size(), QSize(282, 203));
    // currentScore is static, so it is one score shared by all rating views; a freshly configured
    // view sets it to 4, with stars 1 to 4 selected.
    QCOMPARE(QZEvaluatePassengerView::currentScore(), 4);
    for (int i = 1; i <= 5; ++i)
        QCOMPARE(view->starButton(i)->isSelected(), i <= 4);
    // Clicking star n selects stars 1..n and deselects the rest: star 2 gives score 2 and leaves
    // star 3 off.
    QVERIFY(UiTest::click(view->starButton(2)));
    QCOMPARE(QZEvaluatePassengerView::currentScore(), 2);
    QVERIFY(!view->starButton(3)->isSelected());
    QVERIFY(UiTest::click(view->starButton(5)));
    QCOMPARE(QZEvaluatePassengerView::currentScore(), 5);
    for (int i = 1; i <= 5; ++i)
        QVERIFY(view->starButton(i)->isSelected());
    // Passing the confirm button to clickStarButton must leave the score at 5.
    view->clickStarButton(view->confirmButton());
    QCOMPARE(QZEvaluatePassengerView::currentScore(), 5);
    // A new view starts at 4 again.
    QZEvaluatePassengerView *next = QZEvaluatePassengerView::initWithNib();
    // The first view closes through its top-right cancel before the second is configured, and
    // closing without confirming leaves scores empty.
    view->clickRightTopCancelButton();
    (*clock_)->advance(0.4);
    // The reset to 4 happens on configuring, not on creating, so the check follows this call.
    next->configEvaluatePassengerViewWithDelegate(&receiver_, nullptr);
    QCOMPARE(QZEvaluatePassengerView::currentScore(), 4);
    QVERIFY(receiver_.scores.isEmpty());
}

void PopupsTest::ratingConfirmsOnce()
{
    // The QPointer turns null once the view is deleted, letting the test see that confirming
    // destroys it.
    QPointer<QZEvaluatePassengerView> view = QZEvaluatePassengerView::initWithNib();
    view->configEvaluatePassengerViewWithDelegate(&receiver_, nullptr);
    (*clock_)->advance(0.4);
    QVERIFY(UiTest::click(view->confirmButton()));
    (*clock_)->advance(0.1);
    // A second confirm, called straight after the first click, must not report again: scores holds
    // a single 4.
    view->clickConfirmButton();
    QCOMPARE(receiver_.scores, QList<int>{4});
    (*clock_)->advance(0.4);
    UiTest::processDeferredDeletes();
    QVERIFY(!view);
}

void PopupsTest::ratingWithoutDelegateStays()
{
    QZEvaluatePassengerView *view = QZEvaluatePassengerView::initWithNib();
    // With no delegate, confirming leaves the pop-up shown.
    view->configEvaluatePassengerViewWithDelegate(nullptr, nullptr);
    (*clock_)->advance(0.4);
    QVERIFY(UiTest::click(view->confirmButton()));
    (*clock_)->advance(0.4);
    QVERIFY(view->isPopupShown());
}

// Gives a new cancel view its reasons before configuring it with the delegate, then advances the
// clock 0.4 so it is ready to click.
QZCancelOrderView *PopupsTest::showCancel(const QStringList &reasons, QZCancelOrderViewDelegate *delegate)
{
    QZCancelOrderView *view = QZCancelOrderView::initWithNib();
    view->setShowDataSource(reasons);
    view->configCancelOrderViewWithDelegate(delegate, nullptr);
    (*clock_)->advance(0.4);
    return view;
}

void PopupsTest::cancellationScrollsOnlyBeyondThree_data()
{
    QTest::addColumn<int>("reasons");
    QTest::addColumn<bool>("scrolls");
    // Three reasons fit without scrolling and a fourth turns scrolling on, while the height stays
    // 309 in both rows.
    QTest::newRow("3") << 3 << false;
    QTest::newRow("4") << 4 << true;
}

void PopupsTest::cancellationScrollsOnlyBeyondThree()
{
    QFETCH(int, reasons);
    QFETCH(bool, scrolls);
    QStringList list;
    for (int i = 0; i < reasons; ++i)
        list << QStringLiteral("原因%1").arg(i + 1);
    QZCancelOrderView *view = showCancel(list, &receiver_);
    QCOMPARE(view->theTableView()->isScrollEnabled(), scrolls);
    QCOMPARE(view->theTableView()->numberOfRowsInSection(0), reasons);
    QCOMPARE(view->height(), 309);
    // Width is 86% of the window, rounded: a 375-wide window gives 0.86 × 375 = 322.5, which
    // qRound makes 323.
    QCOMPARE(view->width(), qRound(0.86 * window_->width()));
}

void PopupsTest::cancellationDefaultsToFirstReason()
{
    QZCancelOrderView *view = showCancel({"甲", "乙", "丙"}, &receiver_);
    // Cells are addressed in section 0; the first is marked by default and the second isn't.
    auto *first = qobject_cast<QZCancelOrderCell *>(view->theTableView()->cellForRowAtIndexPath(IndexPath(0, 0)));
    auto *second = qobject_cast<QZCancelOrderCell *>(view->theTableView()->cellForRowAtIndexPath(IndexPath(0, 1)));
    QVERIFY(first && second);
    QVERIFY(first->isMarked());
    QVERIFY(!second->isMarked());
    QVERIFY(UiTest::click(view->confirmButton()));
    QCOMPARE(receiver_.choices.size(), 1);
    QCOMPARE(receiver_.choices.first().value("cancelReason").toString(), QStringLiteral("甲"));
    // selectedRow comes back as a string holding the row index.
    QCOMPARE(receiver_.choices.first().value("selectedRow").toString(), QStringLiteral("0"));
}

void PopupsTest::cancellationChoiceAndOnce()
{
    QZCancelOrderView *view = showCancel({"甲", "乙", "丙"}, &receiver_);
    QVERIFY(UiTest::click(view->theTableView()->cellForRowAtIndexPath(IndexPath(0, 2))));
    auto *third = qobject_cast<QZCancelOrderCell *>(view->theTableView()->cellForRowAtIndexPath(IndexPath(0, 2)));
    QVERIFY(third->isMarked());
    QVERIFY(!qobject_cast<QZCancelOrderCell *>(view->theTableView()->cellForRowAtIndexPath(IndexPath(0, 0)))->isMarked());
    QVERIFY(UiTest::click(view->confirmButton()));
    // The direct second confirm must not add a second choice.
    view->clickConfirmButton();
    QCOMPARE(receiver_.choices.size(), 1);
    QCOMPARE(receiver_.choices.first().value("cancelReason").toString(), QStringLiteral("丙"));
    QCOMPARE(receiver_.choices.first().value("selectedRow").toString(), QStringLiteral("2"));
}

void PopupsTest::cancellationWithEmptyReason()
{
    // The empty first reason is selected by default, so confirming is refused: after 0.6 the
    // shared overlay shows a warning, nothing reaches the delegate and the pop-up stays.
    QZCancelOrderView *view = showCancel({"", "乙"}, &receiver_);
    QVERIFY(UiTest::click(view->confirmButton()));
    (*clock_)->advance(0.6);
    QCOMPARE(StatusOverlay::shared().text(), QStringLiteral("请选择取消原因！"));
    QVERIFY(receiver_.choices.isEmpty());
    QVERIFY(view->isPopupShown());
}

void PopupsTest::closeTellsNobody()
{
    QPointer<QZCancelOrderView> cancel = showCancel({"甲"}, &receiver_);
    // Both the cancel button and the close button dismiss and delete the view without calling the
    // delegate.
    QVERIFY(UiTest::click(cancel->cancelButton()));
    (*clock_)->advance(0.4);
    UiTest::processDeferredDeletes();
    QVERIFY(!cancel);
    QPointer<QZCancelOrderView> closed = showCancel({"甲"}, &receiver_);
    QVERIFY(UiTest::click(closed->closeButton()));
    (*clock_)->advance(0.4);
    UiTest::processDeferredDeletes();
    QVERIFY(!closed);
    QVERIFY(receiver_.choices.isEmpty());
}

QTEST_MAIN(PopupsTest)
#include "tst_popups.moc"
