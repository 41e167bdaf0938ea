/*
 * Exercises the trip-end screen, its fare entry and its payment details on top of OrderScreenTest.
 * That base supplies the window, the root navigation stack, a backend reached through op() with
 * orders, recorded requests and injected faults, and settle() to run pending work. Each test opens
 * a TripEndingAndPayWayController from a JSON record or from an order the backend put into a given
 * state, then drives it with clicks and typed text. Data rows cover order states, pay modes,
 * screen sizes and backend failures, and several tests save screenshots.
 */
#include "Button.h"
#include "EnterMoneyViewController.h"
#include "NavigationController.h"
#include "NotificationCenter.h"
#include "OrderScreenTest.h"
#include "PayDetailViewController.h"
#include "QZBaseNavigationController.h"
#include "QZEvaluatePassengerView.h"
#include "QZHighlightButton.h"
#include "QZWarmPromptView.h"
#include "TextField.h"
#include "TripEndingAndPayWayController.h"
#include "Images.h"
#include "KJVioceView.h"
#include "UiTest.h"

#include <QAction>
#include <QJsonDocument>
#include <QLabel>
#include <QTextDocument>
#include <QToolButton>
#include <QScopeGuard>
#include <QStyleHints>
#include <QtTest>

using namespace OuxunOperator;

namespace {
// Turns a JSON object into the map the screen reads as orderDataDictionary; invalid JSON or a
// non-object gives an empty map.
QVariantMap tripRecord(const QString &json) { return QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap(); }

// Money labels are compared through QTextDocument so any markup is stripped and only the visible
// text counts.
QString plain(const QString &html)
{
    QTextDocument doc;
    doc.setHtml(html);
    return doc.toPlainText();
}
} // namespace

// The trip-end screen, the fare entry and the payment breakdown.
class TripEndTest : public OrderScreenTest {
    Q_OBJECT
private slots:
    void init() { setUpScreenTest(); }
    void cleanup() { tearDownScreenTest(); }
    void byStateAndPayMode_data();
    void byStateAndPayMode();
    void paymentAreaFitsTheScreen_data();
    void paymentAreaFitsTheScreen();
    void cashConfirmation_data();
    void cashConfirmation();
    void payDetails_data();
    void payDetails();
    void ratingFromStars();
    void reloadRetriesWithGrowingPause();
    void fareTyping_data();
    void fareTyping();
    void fareClearButton_data();
    void fareClearButton();
    void clearedFareFieldShowsItsHintWhole_data();
    void clearedFareFieldShowsItsHintWhole();
    void fareConfirmation_data();
    void fareConfirmation();
    void fareSubmission_data();
    void fareSubmission();
    void presentedBackDismisses();
    void spokenDestination();
    void screenshots();

private:
    TripEndingAndPayWayController *open(const QVariantMap &order);
    EnterMoneyViewController *openFareEntry(qint64 id);
    // Returns the first warm prompt under the window whose pop-up is shown, or null if none is.
    QZWarmPromptView *shownPrompt() const
    {
        for (QZWarmPromptView *p : window_->findChildren<QZWarmPromptView *>())
            if (p->isPopupShown())
                return p;
        return nullptr;
    }
};

// Pushes a new trip-end screen holding the record onto the root stack, animated, and settles
// before returning so callers see it laid out.
TripEndingAndPayWayController *TripEndTest::open(const QVariantMap &order)
{
    auto *screen = new TripEndingAndPayWayController();
    screen->orderDataDictionary = order;
    rootStack()->pushViewController(screen, true);
    settle();
    return screen;
}

