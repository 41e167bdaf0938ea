// The operator's reading of what the app puts on the wire: form and multipart bodies, signatures,
// and the location server's datagrams.
#include "LocationWire.h"
#include "SignatureRules.h"
#include "WireForm.h"

#include <QCryptographicHash>
#include <QTest>

using namespace OuxunOperator;

// QTest runs each private slot as one test; a slot ending in _data fills a table of rows, and its
// namesake runs once per row, reading the columns back with QFETCH.
class OperatorWireTest : public QObject {
    Q_OBJECT
private slots:
    void formValuesComeBackAsTyped_data();
    void formValuesComeBackAsTyped();
    void formBodyKeepsEveryPairInOrder();
    void multipartBodyOfTheApp();
    void multipartLineBreaks_data();
    void multipartLineBreaks();
    void multipartOfManyTinyParts();
    void multipartBodyErrors_data();
    void multipartBodyErrors();
    void signatureDigest();
    void signatureCheck_data();
    void signatureCheck();
    void reportDatagram();
    void reportOfWrongSizeOrHeaderIsNoReport();
    void acknowledgementAndMessageLayout();
};

// Each row pairs the wire text of the "reason" value with the string it must decode to. "%2526"
// shows the two layers: percent decoding gives "%26", and the app's own escape then turns that
// into "&". "50%25" shows that a lone "%" left after the first layer stays as it is. "%2B" gives
// "+", not a blank.
void OperatorWireTest::formValuesComeBackAsTyped_data()
{
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QString>("value");
    // The wire forms the app produces for these values (percent escape plus its own "&" and "=" escapes).
    QTest::newRow("blank") << QByteArray("a%20b") << QStringLiteral("a b");
    QTest::newRow("plus") << QByteArray("a%2Bb") << QStringLiteral("a+b");
    QTest::newRow("slash and question mark") << QByteArray("1%2F2%3F") << QStringLiteral("1/2?");
    QTest::newRow("ampersand") << QByteArray("a%2526b") << QStringLiteral("a&b");
    QTest::newRow("equals") << QByteArray("x%253Dy") << QStringLiteral("x=y");
    QTest::newRow("both escapes") << QByteArray("%2526%253D") << QStringLiteral("&=");
    QTest::newRow("percent") << QByteArray("50%25") << QStringLiteral("50%");
    QTest::newRow("chinese") << QByteArray("%E4%BD%A0") << QStringLiteral("你");
    // The row expects a null QString, and QCOMPARE treats null and empty QString as equal, so
    // either result passes.
    QTest::newRow("empty") << QByteArray("") << QString();
}

void OperatorWireTest::formValuesComeBackAsTyped()
{
    QFETCH(QByteArray, wire);
    QFETCH(QString, value);
    // An empty content type takes the form-encoded path. The "mobile" pair ahead of the tested one
    // checks that splitting on "&" still finds both fields, whatever escapes "reason" holds.
    const DecodedForm form = WireForm::decode(QByteArray(), "mobile=13800000000&reason=" + wire);
    QVERIFY(form.ok);
    QCOMPARE(form.value(QStringLiteral("reason")), value);
    QCOMPARE(form.value(QStringLiteral("mobile")), QStringLiteral("13800000000"));
}

void OperatorWireTest::formBodyKeepsEveryPairInOrder()
{
    // "&&" makes an empty pair, which is skipped rather than stored, so three fields remain in
    // body order. "c=" keeps its name with an empty value, so has() finds it.
    const DecodedForm form = WireForm::decodeForm("b=2&a=1&&c=");
    QCOMPARE(form.fields.size(), 3);
    QCOMPARE(form.fields.at(0).first, QStringLiteral("b"));
    QCOMPARE(form.fields.at(2).first, QStringLiteral("c"));
    QVERIFY(form.has(QStringLiteral("c")));
    QVERIFY(!form.has(QStringLiteral("d")));
}

