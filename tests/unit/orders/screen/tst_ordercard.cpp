/*
 * Tests the order card view by feeding it order records parsed from JSON text and reading back its
 * labels, stamp image, buttons, layout constraint values and delegate reports. Each test builds a
 * fresh card and calls showOrderDetailWithDatasource, sometimes twice in a row, to show that
 * values the card does not recognise leave what it showed before. CardDelegate stores the two
 * kinds of delegate report so a test can compare them after clicks. Data-driven tests pair a _data
 * slot that fills the rows with a body that fetches the columns by name.
 */
#include "Button.h"
#include "Clock.h"
#include "QZHighlightButton.h"
#include "QZOrderStatusView.h"
#include "UiTest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QTextDocument>
#include <QtTest>

namespace {
// Records what the card reports.
class CardDelegate : public QObject, public QZOrderStatusViewDelegate {
public:
    // Type argument of each handle-button report, in the order of the taps.
    QList<int> types;
    // Counts reports from the other overload, the one without a type, which the call button sends.
    int calls = 0;
    void orderStatusView(QZOrderStatusView *, Button *, int type) override { types << type; }
    void orderStatusView(QZOrderStatusView *, Button *) override { ++calls; }
};

// Text that is not a JSON object gives an empty object and so an empty map, the same record the
// "{}" rows use.
QVariantMap record(const QString &json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object().toVariantMap();
}
} // namespace

// The order card decides everything it shows from the order record alone.
class OrderCardTest : public QObject {
    Q_OBJECT
private slots:
    void byState_data();
    void byState();
    void orderType_data();
    void orderType();
    void dispatchFee_data();
    void dispatchFee();
    void stateOutsideTheTableKeepsText();
    void useTime();
    void buttonsReport();
    void priceText();
};

void OrderCardTest::byState_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("stamp");
    QTest::addColumn<QString>("button");  // empty: hidden
    QTest::addColumn<int>("type");
    QTest::addColumn<bool>("distance");
    // Expected height of the start place's background: 132 when the distance line shows, 95 when
    // it is hidden.
    QTest::addColumn<double>("startBox");

    QTest::newRow("0 waiting") << R"({"state":0})" << "待接单" << "" << "接单" << 0 << true << 132.0;
    // A missing or null state reads as 0, and state "2" as text reads like the number 2.
    QTest::newRow("state missing") << R"({})" << "待接单" << "" << "接单" << 0 << true << 132.0;
    QTest::newRow("state null") << R"({"state":null})" << "待接单" << "" << "接单" << 0 << true << 132.0;
    QTest::newRow("1 taken") << R"({"state":1})" << "已接单" << "" << "接到乘客" << 3 << false << 95.0;
    QTest::newRow("2 as text") << R"({"state":"2"})" << "已上车" << "" << "行程结束" << 4 << false << 95.0;
    QTest::newRow("3 awaiting payment") << R"({"state":3})" << "待支付" << "" << "完成订单" << 1 << false << 95.0;
    // At state 100 the button and the type depend on ycer_score: 0 shows the rating button with
    // type 2, while a score such as 4 hides the button and the type falls to 1.
    QTest::newRow("100 not rated") << R"({"state":100,"ycer_score":0})" << "待评价" << "order_complete" << "评价乘客" << 2
                                   << false << 95.0;
    QTest::newRow("100 rated 4") << R"({"state":100,"ycer_score":4})" << "待评价" << "order_complete" << "" << 1 << false
                                 << 95.0;
    // At state 101 the status is tcer_score followed by a star, so a missing tcer_score shows "0
    // ★"; a null ycer_score counts as not yet rated.
    QTest::newRow("101 rated by passenger") << R"({"state":101,"tcer_score":5,"ycer_score":null})" << "5 ★"
                                            << "order_complete" << "评价乘客" << 2 << false << 95.0;
    QTest::newRow("101 without tcer_score") << R"({"state":101,"ycer_score":3})" << "0 ★" << "order_complete" << "" << 1
                                            << false << 95.0;
    // States 97 and 99 both show the cancel stamp, hide the button and give type 1.
    QTest::newRow("97 cancelled") << R"({"state":97})" << "已取消" << "order_cancel" << "" << 1 << false << 95.0;
    QTest::newRow("99 cancelled by passenger") << R"({"state":"99"})" << "已取消" << "order_cancel" << "" << 1 << false << 95.0;
}