void TripEndTest::byStateAndPayMode_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("collect");
    QTest::addColumn<bool>("cash");
    QTest::addColumn<bool>("cashEnabled");
    QTest::addColumn<bool>("payInfo");
    QTest::addColumn<QString>("payState");
    QTest::addColumn<QString>("amount");
    QTest::addColumn<bool>("detailsEnabled");
    QTest::addColumn<double>("top");
    QTest::addColumn<double>("bottom");
    QTest::addColumn<bool>("couldComment");
    QTest::addColumn<int>("starsOn");

    // State 2 shows the start-collection button and the cash button with no payment box, an empty
    // pay state and amount, and a cash-button bottom distance of 55 rather than 30.
    QTest::newRow("2") << R"({"id":1,"state":2})" << true << true << true << false << "" << "" << true << 42.0 << 55.0
                       << false << 0;
    // State 3 sums pay and extra_price: 30 + 5 shows as 35.00元, null fares count as 0, and string
    // fares "0.1" + "0.2" must show exactly 0.30.
    QTest::newRow("3: fare 30 + 5") << R"({"id":1,"state":3,"pay":30,"extra_price":5})" << false << true << true << true
                                    << "待支付" << "35.00元" << true << 42.0 << 30.0 << false << 0;
    QTest::newRow("3: null fares read as 0") << R"({"id":1,"state":3,"pay":null,"extra_price":null})" << false << true
                                             << true << true << "待支付" << "0.00元" << true << 42.0 << 30.0 << false << 0;
    QTest::newRow("3: no float drift") << R"({"id":1,"state":3,"pay":"0.1","extra_price":"0.2"})" << false << true << true
                                       << true << "待支付" << "0.30元" << true << 42.0 << 30.0 << false << 0;
    // States 100 and 101 are paid, and online mode hides the cash button. With pay null the amount
    // comes from x_total_fee (42.50). couldComment is true only while ycer_score is 0, and a score
    // of 3 lights three stars. pay_mode may arrive as a number or a string.
    QTest::newRow("100 online, pay null") << R"({"id":1,"state":100,"pay_mode":1,"pay":null,"x_total_fee":42.5,"extra_price":null,"ycer_score":0})"
                                          << false << true << false << true << "已支付" << "42.50元" << true << 42.0
                                          << 30.0 << true << 0;
    QTest::newRow("101 online, rated 3") << R"({"id":1,"state":101,"pay_mode":"1","pay":20,"extra_price":2.5,"ycer_score":3})"
                                         << false << true << false << true << "已支付" << "22.50元" << true << 42.0
                                         << 30.0 << false << 3;
    // A cash-paid order keeps the cash button visible but disabled, shows ¥ as the amount,
    // disables the details button with its cash title, and moves the payment box down to 72.
    QTest::newRow("101 cash") << R"({"id":1,"state":101,"pay_mode":0,"pay":30,"extra_price":0,"ycer_score":0})" << false
                              << false << true << true << "现金支付" << "¥" << false << 72.0 << 30.0 << true << 0;
}

void TripEndTest::byStateAndPayMode()
{
    QFETCH(QString, json);
    QFETCH(bool, collect);
    QFETCH(bool, cash);
    QFETCH(bool, cashEnabled);
    QFETCH(bool, payInfo);
    QFETCH(QString, payState);
    QFETCH(QString, amount);
    QFETCH(bool, detailsEnabled);
    QFETCH(double, top);
    QFETCH(double, bottom);
    QFETCH(bool, couldComment);
    QFETCH(int, starsOn);
    TripEndingAndPayWayController *screen = open(tripRecord(json));
    QCOMPARE(screen->title(), QStringLiteral("行程结束"));
    QCOMPARE(screen->startOnlinePayButton()->isVisible(), collect);
    QCOMPARE(screen->hadCashPayButton()->isVisible(), cash);
    QCOMPARE(screen->hadCashPayButton()->isEnabled(), cashEnabled);
    QCOMPARE(screen->payInfomationView()->isVisible(), payInfo);
    QCOMPARE(screen->feeAttentionView()->isVisible(), payInfo);
    QCOMPARE(screen->payStateLabel()->text(), payState);
    QCOMPARE(plain(screen->moneyLabel()->text()), amount);
    QCOMPARE(screen->seePayDetailButton()->isEnabled(), detailsEnabled);
    // The title is only checked when details are disabled, since it belongs to the cash-paid case.
    if (!detailsEnabled)
        QCOMPARE(screen->seePayDetailButton()->currentTitle(), QStringLiteral("     您已现金收款"));
    QCOMPARE(screen->payInfomationTopDistance(), top);
    QCOMPARE(screen->hadCashPayButtonBottomDistance(), bottom);
    QCOMPARE(screen->couldComment(), couldComment);
    int on = 0;
    // A star counts as lit when its normal-state image has the same cacheKey as the bigStar_on
    // image, so both must come from the same cached image.
    for (Button *star : screen->starArray())
        on += star->imageForState(Button::Normal).cacheKey() == imageNamed("bigStar_on").cacheKey();
    QCOMPARE(on, starsOn);
}

void TripEndTest::paymentAreaFitsTheScreen_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("json");
    // Every screen size is paired with three layouts: unpaid state 3, paid online and paid cash.
    for (const QSize size : {QSize(320, 480), QSize(375, 667), QSize(414, 736)}) {
        const QByteArray name = QByteArray::number(size.width()) + 'x' + QByteArray::number(size.height());
        QTest::newRow(name + " 3") << size << R"({"id":1,"state":3,"pay":30,"extra_price":5})";
        QTest::newRow(name + " 101 online") << size << R"({"id":1,"state":101,"pay_mode":1,"pay":20,"ycer_score":3})";
        QTest::newRow(name + " 101 cash") << size << R"({"id":1,"state":101,"pay_mode":0,"pay":30,"ycer_score":0})";
    }
}

