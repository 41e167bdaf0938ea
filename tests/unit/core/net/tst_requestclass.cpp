/*
 * Checks how RequestClass builds form and multipart bodies and how its requests end, against a
 * loopback HTTP server, a hand-rolled TCP server or a closed port. Each request reports through
 * one of two callbacks, and the helpers below point both at one Outcome that counts the calls and
 * keeps what arrived. The shared StatusOverlay is checked for the loading display that a request
 * may raise and must take down. ScopedManualClock lets the timeout test move time by hand.
 */
#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "RequestClass.h"
#include "StatusOverlay.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

namespace {
// A path on the loopback server; only the request line checked in formRequestReachesServerAsSent
// depends on it.
const QString kPath = QStringLiteral("/taxi/index.php/Mobile/Tc/login");

// One request's result. The callbacks hold it by reference, so it must outlive the request.
struct Outcome {
    int successes = 0;
    int failures = 0;
    QByteArray body;
    HttpResponse response;
    RequestError error;
};

// The lambda captures the Outcome by reference and bumps its success count on every call. A count
// of 1 is what proves a single call.
RequestClass::Success recordSuccess(Outcome &o)
{
    return [&o](const QByteArray &body, const HttpResponse &r) {
        ++o.successes;
        o.body = body;
        o.response = r;
    };
}
// The response given to the failure callback is dropped; only the error is kept, so tests can
// check whether it timed out.
RequestClass::Failure recordFailure(Outcome &o)
{
    return [&o](const RequestError &e, const HttpResponse &) {
        ++o.failures;
        o.error = e;
    };
}
} // namespace

class RequestClassTest : public QObject {
    Q_OBJECT
private slots:
    void wireEscapes_data();
    void wireEscapes();
    void bodyJoinsPairsWithoutTrailingAmpersand();
    void multipartBodyLayout();
    void formRequestReachesServerAsSent();
    void noParametersNoBody();
    void errorPageReachesSuccessBlock();
    void refusedConnectionReachesFailureBlock();
    void replyBrokenOffReachesFailureBlock();
    void loadingOverlayTitles();
    void requestThatNeverCompletesTimesOut();
};

void RequestClassTest::wireEscapes_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("wire");
    // Each row sends one pair named v, so the expected wire text is always "v=" followed by the
    // escaped value.
    QTest::newRow("blank") << "a b" << QByteArray("v=a%20b");
    QTest::newRow("plus") << "a+b" << QByteArray("v=a%2Bb");
    QTest::newRow("slash and question") << "1/2?" << QByteArray("v=1%2F2%3F");
    // Here and for "=" the escape is applied twice: & becomes %26, then its % becomes %25, giving
    // %2526.
    QTest::newRow("ampersand") << "a&b" << QByteArray("v=a%2526b");
    QTest::newRow("equals") << "x=y" << QByteArray("v=x%253Dy");
    QTest::newRow("percent") << "50%" << QByteArray("v=50%25");
    QTest::newRow("chinese") << "你" << QByteArray("v=%E4%BD%A0");
    // These characters pass through unescaped, unlike the slash, question mark and hash in the
    // rows around it.
    QTest::newRow("kept punctuation") << "a-b_c.d~!*'(),:;@$" << QByteArray("v=a-b_c.d~!*'(),:;@$");
    QTest::newRow("hash") << "#1" << QByteArray("v=%231");
}

void RequestClassTest::wireEscapes()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, wire);
    QCOMPARE(RequestClass::formBody({{"v", value}}), wire);
}

void RequestClassTest::bodyJoinsPairsWithoutTrailingAmpersand()
{
    QCOMPARE(RequestClass::formBody({{"mobile", "13800000000"}}), QByteArray("mobile=13800000000"));
    QCOMPARE(RequestClass::formBody({{"a", "1"}, {"b", "2"}}), QByteArray("a=1&b=2"));
    // With no pairs the body is empty rather than a stray "=" or "&".
    QVERIFY(RequestClass::formBody({}).isEmpty());
}