void OperatorWireTest::multipartBodyOfTheApp()
{
    // The length is given so that all 35 bytes, high bytes included, are taken as they are. The
    // embedded "\r\n--KJBOUNDAR" is one letter short of the boundary and must stay inside the
    // file's data.
    const QByteArray file("\xff\xd8\xff\xe0 jpeg\r\n--KJBOUNDAR not a boundary\r\n", 35);
    QByteArray body;
    body += "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"id\"\r\n\r\n10001\r\n";
    body += "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"type\"\r\n\r\n二\r\n";
    body += "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"file\";filename=\"wxpayCode.jpg\"\r\n"
            "Content-Type:application/octet-stream\r\n\r\n";
    body += file;
    // The CRLF ahead of the closing delimiter belongs to the delimiter, so the compared file data
    // ends before it.
    body += "\r\n--KJBOUNDARY--\r\n";
    // The boundary parameter comes after a charset parameter, so boundaryOf has to look past the
    // first parameter.
    const QByteArray contentType("multipart/form-data;charset=utf-8;boundary=KJBOUNDARY");
    QCOMPARE(WireForm::boundaryOf(contentType), QByteArray("KJBOUNDARY"));
    const DecodedForm form = WireForm::decode(contentType, body);
    QVERIFY2(form.ok, qPrintable(form.error));
    QCOMPARE(form.value(QStringLiteral("id")), QStringLiteral("10001"));
    QCOMPARE(form.value(QStringLiteral("type")), QStringLiteral("二"));
    QCOMPARE(form.files.size(), 1);
    QCOMPARE(form.files.first().fieldName, QStringLiteral("file"));
    QCOMPARE(form.files.first().fileName, QStringLiteral("wxpayCode.jpg"));
    QCOMPARE(form.files.first().data, file);
}

void OperatorWireTest::multipartLineBreaks_data()
{
    // Every body uses the boundary "B" and one part named "a". The expected value is what lies
    // between the empty line that ends the headers and the line break before the next delimiter.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("value");
    QTest::newRow("CRLF") << QByteArray("--B\r\nContent-Disposition:form-data;name=\"a\"\r\n\r\nv\r\n--B--\r\n") << "v";
    QTest::newRow("bare LF") << QByteArray("--B\nContent-Disposition:form-data;name=\"a\"\n\nv\n--B--\n") << "v";
    // Once the headers have ended with CRLF, bare LF pairs and even a CRLF empty line inside the
    // content are data, not a second end of headers.
    QTest::newRow("empty line in the content after CRLF headers")
        << QByteArray("--B\r\nContent-Disposition:form-data;name=\"a\"\r\n\r\nline\n\nnext\r\n\r\nend\r\n--B--") << "line\n\nnext\r\n\r\nend";
    // Here the headers end with a bare LF, and a later CRLF empty line is still content. This row
    // and the next end with "--B--" and no line break after it.
    QTest::newRow("bare empty line before a CRLF one in the content")
        << QByteArray("--B\nContent-Disposition:form-data;name=\"a\"\n\nx\r\n\r\ny\n--B--") << "x\r\n\r\ny";
    // The content has zero bytes: the CRLF after the empty line is the delimiter's, which leaves
    // "".
    QTest::newRow("empty content") << QByteArray("--B\r\nContent-Disposition:form-data;name=\"a\"\r\n\r\n\r\n--B--") << "";
}

void OperatorWireTest::multipartLineBreaks()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, value);
    // decodeMultipart takes the boundary directly, without the content-type parsing that decode
    // does first.
    const DecodedForm form = WireForm::decodeMultipart(body, "B");
    QVERIFY2(form.ok, qPrintable(form.error));
    QCOMPARE(form.fields.size(), 1);
    QCOMPARE(form.value(QStringLiteral("a")), value);
}

void OperatorWireTest::multipartOfManyTinyParts()
{
    // Parts of a few bytes each, every one read, in order.
    QByteArray body;
    // Part i holds i % 7. Part 12345 holds "4" (12345 = 7·1763 + 4), and the last part, 19999,
    // holds "0" (19999 = 7·2857).
    for (int i = 0; i < 20000; ++i)
        body += "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"f" + QByteArray::number(i) + "\"\r\n\r\n"
            + QByteArray::number(i % 7) + "\r\n";
    body += "--KJBOUNDARY--\r\n";
    const DecodedForm form = WireForm::decode("multipart/form-data;charset=utf-8;boundary=KJBOUNDARY", body);
    QVERIFY2(form.ok, qPrintable(form.error));
    QCOMPARE(form.fields.size(), 20000);
    // Index 12345 must be the field named f12345, so parts come out in body order with none
    // dropped or merged.
    QCOMPARE(form.fields.at(12345), qMakePair(QStringLiteral("f12345"), QString::number(12345 % 7)));
    QCOMPARE(form.fields.last(), qMakePair(QStringLiteral("f19999"), QString::number(19999 % 7)));
}