// The fee notice shows whole, and the cash button keeps clear of the payment box and of the
// bottom of the screen.
void TripEndTest::paymentAreaFitsTheScreen()
{
    QFETCH(QSize, size);
    QFETCH(QString, json);
    QVERIFY(showOnScreen(size));
    TripEndingAndPayWayController *screen = open(tripRecord(json));
    auto *notice = screen->feeAttentionView()->findChild<QLabel *>();
    QVERIFY(notice && notice->isVisible());
    QCOMPARE(notice->text(), QStringLiteral("车费以计价器金额为准，乘客可在线支付或现金支付"));
    // The notice must fit on one line: its text's advance in the label's font can't exceed the
    // content width, and the font can't drop below 10 px to manage it.
    const double wide = notice->fontMetrics().horizontalAdvance(notice->text());
    QVERIFY2(wide <= notice->contentsRect().width(), qPrintable(QStringLiteral("%1 in %2").arg(wide).arg(notice->contentsRect().width())));
    QVERIFY(notice->font().pixelSize() >= 10);
    Button *cash = screen->hadCashPayButton();
    // Online-paid rows hide the cash button, so only the notice is checked for them.
    if (!cash->isVisible())
        return;
    // geometry().bottom() is the box's last pixel row, hence the +1 for the first row below it;
    // the button must start at least 12 below that.
    const int gap = cash->y() - (screen->payInfomationView()->geometry().bottom() + 1);
    QVERIFY2(gap >= 12, qPrintable(QString::number(gap)));
    // bottom() < height keeps the button's last row inside the screen.
    QVERIFY2(cash->geometry().bottom() < screen->height(), qPrintable(QString::number(cash->geometry().bottom())));
}

void TripEndTest::cashConfirmation_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<QString>("operation");
    // Cash taken before any fare is entered goes to Order/pay1, and after fare entry to Order/pay.
    QTest::newRow("2: cash without fare entry") << 2 << "Order/pay1";
    QTest::newRow("3: fare entered") << 3 << "Order/pay";
}

void TripEndTest::cashConfirmation()
{
    QFETCH(int, state);
    QFETCH(QString, operation);
    OrderSpec spec;
    spec.paysOnline = false;
    // A zero id means no cash order in that state could be made, and fails the test.
    const qint64 id = orderInState(state, spec);
    QVERIFY(id);
    TripEndingAndPayWayController *screen = open(op().order(id).toVariantMap());
    QVERIFY(UiTest::click(screen->hadCashPayButton()));
    settle();
    QZWarmPromptView *prompt = shownPrompt();
    QVERIFY(prompt);
    QCOMPARE(prompt->theMessageLabel()->text(), QStringLiteral("确认收到乘客付款？"));
    QVERIFY(UiTest::click(prompt->confirmButton()));
    settle();
    auto request = op().lastRequest(operation);
    QVERIFY(request);
    QCOMPARE(request->field("order_id"), QString::number(id));
    // The request must carry a valid signature as well as the order id.
    QCOMPARE(request->signature, SignatureCheck::Valid);
    QCOMPARE(op().order(id).value("state").toInt(), 100);
    // The new state arrives with the refresh the real-time channel posts.
    QCOMPARE(screen->payStateLabel()->text(), state == 3 ? QStringLiteral("待支付") : QString());
    // Posting TripEndingShouldRefresh makes the screen reload the order, after which it reads as
    // cash-paid and can be rated.
    NotificationCenter::defaultCenter().post("TripEndingShouldRefresh");
    settle();
    QCOMPARE(screen->payStateLabel()->text(), QStringLiteral("现金支付"));
    QVERIFY(screen->couldComment());
}

void TripEndTest::payDetails_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QString>("total");
    // With pay null the meter row takes x_total_fee; a null extra_price adds no other-fee row,
    // while the string "5" is shown as 5.00.
    QTest::newRow("online, pay null") << R"({"id":1,"state":100,"pay_mode":1,"pay":null,"x_total_fee":42.5,"extra_price":null})"
                                      << QStringList{"计价器费用=42.50"} << "42.50元";
    QTest::newRow("with other fee") << R"({"id":1,"state":101,"pay_mode":1,"pay":30,"extra_price":"5"})"
                                    << QStringList{"计价器费用=30.00", "其他费用=5.00"} << "35.00元";
}