void OrderCardTest::byState()
{
    QFETCH(QString, json);
    QFETCH(QString, status);
    QFETCH(QString, stamp);
    QFETCH(QString, button);
    QFETCH(int, type);
    QFETCH(bool, distance);
    QFETCH(double, startBox);
    QZOrderStatusView card;
    card.resize(375, 217);
    card.showOrderDetailWithDatasource(record(json));
    QCOMPARE(card.orderStatusLabel()->text(), status);
    QCOMPARE(card.stampImageName(), stamp);
    // The stamp image is visible exactly when the row names a stamp.
    QCOMPARE(card.isCompletedImageView()->isVisibleTo(&card), !stamp.isEmpty());
    QCOMPARE(card.handleButton()->isVisibleTo(&card), !button.isEmpty());
    // The title is only checked when the row expects the button to be visible.
    if (!button.isEmpty())
        QCOMPARE(card.handleButton()->titleForState(Button::Normal), button);
    // The static actionTypeForOrder works from the record alone and gives the same number the card
    // reports when its button is tapped.
    QCOMPARE(QZOrderStatusView::actionTypeForOrder(record(json)), type);
    QCOMPARE(card.distanceLabel()->isVisibleTo(&card), distance);
    QCOMPARE(card.startPlaceBackgroundViewConstraingHeight(), startBox);
    // The gap to the distance line is 0 when the line shows and -37 otherwise. For example, row "1
    // taken" has distance false, which gives -37.0 and a start box of 95.
    QCOMPARE(card.startPlaceViewToDistanceLabelConstraint(), distance ? 0.0 : -37.0);
    const bool cancelled = stamp == QLatin1String("order_cancel");
    // Grey 100,100,100 marks the cancelled rows only; every other row must use some other colour.
    QCOMPARE(card.orderStatusLabel()->palette().color(QPalette::WindowText) == QColor(100, 100, 100), cancelled);
    // The call button keeps its look in every state.
    QVERIFY(card.callButton()->isVisibleTo(&card));
}

void OrderCardTest::orderType_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("icon");
    QTest::newRow("1") << R"({"order_type":1})" << "即时订单" << "order_go_rightaway";
    // A record without order_type reads as type 1.
    QTest::newRow("missing reads as 1") << R"({})" << "即时订单" << "order_go_rightaway";
    QTest::newRow("2 as text") << R"({"order_type":"2"})" << "预约订单" << "order_go_appointment";
}

void OrderCardTest::orderType()
{
    QFETCH(QString, json);
    QFETCH(QString, text);
    QFETCH(QString, icon);
    QZOrderStatusView card;
    card.showOrderDetailWithDatasource(record(json));
    QCOMPARE(card.orderTypeLabel()->text(), text);
    QCOMPARE(card.orderTypeImageName(), icon);
    QVERIFY(UiTest::imageFits(card.orderTypeImageView()));
    QVERIFY(card.orderTypeLabelConstraintWidth() > 0);

    // An unknown type leaves what the card showed.
    card.showOrderDetailWithDatasource(record(R"({"order_type":7})"));
    QCOMPARE(card.orderTypeLabel()->text(), text);
    QCOMPARE(card.orderTypeImageName(), icon);
}

void OrderCardTest::dispatchFee_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<bool>("shown");
    QTest::addColumn<QString>("price");
    // Number 0, text "0", null and missing all hide the tip. The text "0.00" further down still
    // shows it.
    QTest::newRow("number 0") << R"({"money":0})" << false << "";
    QTest::newRow("text 0") << R"({"money":"0"})" << false << "";
    QTest::newRow("null") << R"({"money":null})" << false << "";
    QTest::newRow("missing") << R"({})" << false << "";
    // The price always prints with one decimal: 5 gives "5.0".
    QTest::newRow("5") << R"({"money":5})" << true << "5.0";
    QTest::newRow("12 as text") << R"({"money":"12"})" << true << "12.0";
    QTest::newRow("0.00 still shows") << R"({"money":"0.00"})" << true << "0.0";
    QTest::newRow("8.5") << R"({"money":8.5})" << true << "8.5";
    // Printed from the number: an exact tie goes to the even digit.
    QTest::newRow("12.25") << R"({"money":12.25})" << true << "12.2";
    // The text is read as a number first. The double nearest 12.35 lies just under it, so one
    // decimal gives 12.3, not 12.4.
    QTest::newRow("12.35 as text") << R"({"money":"12.35"})" << true << "12.3";
}

