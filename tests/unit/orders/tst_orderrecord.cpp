/*
 * Checks how OrderRecord reads server replies, using data-driven Qt Test cases. Each *_data slot
 * builds rows of raw JSON bytes and expected values. The matching slot parses the JSON with
 * fromReply or listFromReply and compares accessor results column by column with QTEST. The rows
 * fix how lenient reading is: missing keys, JSON nulls and the texts "<null>" and "(null)" read as
 * empty or zero, and numbers may arrive as strings. Ids stay exact beyond double precision, money
 * becomes integer fen, coordinates arrive multiplied by a million, and replies of the wrong shape
 * are reported through the ok out-parameter.
 */
#include "OrderRecord.h"

#include <QJsonDocument>
#include <QTest>


class OrderRecordTest : public QObject {
    Q_OBJECT
private slots:
    void reading_data();
    void reading();
    void idsStayExact_data();
    void idsStayExact();
    void money_data();
    void money();
    void yuanTexts_data();
    void yuanTexts();
    void destination_data();
    void destination();
    void replies();
    void useTime_data();
    void useTime();
};

void OrderRecordTest::reading_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("cardType"); // with the order card's default 1
    QTest::addColumn<QString>("startAddr");
    QTest::addColumn<bool>("cancelled");
    QTest::addColumn<bool>("mayRate");

    QTest::newRow("missing keys") << QByteArray("{}") << 0 << 1 << QString() << false << false;
    QTest::newRow("nulls") << QByteArray(R"j({"state":null,"order_type":null,"start_addr":null})j") << 0 << 1
                           << QString() << false << false;
    // The literal texts "<null>" and "(null)" are expected to count as absent. So state reads 0,
    // the card type falls back to 1 and the start address comes back empty.
    QTest::newRow("null texts") << QByteArray(R"j({"state":"<null>","order_type":"(null)","start_addr":"<null>"})j")
                                << 0 << 1 << QString() << false << false;
    QTest::newRow("numbers as texts") << QByteArray(R"j({"state":"2","order_type":"2","start_addr":"国贸"})j") << 2 << 2
                                      << QStringLiteral("国贸") << false << false;
    // Both 96 and 99 count as cancelled, whether sent as a number or as a string. No other state
    // in these rows does.
    QTest::newRow("cancelled 96") << QByteArray(R"j({"state":96})j") << 96 << 1 << QString() << true << false;
    QTest::newRow("cancelled 99") << QByteArray(R"j({"state":"99"})j") << 99 << 1 << QString() << true << false;
    // States 100 and 101 let the driver rate the passenger only while ycer_score is 0 or null. A
    // score of "4" means the passenger is already rated, and state 3 never qualifies.
    QTest::newRow("100 unrated") << QByteArray(R"j({"state":100,"ycer_score":0})j") << 100 << 1 << QString() << false
                                 << true;
    QTest::newRow("101 null rating") << QByteArray(R"j({"state":101,"ycer_score":null})j") << 101 << 1 << QString()
                                     << false << true;
    QTest::newRow("101 rated") << QByteArray(R"j({"state":101,"ycer_score":"4"})j") << 101 << 1 << QString() << false
                               << false;
    QTest::newRow("3 is not rateable") << QByteArray(R"j({"state":3})j") << 3 << 1 << QString() << false << false;
}

void OrderRecordTest::reading()
{
    QFETCH(QByteArray, json);
    const OrderRecord order = OrderRecord::fromReply(json);
    QTEST(order.state(), "state");
    // The argument is the fallback type used when order_type is missing or null. Every row except
    // "numbers as texts" expects that fallback, 1, back.
    QTEST(order.orderType(OrderRecord::Immediate), "cardType");
    QTEST(order.text(QStringLiteral("start_addr")), "startAddr");
    QTEST(order.isCancelled(), "cancelled");
    QTEST(order.driverMayRatePassenger(), "mayRate");
}