void TripEndTest::payDetails()
{
    QFETCH(QString, json);
    QFETCH(QStringList, rows);
    QFETCH(QString, total);
    TripEndingAndPayWayController *screen = open(tripRecord(json));
    QVERIFY(UiTest::click(screen->seePayDetailButton()));
    settle();
    auto *details = qobject_cast<PayDetailViewController *>(rootStack()->topViewController());
    QVERIFY(details);
    QCOMPARE(details->title(), QStringLiteral("支付详情"));
    QStringList shown;
    // Each dataArray row is a one-entry map from label to amount, flattened here to
    // "label=amount".
    for (const QVariantMap &row : details->dataArray())
        shown << row.firstKey() + "=" + row.first().toString();
    QCOMPARE(shown, rows);
    QCOMPARE(plain(details->totalFeeLabel()->text()), total);
    // Details must fit without scrolling.
    QVERIFY(!details->tableView()->isScrollEnabled());
    TableViewCell *cell = details->tableView()->cellForRowAtIndexPath(IndexPath(0, 0));
    QVERIFY(cell);
    // The first cell's detail text is the amount after '=' plus " 元", e.g. "42.50 元".
    QCOMPARE(cell->detailTextLabel()->text(), rows.first().section('=', 1) + QStringLiteral(" 元"));
}

void TripEndTest::ratingFromStars()
{
    OrderSpec spec;
    spec.paysOnline = false;
    const qint64 id = orderInState(100, spec);
    TripEndingAndPayWayController *screen = open(op().order(id).toVariantMap());
    // Tapping the third star of an unrated cash-paid order opens the rating pop-up.
    QVERIFY(UiTest::click(screen->starArray().at(2)));
    settle();
    auto *view = window_->findChild<QZEvaluatePassengerView *>();
    QVERIFY(view && view->isPopupShown());
    // Confirmed without touching a star: 4.
    QVERIFY(UiTest::click(view->confirmButton()));
    settle();
    // The score is sent to Order/evalOrderByTcer as the string "4", after which the order can no
    // longer be rated.
    QCOMPARE(op().lastRequest("Order/evalOrderByTcer")->field("ycer_score"), QStringLiteral("4"));
    QVERIFY(!screen->couldComment());
    // Rated: the stars show it and a tap does nothing.
    UiTest::processDeferredDeletes();
    QVERIFY(UiTest::click(screen->starArray().at(0)));
    settle();
    QVERIFY(!window_->findChild<QZEvaluatePassengerView *>());
}

void TripEndTest::reloadRetriesWithGrowingPause()
{
    const qint64 id = orderInState(2);
    QPointer<TripEndingAndPayWayController> screen = open(op().order(id).toVariantMap());
    // Every reload of the order now fails at the transport, so the screen keeps retrying.
    op().setFault("Order/getOrderById", Fault::drop());
    NotificationCenter::defaultCenter().post("TripEndingShouldRefresh");
    QList<double> pauses;
    // Each round runs pending work without advancing time, records the scheduled pause, then jumps
    // the clock by exactly that pause to fire the retry; the pauses double: 1, 2, 4, 8.
    for (int i = 0; i < 4; ++i) {
        settle(0);
        pauses << screen->pendingRetryDelay();
        clock().advance(screen->pendingRetryDelay());
    }
    QCOMPARE(pauses, (QList<double>{1, 2, 4, 8}));
    settle(0);
    // One first request plus four retries makes 5, and the fifth failure has already scheduled a
    // pause of 16.
    QCOMPARE(requestCount("Order/getOrderById"), 5);
    QCOMPARE(screen->pendingRetryDelay(), 16.0);
    // Gone: no more retries.
    screen->clickBackBtn();
    settle(1);
    UiTest::processDeferredDeletes();
    QVERIFY(!screen);
    clock().advance(60);
    settle(0);
    QCOMPARE(requestCount("Order/getOrderById"), 5);
}

void TripEndTest::presentedBackDismisses()
{
    auto *screen = new TripEndingAndPayWayController();
    screen->orderDataDictionary = tripRecord(R"({"id":1,"state":2})");
    // isPresented makes back dismiss the presented navigation controller, leaving no presented
    // controller on the root.
    screen->isPresented = true;
    window_->rootViewController()->presentViewController(new QZBaseNavigationController(screen), true);
    settle();
    screen->clickBackBtn();
    settle(1);
    QVERIFY(!window_->rootViewController()->presentedViewController());
}