void RequestClassTest::multipartBodyLayout()
{
    // The length of 8 is passed so the NUL byte stays in the array; the file part must carry
    // binary data as it is.
    const QByteArray fileBytes("\x89PNG\r\n\x00\x01", 8);
    const QByteArray body = RequestClass::setBodyDataWithParams({{"tcer_id", "12"}},
                                                                {KJUploadFile("wx_qr", "wx.png", fileBytes)});
    // Each part opens with the boundary line. The headers end with an empty line, the part ends
    // with CRLF, and the body closes with the boundary plus "--".
    const QByteArray expected = QByteArray("--KJBOUNDARY\r\n"
                                           "Content-Disposition:form-data;name=\"tcer_id\"\r\n\r\n"
                                           "12\r\n"
                                           "--KJBOUNDARY\r\n"
                                           "Content-Disposition:form-data;name=\"wx_qr\";filename=\"wx.png\"\r\n"
                                           "Content-Type:application/octet-stream\r\n\r\n")
        + fileBytes + "\r\n--KJBOUNDARY--\r\n";
    QCOMPARE(body, expected);
    QCOMPARE(RequestClass::multipartContentType(), QByteArray("multipart/form-data;charset=utf-8;boundary=KJBOUNDARY"));

    // Two files: the second boundary line starts on a line of its own.
    const QByteArray two = RequestClass::setBodyDataWithParams(
        {}, {KJUploadFile("a", "a.bin", "AAA"), KJUploadFile("b", "b.bin", "BBB")});
    QVERIFY(two.contains("AAA\r\n--KJBOUNDARY\r\n"));
    QVERIFY(two.endsWith("BBB\r\n--KJBOUNDARY--\r\n"));
}

void RequestClassTest::formRequestReachesServerAsSent()
{
    LoopbackHttpServer server;
    Outcome o;
    RequestClass::RequestWithURL(server.url(kPath), {{"mobile", "13800000000"}, {"pwd", "a&b=c"}}, recordSuccess(o),
                                 recordFailure(o), false);
    QTRY_COMPARE(o.successes, 1);
    QCOMPARE(o.failures, 0);
    QCOMPARE(o.body, QByteArray(R"({"error":0})"));
    QCOMPARE(o.response.statusCode, 200);
    // The request body is the one formBody gives for the same pairs, so the double escaping of &
    // and = reaches the server.
    QCOMPARE(server.requests.value(0).body, QByteArray("mobile=13800000000&pwd=a%2526b%253Dc"));
    QVERIFY(server.requests.value(0).head.startsWith("POST /taxi/index.php/Mobile/Tc/login HTTP/1.1"));
    // Header names are compared lowercased here, but the multipart check below expects the exact
    // spelling.
    QVERIFY(server.requests.value(0).head.toLower().contains("content-type: application/x-www-form-urlencoded"));

    Outcome m;
    // The overload that takes files sends a multipart body with the fixed boundary instead of a
    // url-encoded one.
    RequestClass::RequestWithURL(server.url(kPath), {{"tcer_id", "1"}}, {KJUploadFile("f", "f.png", "x")},
                                 recordSuccess(m), recordFailure(m), false);
    QTRY_COMPARE(m.successes, 1);
    QVERIFY(server.requests.value(1).head.contains("Content-Type: multipart/form-data;charset=utf-8;boundary=KJBOUNDARY"));
    QVERIFY(server.requests.value(1).body.startsWith("--KJBOUNDARY\r\n"));
}

void RequestClassTest::noParametersNoBody()
{
    LoopbackHttpServer server;
    Outcome o;
    RequestClass::RequestWithURL(server.url(kPath), {}, recordSuccess(o), recordFailure(o), false);
    QTRY_COMPARE(o.successes, 1);
    // A request with no pairs still succeeds, and the server receives no body.
    QVERIFY(server.requests.value(0).body.isEmpty());
}

void RequestClassTest::errorPageReachesSuccessBlock()
{
    LoopbackHttpServer server;
    // An HTTP error status still counts as a reply: the success callback gets the status code and
    // the error page.
    server.status = 500;
    server.reply = "<html>500</html>";
    Outcome o;
    RequestClass::RequestWithURL(server.url(kPath), {{"a", "1"}}, recordSuccess(o), recordFailure(o), false);
    QTRY_COMPARE(o.successes, 1);
    QCOMPARE(o.response.statusCode, 500);
    QCOMPARE(o.body, QByteArray("<html>500</html>"));
}