void OrderRecordTest::idsStayExact_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("id");
    QTest::addColumn<QString>("idText");

    // 2^53 + 1 cannot be held by a double.
    QTest::newRow("big number") << QByteArray(R"j({"id":9007199254740993})j") << Q_INT64_C(9007199254740993)
                                << QStringLiteral("9007199254740993");
    // The largest qint64, sent as a string, must come back without overflow or rounding.
    QTest::newRow("big text") << QByteArray(R"j({"id":"9223372036854775807"})j") << Q_INT64_C(9223372036854775807)
                              << QStringLiteral("9223372036854775807");
    // Action replies carry order_id instead of id, and the id is expected to fall back to it.
    QTest::newRow("action reply") << QByteArray(R"j({"error":0,"order_id":1234})j") << Q_INT64_C(1234)
                                  << QStringLiteral("1234");
    // When both keys are present, id is preferred over order_id.
    QTest::newRow("id wins") << QByteArray(R"j({"id":"7","order_id":8})j") << Q_INT64_C(7) << QStringLiteral("7");
    // A null id gives 0 and an empty idText, not "0".
    QTest::newRow("none") << QByteArray(R"j({"id":null})j") << Q_INT64_C(0) << QString();
}

void OrderRecordTest::idsStayExact()
{
    QFETCH(QByteArray, json);
    const OrderRecord order = OrderRecord::fromReply(json);
    QTEST(order.id(), "id");
    QTEST(order.idText(), "idText");
}

void OrderRecordTest::money_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("oneDecimal");

    QTest::newRow("number 0") << QByteArray(R"j({"money":0})j") << Q_INT64_C(0) << QStringLiteral("0.0");
    QTest::newRow("text 0") << QByteArray(R"j({"money":"0"})j") << Q_INT64_C(0) << QStringLiteral("0.0");
    QTest::newRow("null") << QByteArray(R"j({"money":null})j") << Q_INT64_C(0) << QStringLiteral("0.0");
    QTest::newRow("missing") << QByteArray("{}") << Q_INT64_C(0) << QStringLiteral("0.0");
    // Money arrives in yuan and is kept as integer fen: 5 becomes 500, and 12.5 becomes 1250.
    QTest::newRow("5") << QByteArray(R"j({"money":5})j") << Q_INT64_C(500) << QStringLiteral("5.0");
    QTest::newRow("12.5 number") << QByteArray(R"j({"money":12.5})j") << Q_INT64_C(1250) << QStringLiteral("12.5");
    // 0.1 + 0.2 style binary noise must not lose a fen.
    QTest::newRow("0.29") << QByteArray(R"j({"money":0.29})j") << Q_INT64_C(29) << QStringLiteral("0.3");
    // yuanText rounds the fen amount to the given decimals. 1999 fen is 19.99 yuan, shown with one
    // decimal as "20.0".
    QTest::newRow("text 19.99") << QByteArray(R"j({"money":"19.99"})j") << Q_INT64_C(1999) << QStringLiteral("20.0");
    // The row expects 101 fen. Multiplying the nearest double by 100 and rounding would give 100,
    // because 1.005 is stored as slightly less. With one decimal, 101 fen shows as "1.0".
    QTest::newRow("third decimal rounds") << QByteArray(R"j({"money":"1.005"})j") << Q_INT64_C(101)
                                          << QStringLiteral("1.0");
    // The sign is kept through both the fen value and the text.
    QTest::newRow("negative") << QByteArray(R"j({"money":"-3.5"})j") << Q_INT64_C(-350) << QStringLiteral("-3.5");
    // Text that is not a number reads as 0 fen.
    QTest::newRow("garbage") << QByteArray(R"j({"money":"abc"})j") << Q_INT64_C(0) << QStringLiteral("0.0");
    // Leading blanks are skipped and reading stops at the first character that is not part of the
    // number, so " 8.8元" gives 880 fen.
    QTest::newRow("leading number") << QByteArray(R"j({"money":" 8.8元"})j") << Q_INT64_C(880) << QStringLiteral("8.8");
}

void OrderRecordTest::money()
{
    QFETCH(QByteArray, json);
    // fen() reads the named key, and the static yuanText turns fen back into yuan text. Each row
    // therefore checks both directions.
    const qint64 fen = OrderRecord::fromReply(json).fen(QStringLiteral("money"));
    QTEST(fen, "fen");
    QTEST(OrderRecord::yuanText(fen, 1), "oneDecimal");
}

void OrderRecordTest::yuanTexts_data()
{
    QTest::addColumn<qint64>("fen");
    QTest::addColumn<QString>("twoDecimals");
    QTest::newRow("0") << Q_INT64_C(0) << QStringLiteral("0.00");
    // Amounts under ten fen are zero-padded: 5 becomes "0.05".
    QTest::newRow("5 fen") << Q_INT64_C(5) << QStringLiteral("0.05");
    QTest::newRow("123456") << Q_INT64_C(123456) << QStringLiteral("1234.56");
    // One negative fen keeps its sign even though the whole-yuan part is zero.
    QTest::newRow("-1") << Q_INT64_C(-1) << QStringLiteral("-0.01");
}