void TripEndTest::spokenDestination()
{
    // sound_type 1 shows the destination as text beside its place icon; 0 hides both and plays
    // sound_url in the voice view.
    TripEndingAndPayWayController *typed = open(tripRecord(R"({"id":1,"state":2,"sound_type":1,"end_addr":"国贸"})"));
    QVERIFY(typed->endPlaceImageView()->isVisible());
    QVERIFY(!typed->voiceView()->isVisible());
    QCOMPARE(typed->endPlaceLabel()->text(), QStringLiteral("国贸"));
    TripEndingAndPayWayController *spoken = open(tripRecord(R"({"id":1,"state":2,"sound_type":0,"sound_url":"voice/a/1.amr"})"));
    QVERIFY(!spoken->endPlaceImageView()->isVisible());
    QVERIFY(spoken->voiceView()->isVisible());
    QCOMPARE(spoken->voiceView()->soundURLString(), QStringLiteral("voice/a/1.amr"));
}

EnterMoneyViewController *TripEndTest::openFareEntry(qint64 id)
{
    // Taps start-collection on a fresh trip end and returns the fare entry it pushes, or null if
    // something else ends up on top.
    TripEndingAndPayWayController *screen = open(op().order(id).toVariantMap());
    UiTest::click(screen->startOnlinePayButton());
    settle();
    return qobject_cast<EnterMoneyViewController *>(rootStack()->topViewController());
}

void TripEndTest::fareTyping_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("field");
    QTest::newRow("whole") << "35" << "35";
    QTest::newRow("two decimals") << "35.55" << "35.55";
    // Characters are committed one at a time, so refusals apply per keystroke: in "3.5.5" the
    // second point is dropped, giving "3.55"; in "-1e3x" only the digits survive as "13"; after a
    // lone leading 0 another 0 is refused, so "00.5" ends as "0.5".
    QTest::newRow("a third decimal refused") << "35.555" << "35.55";
    QTest::newRow("second point refused") << "3.5.5" << "3.55";
    QTest::newRow("0 after a lone 0 refused") << "00.5" << "0.5";
    QTest::newRow("letters and signs refused") << "-1e3x" << "13";
    // A leading point is accepted while typing; fareConfirmation checks that confirming refuses
    // it.
    QTest::newRow("leading point kept for the check") << ".5" << ".5";
}

void TripEndTest::fareTyping()
{
    QFETCH(QString, typed);
    QFETCH(QString, field);
    EnterMoneyViewController *entry = openFareEntry(orderInState(2));
    QVERIFY(entry);
    QCOMPARE(entry->title(), QStringLiteral("发起收款"));
    QVERIFY(!entry->confirmButton()->isEnabled());
    // The same keystrokes go to both fields, and each must filter them alike.
    for (TextField *input : {entry->carFareTextField(), entry->otherFareTextField()}) {
        QVERIFY(UiTest::click(input));
        for (const QChar c : typed)
            UiTest::commitText(QString(c));
        QCOMPARE(input->text(), field);
    }
    // Emptying the car fare alone disables confirm again, even with the other fare still filled.
    QVERIFY(entry->confirmButton()->isEnabled());
    entry->carFareTextField()->clear();
    QVERIFY(!entry->confirmButton()->isEnabled());
}

void TripEndTest::fareClearButton_data()
{
    // Logical screen size in points and the device pixel ratio.
    QTest::addColumn<QSize>("points");
    QTest::addColumn<int>("scale");
    QTest::newRow("320x480@2") << QSize(320, 480) << 2;
    QTest::newRow("375x667@2") << QSize(375, 667) << 2;
    QTest::newRow("414x736@3") << QSize(414, 736) << 3;
}