void RequestClassTest::refusedConnectionReachesFailureBlock()
{
    quint16 freePort = 0;
    {
        // Binding to port 0 lets the system choose a free port. The probe closes at the end of the
        // block, so nothing listens there and the connection is refused.
        QTcpServer probe;
        probe.listen(QHostAddress::LocalHost, 0);
        freePort = probe.serverPort();
    }
    Outcome o;
    RequestClass::RequestWithURL(QUrl(QString("http://127.0.0.1:%1/x").arg(freePort)), {{"a", "1"}},
                                 recordSuccess(o), recordFailure(o), true);
    QTRY_COMPARE(o.failures, 1);
    QCOMPARE(o.successes, 0);
    // A refused connection fails without counting as a timeout. The overlay that the last argument
    // asked for is down again afterwards.
    QVERIFY(!o.error.timedOut);
    QVERIFY(!StatusOverlay::shared().isShowing());
}

void RequestClassTest::replyBrokenOffReachesFailureBlock()
{
    // The status line and a part of the promised body, then the connection closes.
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    connect(&server, &QTcpServer::newConnection, this, [&server] {
        QTcpSocket *s = server.nextPendingConnection();
        connect(s, &QTcpSocket::readyRead, s, [s] {
            // The request is read and thrown away before the partial reply is written.
            s->readAll();
            // Content-Length promises 64 bytes, but only a few follow before the disconnect. The
            // short body must end in the failure callback, not in success.
            s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 64\r\n\r\n{\"error\":");
            s->flush();
            s->disconnectFromHost();
        });
        connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
    });
    Outcome o;
    RequestClass::RequestWithURL(QUrl(QString("http://127.0.0.1:%1/x").arg(server.serverPort())), {{"a", "1"}},
                                 recordSuccess(o), recordFailure(o), false);
    QTRY_COMPARE(o.failures, 1);
    QCOMPARE(o.successes, 0);
    QVERIFY(!o.error.timedOut);
}

void RequestClassTest::loadingOverlayTitles()
{
    auto server = std::make_unique<LoopbackHttpServer>();
    // With answers off the server never replies, so each request stays open until the server is
    // destroyed.
    server->answers = false;
    auto &overlay = StatusOverlay::shared();
    static Outcome o; // these requests end after the test, when the server goes
    RequestClass::RequestWithURL(server->url(kPath), {{"a", "1"}}, recordSuccess(o), recordFailure(o), true);
    // With no title given, the overlay uses the default loading text and blocks input.
    QCOMPARE(overlay.mode(), StatusOverlay::Mode::Loading);
    QCOMPARE(overlay.text(), QString("正在加载..."));
    QVERIFY(overlay.blocksInput());
    overlay.dismiss();
    RequestClass::RequestWithURL(server->url(kPath), {{"a", "1"}}, recordSuccess(o), recordFailure(o), true,
                                 "正在提交，请稍候...");
    QCOMPARE(overlay.text(), QString("正在提交，请稍候..."));
    overlay.dismiss();
    // The last argument but one turns the overlay off; a title given with it shows nothing.
    RequestClass::RequestWithURL(server->url(kPath), {{"a", "1"}}, recordSuccess(o), recordFailure(o), false, "正在查询");
    QVERIFY(!overlay.isShowing());
    server.reset(); // the server goes away: every request ends, none stays pending
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    // All three requests end in failure when the server goes, one failure each.
    QCOMPARE(o.failures, 3);
}

void RequestClassTest::requestThatNeverCompletesTimesOut()
{
    ScopedManualClock clock;
    LoopbackHttpServer server;
    server.answers = false;
    Outcome o;
    RequestClass::RequestWithURL(server.url(kPath), {{"a", "1"}}, recordSuccess(o), recordFailure(o), true);
    QTRY_COMPARE(server.requests.size(), 1); // the request is out and nobody answers
    // 59.9 seconds on the manual clock is just under the limit; qWait lets queued events run, and
    // still no failure may be reported.
    clock->advance(59.9);
    QTest::qWait(20);
    QCOMPARE(o.failures, 0);
    QVERIFY(StatusOverlay::shared().isShowing());
    // The extra 0.2 seconds takes the clock to 60.1 seconds and past the limit. The request fails
    // as timed out, and the overlay comes down.
    clock->advance(0.2);
    QTRY_COMPARE(o.failures, 1);
    QCOMPARE(o.successes, 0);
    QVERIFY(o.error.timedOut);
    QVERIFY(!StatusOverlay::shared().isShowing());
}

QTEST_MAIN(RequestClassTest)
#include "tst_requestclass.moc"