void OperatorWireTest::multipartBodyErrors_data()
{
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    // Each row must fail with a non-empty error: no boundary parameter, no delimiter line in the
    // body, a body cut off inside a part, headers with no empty line after them, and a part whose
    // Content-Disposition has no name.
    QTest::newRow("no boundary parameter") << QByteArray("multipart/form-data") << QByteArray("--X\r\n");
    QTest::newRow("no boundary line") << QByteArray("multipart/form-data;boundary=KJBOUNDARY") << QByteArray("id=1");
    QTest::newRow("cut inside a part") << QByteArray("multipart/form-data;boundary=KJBOUNDARY")
                                       << QByteArray("--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"id\"\r\n\r\n10");
    QTest::newRow("no empty line") << QByteArray("multipart/form-data;boundary=KJBOUNDARY")
                                   << QByteArray("--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"id\"");
    QTest::newRow("part without name") << QByteArray("multipart/form-data;boundary=KJBOUNDARY")
                                       << QByteArray("--KJBOUNDARY\r\nContent-Disposition:form-data\r\n\r\n1\r\n--KJBOUNDARY--");
}

void OperatorWireTest::multipartBodyErrors()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    const DecodedForm form = WireForm::decode(contentType, body);
    QVERIFY(!form.ok);
    QVERIFY(!form.error.isEmpty());
}

void OperatorWireTest::signatureDigest()
{
    const QByteArray salt("0123456789abcdef");
    // The expected digest is the lowercase hex MD5 of the signed values, the timestamp and the
    // salt joined with no separator: "13800000000" + "10" + "1480000000000" + salt.
    const QString expected = QString::fromLatin1(
        QCryptographicHash::hash("13800000000101480000000000" + salt, QCryptographicHash::Md5).toHex());
    QCOMPARE(SignatureRules::digest({QStringLiteral("13800000000"), QStringLiteral("10")}, QStringLiteral("1480000000000"), salt),
             expected);
}

void OperatorWireTest::signatureCheck_data()
{
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QStringList>("signedValues");
    QTest::addColumn<qint64>("nowMs");
    QTest::addColumn<int>("check");
    // now equals the timestamp that signatureCheck signs, so nowMs minus now is the request's age.
    // +300000 ms is exactly the 300-second window and is still Valid, +301000 is one second past
    // it, and −400000 puts the stamp 400 s in the future, which is also Stale.
    const qint64 now = 1480000100000;
    // Signed values in the operation's order, from the request's own parameters.
    QTest::newRow("take, valid") << QStringLiteral("Order/takeOrder4")
                                 << QByteArray("order_id=7&tcer_id=10001&bd=1&assign=0&take_lat=1&take_lng=2")
                                 << QStringList{"7", "10001", "1"} << now << int(SignatureCheck::Valid);
    // The values are the same but swapped. The digest depends on their order, so it no longer
    // matches what check builds from the operation's own parameter order.
    QTest::newRow("take, values in another order") << QStringLiteral("Order/takeOrder4")
                                                   << QByteArray("order_id=7&tcer_id=10001&bd=1")
                                                   << QStringList{"10001", "7", "1"} << now << int(SignatureCheck::Mismatch);
    // The valid row signs only order_id, tcer_id and bd, so changing assign leaves the signature
    // Valid.
    QTest::newRow("an unsigned parameter changes nothing") << QStringLiteral("Order/takeOrder4")
                                                           << QByteArray("order_id=7&tcer_id=10001&bd=1&assign=99")
                                                           << QStringList{"7", "10001", "1"} << now << int(SignatureCheck::Valid);
    // The empty pop_code and card still hold their places in the concatenation and add nothing to
    // it. name and car_num are signed in their percent-decoded form ("张", "京B1").
    QTest::newRow("registration signs the empty texts too")
        << QStringLiteral("Tc/fullReg1")
        << QByteArray("mobile=13800000000&device_type=10&device_id=D&vcode=1234&pop_code=&name=%E5%BC%A0&tc_name=BJ1"
                      "&driving_licence=110&card=&car_num=%E4%BA%ACB1&pwd=x&city_id=131")
        << QStringList{"13800000000", "10", "D", "1234", "", "张", "BJ1", "110", "", "京B1"} << now
        << int(SignatureCheck::Valid);
    QTest::newRow("five minutes off is inside the window") << QStringLiteral("Order/getOrderById") << QByteArray("order_id=7")
                                                           << QStringList{"7"} << now + 300000 << int(SignatureCheck::Valid);
    QTest::newRow("stale") << QStringLiteral("Order/getOrderById") << QByteArray("order_id=7") << QStringList{"7"}
                           << now + 301000 << int(SignatureCheck::Stale);
    QTest::newRow("from the future") << QStringLiteral("Order/getOrderById") << QByteArray("order_id=7")
                                     << QStringList{"7"} << now - 400000 << int(SignatureCheck::Stale);
}