// The fare fields clear with the phone's own button, drawn as every text field draws it, and a tap
// on it takes the fare back (and the confirm button with it).
void TripEndTest::fareClearButton()
{
    QFETCH(QSize, points);
    QFETCH(int, scale);
    QVERIFY(showOnScreen(points, scale));
    EnterMoneyViewController *entry = openFareEntry(orderInState(2));
    QVERIFY(entry);
    // A lone TextField with its clear button on gives the reference icon that every text field
    // should draw.
    TextField shared;
    shared.setClearButtonShown(true);
    // Finds the clear action QLineEdit adds under that object name and renders its icon for a
    // 16x16 request; a field without the action yields a null image.
    const auto clearIcon = [](const QLineEdit *field) {
        auto *action = field->findChild<QAction *>(QStringLiteral("_q_qlineeditclearaction"));
        return action ? action->icon().pixmap(QSize(16, 16), 1.0).toImage() : QImage();
    };
    const QImage wanted = clearIcon(&shared);
    // The reference icon must come out at the screen's scale: 32x32 at @2, 48x48 at @3.
    QCOMPARE(wanted.size(), QSize(16, 16) * scale);
    for (TextField *field : {entry->carFareTextField(), entry->otherFareTextField()}) {
        QVERIFY(UiTest::typeText(field, QStringLiteral("30")));
        QVERIFY(clearIcon(field) == wanted);
    }
    settle();
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("fare_entry_clear_%1").arg(QTest::currentDataTag())).isEmpty());
    // The visible tool button of the field is taken as its clear button; if several are visible,
    // the last one wins.
    QToolButton *clear = nullptr;
    for (QToolButton *button : entry->carFareTextField()->findChildren<QToolButton *>())
        if (button->isVisible())
            clear = button;
    QVERIFY(clear);
    QVERIFY(entry->confirmButton()->isEnabled());
    QVERIFY(UiTest::click(clear));
    QVERIFY(entry->carFareTextField()->text().isEmpty());
    QVERIFY(!entry->confirmButton()->isEnabled());
}

void TripEndTest::clearedFareFieldShowsItsHintWhole_data()
{
    // Reuses the same size and scale rows.
    fareClearButton_data();
}

namespace {
// The columns of a picture of a field where its placeholder's ink shows (light grey), and where its
// cursor stands (a dark line at least a third of the picture high).
struct FieldInk {
    // -1 marks a feature not found in the picture.
    int hintLeft = -1, hintRight = -1, cursorLeft = -1;
};
// Scans column by column: the first column whose dark pixels make up at least a third of the
// height marks the cursor; any other column with a pixel of grey 150..239 widens the hint span
// from its first to its last such column.
FieldInk inkOf(const QImage &picture)
{
    FieldInk ink;
    for (int x = 0; x < picture.width(); ++x) {
        int dark = 0;
        bool light = false;
        for (int y = 0; y < picture.height(); ++y) {
            const int grey = qGray(picture.pixel(x, y));
            dark += grey < 100;
            light = light || (grey >= 150 && grey < 240);
        }
        // dark × 3 ≥ height avoids dividing: in a 30-pixel-high picture 10 dark pixels qualify and
        // 9 don't.
        if (dark * 3 >= picture.height()) {
            if (ink.cursorLeft < 0)
                ink.cursorLeft = x;
        } else if (light) {
            if (ink.hintLeft < 0)
                ink.hintLeft = x;
            ink.hintRight = x;
        }
    }
    return ink;
}
} // namespace

// The fare fields are right-aligned, their cursor at the right end: an empty field being typed in
// (tapped, or emptied with its clear button) shows its placeholder whole, short of the cursor.
void TripEndTest::clearedFareFieldShowsItsHintWhole()
{
    QFETCH(QSize, points);
    QFETCH(int, scale);
    // The cursor stays shown, not blinking on the wall clock, for the pictures below.
    const int flashTime = QGuiApplication::styleHints()->cursorFlashTime();
    QGuiApplication::styleHints()->setCursorFlashTime(0);
    // The scope guard restores the flash time on every exit, including a QVERIFY that fails and
    // returns early.
    const auto restore = qScopeGuard([flashTime] { QGuiApplication::styleHints()->setCursorFlashTime(flashTime); });
    QVERIFY(showOnScreen(points, scale));
    EnterMoneyViewController *entry = openFareEntry(orderInState(2));
    QVERIFY(entry);
    TextField *field = entry->otherFareTextField();
    // The unfocused field is the baseline: hint ink present, no cursor.
    const FieldInk resting = inkOf(field->grab().toImage());
    QVERIFY(resting.hintLeft >= 0 && resting.cursorLeft < 0);
    // Needs the empty field focused; the cursor must be found right of column 0, the hint must end
    // before it, and its width must match the resting one so no part of it is clipped.
    auto checkHint = [&](const char *when) {
        QVERIFY(field->text().isEmpty());
        QVERIFY(field->hasFocus());
        const FieldInk typing = inkOf(field->grab().toImage());
        const QString where = QStringLiteral("%1: hint %2..%3 (resting %4..%5), cursor at %6")
                                  .arg(QLatin1String(when)).arg(typing.hintLeft).arg(typing.hintRight)
                                  .arg(resting.hintLeft).arg(resting.hintRight).arg(typing.cursorLeft);
        QVERIFY2(typing.cursorLeft > 0, qPrintable(where));
        QVERIFY2(typing.hintRight < typing.cursorLeft, qPrintable(where));
        QVERIFY2(typing.hintRight - typing.hintLeft == resting.hintRight - resting.hintLeft, qPrintable(where));
    };
    QVERIFY(UiTest::click(field));
    checkHint("tapped");
    // Typing then clearing checks that the clear-button path shows the same whole hint as a fresh
    // tap.
    QVERIFY(UiTest::typeText(field, QStringLiteral("30")));
    settle();
    QToolButton *clear = nullptr;
    for (QToolButton *button : field->findChildren<QToolButton *>())
        if (button->isVisible())
            clear = button;
    QVERIFY(clear);
    QVERIFY(UiTest::click(clear));
    checkHint("cleared");
    settle();
    QVERIFY(!UiTest::saveScreenshot(window_.get(), QStringLiteral("fare_entry_cleared_%1").arg(QTest::currentDataTag())).isEmpty());
}