void OrderCardTest::dispatchFee()
{
    QFETCH(QString, json);
    QFETCH(bool, shown);
    QFETCH(QString, price);
    QZOrderStatusView card;
    card.showOrderDetailWithDatasource(record(json));
    QCOMPARE(card.tipView()->isVisibleTo(&card), shown);
    QCOMPARE(QZOrderStatusView::hasDispatchFee(record(json)), shown);
    if (!shown)
        return;
    // The label holds rich text; QTextDocument drops the markup so that only the plain words are
    // compared.
    QTextDocument doc;
    doc.setHtml(card.tipLabel()->text());
    QCOMPARE(doc.toPlainText(), QStringLiteral("调度费%1元").arg(price));
    // The price is red and larger than the words around it.
    QVERIFY(card.tipLabel()->text().contains(QStringLiteral("font-size:15px\">%1<").arg(price)));
    QVERIFY(card.tipLabel()->text().contains(QStringLiteral("font-size:11px\">调度费<")));
}

void OrderCardTest::stateOutsideTheTableKeepsText()
{
    QZOrderStatusView card;
    card.showOrderDetailWithDatasource(record(R"({"state":2})"));
    // State 5 is outside the table: the status keeps the text from state 2, but the stamp and the
    // handle button are hidden.
    card.showOrderDetailWithDatasource(record(R"({"state":5})"));
    QCOMPARE(card.orderStatusLabel()->text(), QStringLiteral("已上车"));
    QVERIFY(card.isCompletedImageView()->isHidden());
    QVERIFY(card.handleButton()->isHidden());
}

void OrderCardTest::useTime()
{
    // The manual clock supplies "now" for a record without use_time. The label drops the seconds.
    ScopedManualClock clock(QDateTime(QDate(2026, 3, 9), QTime(7, 45, 30)).toSecsSinceEpoch());
    QZOrderStatusView card;
    // A full use_time is cut down to month-day and hour:minute.
    card.showOrderDetailWithDatasource(record(R"({"use_time":"2026-12-24 18:30:00"})"));
    QCOMPARE(card.useTaxiTimeLabel()->text(), QStringLiteral("用车时间 12-24 18:30"));
    card.showOrderDetailWithDatasource(record(R"({})"));
    QCOMPARE(card.useTaxiTimeLabel()->text(), QStringLiteral("用车时间 03-09 07:45"));
    // Too short for the month-to-minute part: shown as it came.
    card.showOrderDetailWithDatasource(record(R"({"use_time":"18:30"})"));
    QCOMPARE(card.useTaxiTimeLabel()->text(), QStringLiteral("用车时间 18:30"));
}

void OrderCardTest::buttonsReport()
{
    QZOrderStatusView card;
    CardDelegate delegate;
    card.setDelegate(&delegate);
    card.showOrderDetailWithDatasource(record(R"({"state":1})"));
    // A tap at state 1 reports type 3.
    card.handleButton()->click();
    // The type is worked out from the record at the moment of the tap.
    card.showOrderDetailWithDatasource(record(R"({"state":2})"));
    card.handleButton()->click();
    // The call button goes to the overload without a type, so it adds nothing to types.
    card.callButton()->click();
    QCOMPARE(delegate.types, (QList<int>{3, 4}));
    QCOMPARE(delegate.calls, 1);
}

void OrderCardTest::priceText()
{
    // Arguments: the price, its colour and size, then the whole text with its colour and size.
    const QString html = QZOrderStatusView::setPrice("35.00", Qt::blue, 23, "35.00元", Qt::black, 15);
    QTextDocument doc;
    doc.setHtml(html);
    QCOMPARE(doc.toPlainText(), QStringLiteral("35.00元"));
    // The text starts with the price, so the span for the text before the price comes first and is
    // empty. Colours print as #rrggbb.
    QVERIFY(html.startsWith(QStringLiteral("<span style=\"color:#000000; font-size:15px\"></span>")));
    QVERIFY(html.contains(QStringLiteral("color:#0000ff; font-size:23px\">35.00<")));
    // A price missing from the text leaves the whole text in the default look.
    doc.setHtml(QZOrderStatusView::setPrice("9", Qt::blue, 23, "免费", Qt::black, 15));
    QCOMPARE(doc.toPlainText(), QStringLiteral("免费"));
}

// QTEST_MAIN builds the application and runs each private slot in turn. The .moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(OrderCardTest)
#include "tst_ordercard.moc"