void OrderRecordTest::yuanTexts()
{
    QFETCH(qint64, fen);
    QTEST(OrderRecord::yuanText(fen, 2), "twoDecimals");
}

void OrderRecordTest::destination_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<bool>("hasDestination");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<double>("longitude");

    // Coordinates are integers scaled by a million, sent as a number or a string. 39908000 becomes
    // 39.908 degrees.
    QTest::newRow("both") << QByteArray(R"j({"end_lat":39908000,"end_lng":"116397000"})j") << true << 39.908
                          << 116.397;
    // A destination needs both coordinates to be non-zero. A zero on either side makes
    // hasDestination false, while the other coordinate is still returned.
    QTest::newRow("lat 0") << QByteArray(R"j({"end_lat":0,"end_lng":116397000})j") << false << 0.0 << 116.397;
    QTest::newRow("lng text 0") << QByteArray(R"j({"end_lat":39908000,"end_lng":"0"})j") << false << 39.908 << 0.0;
    QTest::newRow("null") << QByteArray(R"j({"end_lat":null,"end_lng":null})j") << false << 0.0 << 0.0;
    // A raw value below 1 is expected to read as exactly 0, so this row has no destination.
    QTest::newRow("below 1") << QByteArray(R"j({"end_lat":"0.5","end_lng":116397000})j") << false << 0.0 << 116.397;
}

void OrderRecordTest::destination()
{
    QFETCH(QByteArray, json);
    QFETCH(double, latitude);
    QFETCH(double, longitude);
    const OrderRecord order = OrderRecord::fromReply(json);
    QTEST(order.hasDestination(), "hasDestination");
    // QCOMPARE on doubles is fuzzy, so 39908000 divided by a million need not equal 39.908 bit for
    // bit.
    QCOMPARE(order.destination().latitude(), latitude);
    QCOMPARE(order.destination().longitude(), longitude);
}

void OrderRecordTest::replies()
{
    bool ok = true;
    // ok starts true so that the change to false can be seen. A non-JSON body gives a null record.
    QVERIFY(OrderRecord::fromReply("<html>502</html>", &ok).isNull());
    QVERIFY(!ok);
    // A JSON array is not accepted as a single record.
    QVERIFY(OrderRecord::fromReply("[]", &ok).isNull());
    QVERIFY(!ok);

    // Only object elements are kept. The number, the string and the null are dropped, which leaves
    // two records, and the second one's string id "2" reads as 2.
    const QList<OrderRecord> orders = OrderRecord::listFromReply(R"j([{"id":1},7,"x",null,{"id":"2"}])j", &ok);
    QVERIFY(ok);
    QCOMPARE(orders.size(), 2);
    QCOMPARE(orders.at(1).id(), 2);

    // An object where a list is expected gives an empty list and sets ok to false.
    QVERIFY(OrderRecord::listFromReply(R"j({"error":1})j", &ok).isEmpty());
    QVERIFY(!ok);

    // The pickup point uses the same million-scaled integers, under start_lat and start_lng.
    const OrderRecord pickup = OrderRecord::fromReply(R"j({"start_lat":39915000,"start_lng":116404000})j");
    QCOMPARE(pickup.pickup().latitude(), 39.915);
    QCOMPARE(pickup.pickup().longitude(), 116.404);
}

void OrderRecordTest::useTime_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("shown");
    // A full date-time is shortened to month-day and hours:minutes. A text that is already short
    // comes back unchanged, and null gives an empty string.
    QTest::newRow("full") << QByteArray(R"j({"use_time":"2026-12-14 09:30:00"})j") << QStringLiteral("12-14 09:30");
    QTest::newRow("short") << QByteArray(R"j({"use_time":"09:30"})j") << QStringLiteral("09:30");
    QTest::newRow("null") << QByteArray(R"j({"use_time":null})j") << QString();
}

void OrderRecordTest::useTime()
{
    QFETCH(QByteArray, json);
    QTEST(OrderRecord::fromReply(json).useTimeShort(), "shown");
}

// Only parsing is tested, so a core application without widgets is enough.
QTEST_GUILESS_MAIN(OrderRecordTest)
#include "tst_orderrecord.moc"