void TripEndTest::fareConfirmation_data()
{
    QTest::addColumn<QString>("fare");
    QTest::addColumn<QString>("other");
    QTest::addColumn<QString>("error");
    // checkFares returns an empty string for valid amounts and otherwise the message for the field
    // at fault; a point at either end of either amount is refused.
    QTest::newRow("valid, other blank") << "30" << "" << "";
    QTest::newRow("valid, both") << "30.5" << "5" << "";
    QTest::newRow("fare begins with a point") << ".5" << "" << "计价器金额输入不正确";
    QTest::newRow("fare ends with a point") << "30." << "5" << "计价器金额输入不正确";
    QTest::newRow("other ends with a point") << "30" << "5." << "其他金额输入不正确";
    QTest::newRow("other begins with a point") << "30" << ".5" << "其他金额输入不正确";
}

void TripEndTest::fareConfirmation()
{
    QFETCH(QString, fare);
    QFETCH(QString, other);
    QFETCH(QString, error);
    // checkFares is called directly first, then the same values go through the screen.
    QCOMPARE(EnterMoneyViewController::checkFares(fare, other), error);
    EnterMoneyViewController *entry = openFareEntry(orderInState(2));
    QVERIFY(UiTest::typeText(entry->carFareTextField(), fare));
    // An empty other fare is left untyped.
    if (!other.isEmpty())
        QVERIFY(UiTest::typeText(entry->otherFareTextField(), other));
    QVERIFY(UiTest::click(entry->confirmButton()));
    settle();
    QCOMPARE(entry->carFare(), fare);
    QZWarmPromptView *prompt = shownPrompt();
    // With an error no prompt appears, message() shows the error and no endHaul is sent.
    if (!error.isEmpty()) {
        QVERIFY(!prompt);
        QCOMPARE(message(), error);
        QCOMPARE(requestCount("Order/endHaul"), 0);
        return;
    }
    QVERIFY(prompt);
    QCOMPARE(prompt->theTitleLabel()->text(), QStringLiteral("确认"));
    QCOMPARE(prompt->theMessageLabel()->text(), QStringLiteral("确定发起收款？"));
    QVERIFY(prompt->confirmButton()->isVisible());
    QVERIFY(prompt->cancelButton()->isVisible());
    // Cancelling the confirmation prompt must send nothing.
    QVERIFY(UiTest::click(prompt->cancelButton()));
    settle();
    QCOMPARE(requestCount("Order/endHaul"), 0);
}

void TripEndTest::fareSubmission_data()
{
    QTest::addColumn<int>("fault");  // -1 none
    QTest::addColumn<int>("status"); // of a JSON reply; an error page is always 500
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("message");
    QTest::newRow("accepted") << -1 << 200 << true << "";
    // A rejected JSON reply shows one message whatever its status, while non-JSON, an error page
    // or a dropped connection share the other.
    QTest::newRow("rejected") << int(Fault::ErrorReply) << 200 << false << "服务器繁忙，请稍后再试";
    QTest::newRow("rejected with status 400") << int(Fault::ErrorReply) << 400 << false << "服务器繁忙，请稍后再试";
    QTest::newRow("not JSON") << int(Fault::NonJson) << 200 << false << "提交失败,请重试!";
    QTest::newRow("error page") << int(Fault::Http500) << 200 << false << "提交失败,请重试!";
    QTest::newRow("transport failure") << int(Fault::Drop) << 200 << false << "提交失败,请重试!";
}