void OperatorWireTest::signatureCheck()
{
    QFETCH(QString, operation);
    QFETCH(QByteArray, body);
    QFETCH(QStringList, signedValues);
    QFETCH(qint64, nowMs);
    QFETCH(int, check);
    const QByteArray salt("0123456789abcdef");
    const QString timestamp = QStringLiteral("1480000100000");
    // The sign comes from the row's list, not from the body, so a row is Valid only if the
    // operation picks the same values in the same order.
    const QString sign = SignatureRules::digest(signedValues, timestamp, salt);
    const DecodedForm form = WireForm::decodeForm(body + "&timestamp=" + timestamp.toLatin1() + "&sign=" + sign.toLatin1());
    const Operation *entry = Operations::find(Operation::Api, operation);
    QVERIFY(entry);
    // 300 is the allowed skew in seconds, which matches the 300000 ms boundary in the rows.
    QCOMPARE(int(SignatureRules::check(*entry, form, salt, nowMs, 300).check), check);

    // Without "sign" or "timestamp" it is never valid, and another salt never matches.
    QCOMPARE(SignatureRules::check(*entry, WireForm::decodeForm(body), salt, nowMs, 300).check, SignatureCheck::Missing);
    // Stale rows also give Mismatch under another salt, so a wrong digest takes precedence over
    // staleness.
    QCOMPARE(SignatureRules::check(*entry, form, "fedcba9876543210", nowMs, 300).check, SignatureCheck::Mismatch);
}

void OperatorWireTest::reportDatagram()
{
    // Driver 12345, city 131, duty 2, 116.397128 E, 39.916528 N.
    const QByteArray bytes = QByteArray::fromHex("0009000A000000000000303900830002000006F01448026113F0");
    // A report datagram has a fixed size of 26 bytes.
    QCOMPARE(bytes.size(), 26);
    const auto report = LocationWire::parseReport(bytes);
    QVERIFY(report);
    QCOMPARE(report->driverId, quint64(12345));
    QCOMPARE(report->city, quint16(131));
    QCOMPARE(report->duty, quint16(2));
    // Coordinates are whole millionths of a degree: 116.397128 E is stored as 116397128.
    QCOMPARE(report->longitude, quint32(116397128));
    QCOMPARE(report->latitude, quint32(39916528));
    // report() must rebuild the datagram byte for byte, so parsing and building agree on every
    // field's offset and byte order.
    QCOMPARE(LocationWire::report(*report), bytes);
}

void OperatorWireTest::reportOfWrongSizeOrHeaderIsNoReport()
{
    // The built datagram is valid, so each rejection below comes from the single change made to
    // it.
    QByteArray bytes = LocationWire::report({12345, 131, 1, 1, 1});
    // One byte short and one byte long are both refused, so the size must be exactly 26.
    QVERIFY(!LocationWire::parseReport(bytes.left(25)));
    QVERIFY(!LocationWire::parseReport(bytes + '\0'));
    // Changing the second header byte alone is enough for the datagram to be refused.
    bytes[1] = 8;
    QVERIFY(!LocationWire::parseReport(bytes));
}

void OperatorWireTest::acknowledgementAndMessageLayout()
{
    const QByteArray ackBytes = QByteArray::fromHex("00020000000000003039000000000000004D");
    const auto ack = LocationWire::parseAck(ackBytes);
    QVERIFY(ack);
    QCOMPARE(ack->driverId, quint64(12345));
    QCOMPARE(ack->messageId, quint64(77));
    // This string differs from ackBytes only in its second byte, and parseAck refuses it.
    QVERIFY(!LocationWire::parseAck(QByteArray::fromHex("00030000000000003039000000000000004D")));

    // An id with its top bit set shows that all 64 bits are written, most significant byte first.
    const QByteArray message = LocationWire::message(0x8000000000000001ULL, "{\"msg_type\":4}");
    // The layout is 14 header bytes followed by the 14-byte JSON payload. Bytes 2 to 9 hold the id
    // and bytes 10 to 13 hold the payload length (0x0e = 14), both big-endian, and the payload
    // starts at byte 14. The first two bytes are not checked.
    QCOMPARE(message.size(), 14 + 14);
    QCOMPARE(message.mid(2, 8).toHex(), QByteArray("8000000000000001"));
    QCOMPARE(message.mid(10, 4).toHex(), QByteArray("0000000e"));
    QCOMPARE(message.mid(14), QByteArray("{\"msg_type\":4}"));
}

// The wire code needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(OperatorWireTest)
#include "tst_operator_wire.moc"