void TripEndTest::fareSubmission()
{
    QFETCH(int, fault);
    QFETCH(int, status);
    QFETCH(bool, accepted);
    QFETCH(QString, message);
    const qint64 id = orderInState(2);
    EnterMoneyViewController *entry = openFareEntry(id);
    // The stack holds the first screen, the trip end and the fare entry, so index 1 is the trip
    // end that should be back on top after success.
    auto *tripEnd = qobject_cast<TripEndingAndPayWayController *>(rootStack()->viewControllers().at(1));
    if (fault >= 0) {
        Fault f;
        // The row's integer is cast back to a Fault kind and sent with the row's HTTP status; -1
        // leaves the backend working.
        f.kind = Fault::Kind(fault);
        f.httpStatus = status;
        op().setFault("Order/endHaul", f);
    }
    QStringList posted;
    QObject observer;
    // An empty name subscribes to every notification; only those whose names contain "Refresh" are
    // kept, in the order posted.
    NotificationCenter::defaultCenter().addObserver(&observer, QString(), nullptr,
                                                    [&](const Notification &n) {
                                                        if (n.name.contains("Refresh"))
                                                            posted << n.name;
                                                    });
    QVERIFY(UiTest::typeText(entry->carFareTextField(), "30"));
    QVERIFY(UiTest::click(entry->confirmButton()));
    settle();
    QVERIFY(UiTest::click(shownPrompt()->confirmButton()));
    settle();
    auto request = op().lastRequest("Order/endHaul");
    QVERIFY(request);
    QCOMPARE(request->field("pay"), QStringLiteral("30"));
    // The untouched other fare is sent as "0".
    QCOMPARE(request->field("extra_price"), QStringLiteral("0"));
    QCOMPARE(request->signature, SignatureCheck::Valid);
    if (accepted) {
        // On success the current-order refresh is posted before the trip-end one; after settle(1)
        // the fare entry has popped back to the trip end, now unpaid at 30.00 with cash offered.
        QCOMPARE(posted, (QStringList{"ShouldRefreshCurrentOrder", "TripEndingShouldRefresh"}));
        settle(1);
        QCOMPARE(rootStack()->topViewController(), tripEnd);
        QCOMPARE(tripEnd->payStateLabel()->text(), QStringLiteral("待支付"));
        QCOMPARE(plain(tripEnd->moneyLabel()->text()), QStringLiteral("30.00元"));
        QVERIFY(tripEnd->hadCashPayButton()->isVisible());
        QVERIFY(!tripEnd->startOnlinePayButton()->isVisible());
        return;
    }
    // On failure the trip end isn't refreshed and the fare entry stays on top, showing the row's
    // message.
    QVERIFY(!posted.contains("TripEndingShouldRefresh"));
    QCOMPARE(this->message(), message);
    QCOMPARE(rootStack()->topViewController(), entry);
}

void TripEndTest::screenshots()
{
    OrderSpec spec;
    spec.startAddr = QStringLiteral("朝阳区建国路88号SOHO现代城");
    spec.endAddr = QStringLiteral("首都机场3号航站楼");
    const qint64 id = orderInState(2, spec);
    TripEndingAndPayWayController *screen = open(op().order(id).toVariantMap());
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "trip_end_state_2").isEmpty());
    UiTest::click(screen->startOnlinePayButton());
    settle();
    auto *entry = qobject_cast<EnterMoneyViewController *>(rootStack()->topViewController());
    QVERIFY(UiTest::typeText(entry->carFareTextField(), "42.5"));
    settle();
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "fare_entry").isEmpty());

    // The trip end of an order in that state, in place of the screens above the list.
    auto tripEndIn = [&](int state) {
        auto *tripEnd = new TripEndingAndPayWayController();
        tripEnd->orderDataDictionary = op().order(orderInState(state, spec)).toVariantMap();
        // Only the first screen and the new trip end stay, dropping the fare entry and any earlier
        // trip end.
        rootStack()->setViewControllers({rootStack()->viewControllers().first(), tripEnd});
        settle();
        return tripEnd;
    };
    tripEndIn(3);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "trip_end_state_3").isEmpty());

    // tripEndIn reads spec each time it is called, so this makes the next order a cash one.
    spec.paysOnline = false;
    TripEndingAndPayWayController *finished = tripEndIn(100);
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "trip_end_cash_paid").isEmpty());
    UiTest::click(finished->starArray().at(0));
    settle();
    QVERIFY(!UiTest::saveScreenshot(window_.get(), "rating").isEmpty());
}

QTEST_MAIN(TripEndTest)
#include "tst_tripend.moc"
