// ouxun-operator on loopback: its HTTP, UDP and push sides driven the way the app drives them.
#include "AccountService.h"
#include "ControlInterface.h"
#include "DemoMode.h"
#include "LimitedTcpServer.h"
#include "Messenger.h"
#include "OrderBook.h"
#include "OperatorServer.h"
#include "Operations.h"
#include "OperatorTestClient.h"

#include <QBuffer>
#include <QFile>
#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <chrono>
#include <tuple>

using namespace OuxunOperator;

namespace {

// A second driver's mobile number, next to kMobile. Tests use it for a driver seeded without a
// password, or for a second login that must not collide with the first one's account.
const QString kOther = QStringLiteral("13800000001");

// QJsonDocument::object() returns an empty object when the document holds an array or nothing
// parsed. A reply that is not an object therefore reads as missing every key, rather than failing
// here.
QJsonObject object(const QJsonDocument &document) { return document.object(); }
// toInt(-1) gives -1 when "error" is missing or not a number. A reply without the field never
// passes for the 0 that means success.
int errorOf(const QJsonDocument &document) { return document.object().value(QStringLiteral("error")).toInt(-1); }

// The body limit of the server in the limit tests.
constexpr qint64 kBodyLimit = 64 * 1024;

// A request to the business API as it goes on the wire.
QByteArray head(const QByteArray &headers)
{
    // The request line, Host and Content-Type come first. Every line of `headers` must end in CR
    // LF, and the CR LF appended here closes the head, so whatever the caller adds next is read as
    // the body.
    return "POST /taxi/index.php/Mobile/Yc/sendMsg HTTP/1.1\r\nHost: 127.0.0.1\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\n" + headers + "\r\n";
}
// The same as an HTTP/1.0 request.
QByteArray http10(const QByteArray &headers)
{
    // " HTTP/1.1\r\n" occurs only at the end of the request line that head() writes, so only the
    // protocol version changes. Host, Content-Type and `headers` stay as they are.
    return head(headers).replace(" HTTP/1.1\r\n", " HTTP/1.0\r\n");
}
// A whole request whose body is exactly `bodyBytes` long: the seven bytes of "mobile=" followed by
// bodyBytes - 7 digit ones. For example, withLength(20) carries "mobile=" and thirteen ones, and
// withLength(kBodyLimit + 1) declares and sends 65537 bytes, one over the limit.
QByteArray withLength(qint64 bodyBytes)
{
    return head("Content-Length: " + QByteArray::number(bodyBytes) + "\r\n") + "mobile=" + QByteArray(bodyBytes - 7, '1');
}
// With `decorated`, the chunk sizes carry extensions and the body a trailer.
QByteArray chunked(qint64 bodyBytes, bool decorated = false)
{
    // The body is sent in chunks instead of with a declared length, so the server learns the size
    // only as it reads.
    QByteArray wire = head("Transfer-Encoding: chunked\r\n");
    // The body has the same shape as in withLength(): "mobile=" padded with ones to `bodyBytes` in
    // all.
    QByteArray body = "mobile=" + QByteArray(bodyBytes - 7, '1');
    // The body is cut into chunks of 16384 bytes, and mid() makes the last one shorter. For
    // kBodyLimit + 1 = 65537 bytes that gives four full chunks and one chunk of a single byte.
    for (qsizetype at = 0; at < body.size(); at += 16 * 1024) {
        const QByteArray chunk = body.mid(at, 16 * 1024);
        // Chunk sizes go out in hexadecimal, so a full chunk's size line reads "4000". With
        // `decorated`, ";note=x" follows each size as a chunk extension.
        wire += QByteArray::number(chunk.size(), 16) + (decorated ? ";note=x\r\n" : "\r\n") + chunk + "\r\n";
    }
    // The zero-size chunk ends the body. With `decorated`, one trailer field comes before the
    // blank line that closes the message.
    return wire + (decorated ? "0\r\nX-Trailer: 1\r\n\r\n" : "0\r\n\r\n");
}

// One answer cut out of raw bytes: its status code and exactly Content-Length bytes of its body.
struct RawAnswer {
    int status = 0;
    QByteArray body;
};

// The answers read from a raw connection, in order; stops at the first answer without a
// Content-Length or once `count` answers are complete.
QList<RawAnswer> rawAnswers(const QByteArray &received, int count)
{
    // Answers are read one after another from the start of `received`. Tests poll this repeatedly
    // while bytes keep arriving, so a partial answer must not be counted yet.
    QList<RawAnswer> answers;
    qsizetype at = 0;
    while (answers.size() < count) {
        // The head of the next answer ends at the first blank line after `at`. With no complete
        // head yet, parsing stops.
        const qsizetype end = received.indexOf("\r\n\r\n", at);
        if (end < 0)
            break;
        const QByteArray answerHead = received.mid(at, end - at);
        // The status line is "HTTP/1.1 200 OK", so the second space-separated word is the code.
        const QList<QByteArray> statusLine = answerHead.left(answerHead.indexOf("\r\n")).split(' ');
        qint64 length = -1;
        // Headers are split on LF alone, which leaves a CR on each line for trimmed() to drop. The
        // name match ignores case. mid(15) skips the fifteen characters of "content-length:".
        for (const QByteArray &line : answerHead.split('\n')) {
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        }
        // An answer stops the parse if it has no status code, no Content-Length, or a body not yet
        // fully received. The result then holds only the answers that are complete.
        if (statusLine.size() < 2 || length < 0 || end + 4 + length > received.size())
            break;
        answers.append({statusLine.at(1).toInt(), received.mid(end + 4, length)});
        // The next answer starts right after this one's body: the head, the four bytes of the
        // blank line, then `length` bytes.
        at = end + 4 + length;
    }
    return answers;
}

// Their status codes.
QList<int> statuses(const QByteArray &received, int count)
{
    // Only the codes of the first `count` whole answers are returned. Callers pass one more than
    // they expect when an extra answer would be a failure.
    QList<int> codes;
    for (const RawAnswer &answer : rawAnswers(received, count))
        codes.append(answer.status);
    return codes;
}

// A raw connection to one of the operator's HTTP servers, gathering what it answers.
struct RawConnection {
    // The socket is connected asynchronously by the constructor. Callers wait for
    // waitForConnected() before writing.
    QTcpSocket socket;
    // Everything the server sent, appended in arrival order. rawAnswers() and statuses() parse
    // this, so it must never be cleared between answers.
    QByteArray received;

    explicit RawConnection(quint16 port)
    {
        // The socket is the context object of this connection, so the lambda cannot outlive the
        // socket it reads. Reading everything on each readyRead keeps `received` current while the
        // test waits in QTRY loops.
        QObject::connect(&socket, &QTcpSocket::readyRead, &socket, [this] { received += socket.readAll(); });
        socket.connectToHost(QHostAddress::LocalHost, port);
    }
    // It turns false when the server closes its end. Tests use this to see that the operator
    // dropped a connection by itself.
    bool open() const { return socket.state() == QAbstractSocket::ConnectedState; }
};

// An 8x8 red image encoded as PNG in memory. It serves as an upload whose exact bytes are compared
// after a round trip through the server.
QByteArray pngBytes()
{
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// QTest calls init() before and cleanup() after every test function, and for data-driven tests
// around every row. Each case therefore starts with a freshly started server and a client signed
// with its salt.
class OperatorServerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void operationsAnswerByTheTable_data();
    void operationsAnswerByTheTable();
    void locationServerAnswersOnlyItsOperations();
    void readmeListsTheTable();
    void logKeepsTheDecodedFieldsAndFiles();
    void reportUpdatesTheDriver();
    void reportOfAnUnknownDriverChangesNothing();
    void unacknowledgedDatagramIsSentAgainUpToTheLimit();
    void acknowledgedDatagramIsNotSentAgain();
    void pushReachesARegisteredDevice();
    void pushWaitsForTheDeviceAndIsRedeliveredUntilAcknowledged();
    void passwordAndTokenLogin();
    void loginOnAnotherDeviceTellsTheOldOne();
    void resendGoesToTheLoginItWasMeantFor_data();
    void resendGoesToTheLoginItWasMeantFor();
    void smsLoginAndRegistration();
    void loginPasswordSetChangedAndReset();
    void profileUpdateRenewsTheToken();
    void storedFieldsAreBounded_data();
    void storedFieldsAreBounded();
    void certification_data();
    void certification();
    void companiesInEveryPlateCity_data();
    void companiesInEveryPlateCity();
    void orderLifeWithOnlinePayment();
    void cashPaymentRatingAndCancellations();
    void newOrderGoesToOnDutyDriversNearby();
    void lists();
    void historyHoldsEndedOrders_data();
    void historyHoldsEndedOrders();
    void faultsOnAnOperation_data();
    void faultsOnAnOperation();
    void slowAnswer();
    void mediaAndPages();
    void offlineMarkStopsDatagramsAndPushes();
    void controlInterface();
    void controlPlacesAnOrderWhereAsked_data();
    void controlPlacesAnOrderWhereAsked();
    void halfAnEmojiIsStoredAsReplacement_data();
    void halfAnEmojiIsStoredAsReplacement();
    void measuringTimesAreOnTheMachinesMonotonicClock();
    void controlShowsNoSecret_data();
    void controlShowsNoSecret();
    void controlSetsAFixedReply();
    void logsKeepTheNewestEntries();
    void bodiesAboveTheLimitAreRefused_data();
    void bodiesAboveTheLimitAreRefused();
    void stalledRequestsAndIdleConnectionsAreClosed_data();
    void stalledRequestsAndIdleConnectionsAreClosed();
    void crowdOfConnectionsLeavesRoomForARequest_data();
    void crowdOfConnectionsLeavesRoomForARequest();
    void requestsNotYetReadKeepTheirConnections();
    void unreadAnswersHoldBackTheNextRequests();
    void requestLogStaysWithinItsBytes();
    void requestOfManyFieldsIsListedWhileOthersAreServed();
    void demoMakesOrdersOnceTheDriverReports();

private:
    void startServer(int resendIntervalMs);
    qint64 loggedInDriver(const QString &mobile, const QString &device, QString *token = nullptr);
    // A driver seeded and reporting from `socket` until the operator has it online; 0 if it never is.
    qint64 onlineDriver(DriverSocket &socket);

    // The server under test. It is destroyed after client_, which was built from its API host.
    std::unique_ptr<OperatorServer> server_;
    std::unique_ptr<OperatorTestClient> client_;
    // How far the operator's clock runs ahead of the machine's (a test moves it on, within the
    // signatures' window, to send another SMS code to a number).
    qint64 clockAheadMs_ = 0;
};

// Resends are 150 ms apart, so the retry tests run to their limit in well under a second.
// resendGoesToTheLoginItWasMeantFor restarts the server with a one-second interval instead.
void OperatorServerTest::init() { startServer(150); }

qint64 OperatorServerTest::onlineDriver(DriverSocket &socket)
{
    // The seed has no password, because this driver only needs to report, not log in over HTTP.
    DriverSeed seed;
    seed.mobile = kMobile;
    const qint64 driver = server_->seedDriver(seed);
    // The report gives city 131, duty 1, longitude 116.4 and latitude 39.9.
    // controlPlacesAnOrderWhereAsked measures its distances from this position.
    socket.report(driver, 131, 1, 116.4, 39.9);
    // qWaitFor runs the event loop so the server can read the datagram, and gives up after its
    // default five seconds. The 0 returned then makes the caller's QVERIFY fail.
    return QTest::qWaitFor([&] { return server_->driver(driver)->online; }) ? driver : 0;
}

void OperatorServerTest::startServer(int resendIntervalMs)
{
    // The client goes first and the old server before the new one is built, so a test that calls
    // this again never has two servers running at once.
    client_.reset();
    server_.reset();
    Options options = Options::forTests();
    // The server and the client sign with this same salt, built into client_ below.
    // operationsAnswerByTheTable_data repeats the value for its rows that sign correctly.
    options.signSalt = "T3stSaltT3stSalt";
    options.resendIntervalMs = resendIntervalMs;
    // Two resends means an unacknowledged datagram goes out three times in all. The datagram tests
    // check that count of sends.
    options.maxResends = 2;
    // With -1 here, orderLifeWithOnlinePayment has the passenger pay by calling passengerPays()
    // itself.
    options.passengerPayDelayMs = -1;
    server_ = std::make_unique<OperatorServer>(options);
    // The lambda below captures `this`, so moving clockAheadMs_ later moves the operator's clock
    // at once. Resetting it here keeps a restarted server from inheriting an earlier test's
    // offset.
    clockAheadMs_ = 0;
    server_->setTimeSource([this] { return QDateTime::currentMSecsSinceEpoch() + clockAheadMs_; });
    QString error;
    // The server's own error text is shown when it fails to start.
    QVERIFY2(server_->start(&error), qPrintable(error));
    // The client is built on the salt taken from the options, so its signatures match what the
    // server checks.
    client_ = std::make_unique<OperatorTestClient>(server_->apiHost(), options.signSalt);
}

void OperatorServerTest::cleanup()
{
    // Same order as in startServer(): the client before the server it talks to.
    client_.reset();
    server_.reset();
}

qint64 OperatorServerTest::loggedInDriver(const QString &mobile, const QString &device, QString *token)
{
    DriverSeed seed;
    seed.mobile = mobile;
    // The '&' and '=' in the password must survive form encoding. logKeepsTheDecodedFieldsAndFiles
    // checks that the server logs it exactly as typed.
    seed.password = QStringLiteral("secret&=1");
    const qint64 id = server_->seedDriver(seed);
    // The signed values are mobile, password and device id, in that order, matching the
    // operation's signed fields.
    const QJsonObject reply =
        object(client_->call(QStringLiteral("Tc/login"), {{"mobile", mobile}, {"pwd", seed.password}, {"device_id", device}},
                             {mobile, seed.password, device}));
    // The token is written whenever it is asked for, even if the login failed. In that case it is
    // empty.
    if (token)
        *token = reply.value(QStringLiteral("login_token")).toString();
    // A reply for some other id, or one without an id, gives 0. Callers' QVERIFY then catches a
    // failed login.
    return reply.value(QStringLiteral("id")).toInteger() == id ? id : 0;
}

void OperatorServerTest::operationsAnswerByTheTable_data()
{
    // Each row gives the operation, the values signed in their order, how far back the timestamp
    // lies, the salt the client signs with, the error and message expected, and the signature
    // verdict expected in the request log. An empty message is not compared.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("signedValues");
    QTest::addColumn<qint64>("ageMs");
    QTest::addColumn<QByteArray>("salt");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("errormsg");
    QTest::addColumn<int>("check");
    const QByteArray salt("T3stSaltT3stSalt");
    const QString order = QStringLiteral("Order/getOrderById");
    // Order 1234 does not exist: a valid request gets the operation's own error (2), not a signature error.
    QTest::newRow("known, signed") << order << QStringList{"1234"} << qint64(0) << salt << 2 << QString()
                                   << int(SignatureCheck::Valid);
    // The request still sends order_id 1234, but the signature covers 1235. The value and the
    // signature disagree, and the row expects Mismatch.
    QTest::newRow("known, wrong value signed") << order << QStringList{"1235"} << qint64(0) << salt << 9001
                                               << QStringLiteral("签名错误") << int(SignatureCheck::Mismatch);
    QTest::newRow("known, wrong salt") << order << QStringList{"1234"} << qint64(0) << QByteArray("oX7k2QpL9sVt4RwZ")
                                       << 9001 << QStringLiteral("签名错误") << int(SignatureCheck::Mismatch);
    // The timestamp lies 600,000 ms in the past, and the server is expected to judge it Stale
    // rather than Mismatch.
    QTest::newRow("known, stale") << order << QStringList{"1234"} << qint64(10 * 60 * 1000) << salt << 9002
                                  << QStringLiteral("请求已过期，请检查手机时间") << int(SignatureCheck::Stale);
    // An operation the table does not know needs no signature. The 404 comes inside a JSON body,
    // while the HTTP status stays 200.
    QTest::newRow("unknown") << QStringLiteral("Order/getOrderByMoon") << QStringList{"1234"} << qint64(0) << salt
                             << 404 << QStringLiteral("接口不存在") << int(SignatureCheck::NotRequired);
    QTest::newRow("unknown controller") << QStringLiteral("Nothing/here") << QStringList{} << qint64(0) << salt << 404
                                        << QStringLiteral("接口不存在") << int(SignatureCheck::NotRequired);
}

void OperatorServerTest::operationsAnswerByTheTable()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, signedValues);
    QFETCH(qint64, ageMs);
    QFETCH(QByteArray, salt);
    QFETCH(int, error);
    QFETCH(QString, errormsg);
    QFETCH(int, check);
    // A client of its own, because the rows differ in the salt they sign with.
    OperatorTestClient client(server_->apiHost(), salt);
    bool ok = false;
    // The last argument dates the signature `ageMs` before now. `ok` reports whether a reply came
    // back at all, separately from its error field.
    const QJsonDocument reply = client.call(operation, {{"order_id", "1234"}}, signedValues, &ok,
                                            QDateTime::currentMSecsSinceEpoch() - ageMs);
    QVERIFY(ok);
    QCOMPARE(errorOf(reply), error);
    if (!errormsg.isEmpty())
        QCOMPARE(reply.object().value(QStringLiteral("errormsg")).toString(), errormsg);
    // Logged whether or not the table knows it.
    const auto logged = server_->lastRequest(operation);
    QVERIFY(logged);
    QCOMPARE(int(logged->signature), check);
    QCOMPARE(logged->field(QStringLiteral("order_id")), QStringLiteral("1234"));
    QVERIFY(logged->answered);
    // Error replies, 404 included, still go out with HTTP status 200.
    QCOMPARE(logged->status, 200);
}

void OperatorServerTest::locationServerAnswersOnlyItsOperations()
{
    // The location HTTP server listens on a port of its own, apart from the business API.
    const QString base = QStringLiteral("http://127.0.0.1:%1/").arg(server_->locationHttpPort());
    // A business operation is not reached through the location server, nor the offline mark through the API.
    for (const QString &url : {base + QStringLiteral("Order/getOrderById"), base + QStringLiteral("markOffline"),
                               client_->apiUrl(QStringLiteral("markIOSOffline"))}) {
        const auto raw = client_->post(url, OperatorTestClient::formBody({{"id", "10001"}}));
        QCOMPARE(raw.status, 200);
        const QJsonObject reply = QJsonDocument::fromJson(raw.body).object();
        QCOMPARE(reply.value(QStringLiteral("error")).toInt(), 404);
        QCOMPARE(reply.value(QStringLiteral("errormsg")).toString(), QStringLiteral("接口不存在"));
    }
    // A known operation asked for with the wrong method.
    QCOMPARE(client_->get(base + QStringLiteral("markIOSOffline")).status, 405);
    QCOMPARE(client_->get(client_->apiUrl(QStringLiteral("More/update"))).status, 405);
}

void OperatorServerTest::readmeListsTheTable()
{
    // OPERATOR_README is a path supplied by the build. The test reads the file as it lies in the
    // source tree.
    QFile file(QStringLiteral(OPERATOR_README));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString readme = QString::fromUtf8(file.readAll());
    // The table sits between these two markers. Only lines starting with "| `" are table rows, so
    // the header and separator lines are skipped.
    const qsizetype start = readme.indexOf(QStringLiteral("<!-- operations:"));
    const qsizetype end = readme.indexOf(QStringLiteral("<!-- end of operations -->"));
    QVERIFY(start >= 0 && end > start);
    QStringList listed;
    for (const QString &line : readme.mid(start, end - start).split(QLatin1Char('\n'))) {
        if (line.startsWith(QStringLiteral("| `")))
            listed.append(line.trimmed());
    }
    QStringList expected;
    // The expected rows follow Operations::all() in its order. The comparison below is exact and
    // ordered, so the README must list the operations in that order with the same signed fields.
    for (const Operation &operation : Operations::all()) {
        expected.append(QStringLiteral("| `%1` | %2 | %3 |")
                            .arg(operation.name,
                                 operation.server == Operation::Api ? QStringLiteral("business API")
                                                                    : QStringLiteral("location HTTP"),
                                 operation.server == Operation::Api ? operation.signedFields.join(QStringLiteral(", "))
                                                                    : QStringLiteral("(not signed)")));
    }
    // On a mismatch, the message prints the whole expected table so it can be pasted into the
    // README.
    QVERIFY2(listed == expected, qPrintable(QStringLiteral("operator/README.md should list:\n") + expected.join(QLatin1Char('\n'))));
}

void OperatorServerTest::logKeepsTheDecodedFieldsAndFiles()
{
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    QVERIFY(driver);
    // The password went through the app's escapes and arrives as typed.
    QCOMPARE(server_->lastRequest(QStringLiteral("Tc/login"))->field(QStringLiteral("pwd")), QStringLiteral("secret&=1"));

    // A payment code upload, multipart as the app sends it.
    const QString id = QString::number(driver);
    // The upload is built by hand because it is multipart. Its signature is the MD5 hex of "2"
    // (the type), the driver id and the timestamp, concatenated with the salt bytes appended.
    const QString timestamp = OperatorTestClient::timestampAt(QDateTime::currentMSecsSinceEpoch());
    const QString sign = QString::fromLatin1(
        QCryptographicHash::hash(("2" + id + timestamp).toUtf8() + client_->salt(), QCryptographicHash::Md5).toHex());
    const QByteArray png = pngBytes();
    QByteArray body;
    // Each part opens with the boundary line. The disposition header has no blank after its colon,
    // the way the app writes it.
    for (const auto &[name, value] : QList<QPair<QString, QString>>{{"id", id}, {"type", "2"}, {"sign", sign}, {"timestamp", timestamp}})
        body += "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"" + name.toUtf8() + "\"\r\n\r\n" + value.toUtf8() + "\r\n";
    // The file part names its file and declares octet-stream, even though the bytes are PNG. The
    // closing boundary ends with "--".
    body += "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"file\";filename=\"wxpayCode.jpg\"\r\n"
            "Content-Type:application/octet-stream\r\n\r\n" + png + "\r\n--KJBOUNDARY--\r\n";
    // The content type carries a charset parameter before the boundary, and the server must still
    // find the boundary.
    const auto raw = client_->post(client_->apiUrl(QStringLiteral("Tc/uploadCodeImg")), body,
                                   "multipart/form-data;charset=utf-8;boundary=KJBOUNDARY");
    const QJsonObject reply = QJsonDocument::fromJson(raw.body).object();
    QCOMPARE(reply.value(QStringLiteral("error")).toInt(-1), 0);
    const QString url = reply.value(QStringLiteral("url")).toString();
    QVERIFY(url.contains(QLatin1Char('/')));
    // The path is stored on the driver and shows in the profile as wx_qr, so a later login returns
    // it.
    QCOMPARE(server_->driver(driver)->wxQr, url);
    QCOMPARE(server_->driverProfile(driver).value(QStringLiteral("wx_qr")).toString(), url);

    const auto logged = server_->lastRequest(QStringLiteral("Tc/uploadCodeImg"));
    QCOMPARE(logged->signature, SignatureCheck::Valid);
    // The log keeps the uploaded file with its name and bytes intact, next to the signature
    // verdict.
    QCOMPARE(logged->files.size(), 1);
    QCOMPARE(logged->files.first().fileName, QStringLiteral("wxpayCode.jpg"));
    QCOMPARE(logged->files.first().data, png);
    // The uploaded image is served back under /taxi/.
    QCOMPARE(client_->get(QStringLiteral("http://%1/taxi/%2").arg(client_->host(), url)).body, png);
}

void OperatorServerTest::reportUpdatesTheDriver()
{
    DriverSeed seed;
    seed.mobile = kMobile;
    const qint64 driver = server_->seedDriver(seed);
    // A seeded driver is offline until its first position report arrives.
    QVERIFY(!server_->driver(driver)->online);
    DriverSocket socket(server_->locationUdpPort());
    // The arguments are driver, city, duty state, longitude and latitude, in that order.
    socket.report(driver, 131, 1, 116.397128, 39.916527);
    // The report arrives by UDP, so QTRY polls until the server has read it.
    QTRY_VERIFY(server_->driver(driver)->online);
    const DriverState state = *server_->driver(driver);
    QVERIFY(state.hasPosition);
    QCOMPARE(state.duty, 1);
    QCOMPARE(state.reportCity, 131);
    QVERIFY(qAbs(state.longitude - 116.397128) < 1e-6);
    QVERIFY(qAbs(state.latitude - 39.916528) < 1e-6);
    // The server remembers the port the report came from. Datagrams to this driver go back to it,
    // as the resend test shows.
    QCOMPARE(state.udpPort, socket.localPort());

    // A report without a position keeps the last one; the duty state follows every report.
    socket.report(driver, 131, 3, 0, 0);
    QTRY_COMPARE(server_->driver(driver)->duty, 3);
    QVERIFY(qAbs(server_->driver(driver)->longitude - 116.397128) < 1e-6);
}

void OperatorServerTest::reportOfAnUnknownDriverChangesNothing()
{
    DriverSocket socket(server_->locationUdpPort());
    // 99999 is not a seeded driver. The report is logged as unknown, and no driver is created for
    // it.
    socket.report(99999, 131, 1, 116.4, 39.9);
    QTRY_COMPARE(server_->reports().size(), 1);
    QVERIFY(!server_->reports().first().knownDriver);
    QVERIFY(server_->drivers().isEmpty());
}

void OperatorServerTest::unacknowledgedDatagramIsSentAgainUpToTheLimit()
{
    DriverSocket socket(server_->locationUdpPort());
    const qint64 driver = onlineDriver(socket);
    QVERIFY(driver > 0);

    // The id returned is not zero for a driver that is online. The same id travels in every copy
    // of the datagram.
    const quint64 id = server_->sendMessage(driver, {{"msg_type", 3}, {"content", "你好"}});
    QVERIFY(id);
    const auto first = socket.next();
    QCOMPARE(first.id, id);
    QCOMPARE(first.body.value(QStringLiteral("content")).toString(), QStringLiteral("你好"));
    // Twice more (maxResends 2), with the same id, then no more.
    QCOMPARE(socket.next().id, id);
    QCOMPARE(socket.next().id, id);
    // A wait of 600 ms is four resend intervals, yet nothing more comes. An id of 0 means no
    // datagram arrived in that time.
    QCOMPARE(socket.next(600).id, quint64(0));
    // One record per message, counting its sends: the first send plus maxResends, which makes
    // three.
    QCOMPARE(server_->datagrams().last().sends, 3);
    QVERIFY(!server_->datagrams().last().acknowledged);

    // Ids only grow.
    QVERIFY(server_->sendMessage(driver, {{"msg_type", 4}}) > id);
}

void OperatorServerTest::acknowledgedDatagramIsNotSentAgain()
{
    DriverSocket socket(server_->locationUdpPort());
    const qint64 driver = onlineDriver(socket);
    QVERIFY(driver > 0);

    const quint64 id = server_->sendMessage(driver, {{"msg_type", 4}});
    QCOMPARE(socket.next().id, id);
    // An acknowledgement naming another driver does not count.
    socket.acknowledge(driver + 1, id);
    QTRY_COMPARE(server_->acknowledgements().size(), 1);
    QVERIFY(!server_->acknowledgements().first().matched);
    socket.acknowledge(driver, id);
    QTRY_VERIFY(server_->datagrams().last().acknowledged);
    const int sends = server_->datagrams().last().sends;
    // 700 ms is several resend intervals. The send count read before the wait must still hold
    // after it.
    QCOMPARE(socket.next(700).id, quint64(0));
    QCOMPARE(server_->datagrams().last().sends, sends);
}

void OperatorServerTest::pushReachesARegisteredDevice()
{
    QTcpSocket device;
    device.connectToHost(QHostAddress(QHostAddress::LocalHost), server_->pushPort());
    QVERIFY(device.waitForConnected(5000));
    // The device registers with a JSON line ending in LF. The server answers each line with a line
    // of its own.
    device.write("{\"op\":\"register\",\"device\":\"INSTALL-1\",\"types\":7}\n");
    QTRY_VERIFY(device.canReadLine());
    const QJsonObject tokenLine = QJsonDocument::fromJson(device.readLine()).object();
    QCOMPARE(tokenLine.value(QStringLiteral("op")).toString(), QStringLiteral("token"));
    const QString token = tokenLine.value(QStringLiteral("token")).toString();
    // The token has 64 characters and is the same one pushTokenFor() derives from the device id.
    // Tests can therefore know a device's token before it connects.
    QCOMPARE(token.size(), 64);
    QCOMPARE(token, OperatorServer::pushTokenFor(QStringLiteral("INSTALL-1")));
    QTRY_COMPARE(server_->connectedPushDevices(), QStringList{token});

    const QJsonObject payload{{"msg_type", 3}, {"content", "系统消息"}, {"aps", QJsonObject{{"alert", "系统消息"}}}};
    // A push to a connected device returns a positive id. The device receives the payload
    // unchanged, wrapped in an "op":"push" line with that id.
    const qint64 id = server_->push(token, payload);
    QVERIFY(id > 0);
    QTRY_VERIFY(device.canReadLine());
    const QJsonObject push = QJsonDocument::fromJson(device.readLine()).object();
    QCOMPARE(push.value(QStringLiteral("op")).toString(), QStringLiteral("push"));
    QCOMPARE(push.value(QStringLiteral("id")).toInteger(), id);
    QCOMPARE(push.value(QStringLiteral("payload")).toObject(), payload);

    // The acknowledgement is a line naming the push id. Only then is the push marked acknowledged.
    device.write(QStringLiteral("{\"op\":\"ack\",\"id\":%1}\n").arg(id).toUtf8());
    QTRY_VERIFY(server_->pushes().last().acknowledged);
    // This string is refused with 0. A token from pushTokenFor() whose device has not connected
    // yet is taken and queued, as the next test shows.
    QVERIFY(!server_->push(QStringLiteral("not-a-token"), payload));
}

void OperatorServerTest::pushWaitsForTheDeviceAndIsRedeliveredUntilAcknowledged()
{
    const QString token = OperatorServer::pushTokenFor(QStringLiteral("INSTALL-2"));
    // The push is queued with no deliveries, because no device with this token is connected.
    const qint64 id = server_->push(token, {{"msg_type", 6}});
    QCOMPARE(server_->pushes().last().deliveries, 0);

    // Connects, registers, and collects the op of each line received until two have come or five
    // seconds pass.
    auto connectAndRead = [&](QTcpSocket &device) {
        device.connectToHost(QHostAddress(QHostAddress::LocalHost), server_->pushPort());
        device.waitForConnected(5000);
        // Garbage first: ignored, the connection stays.
        device.write("not json\n{\"op\":\"dance\"}\n{\"op\":\"register\",\"device\":\"INSTALL-2\"}\n");
        QStringList ops;
        QDeadlineTimer deadline(5000);
        while (ops.size() < 2 && !deadline.hasExpired()) {
            // qWait runs the event loop so the server can answer. Lines are then read as long as
            // whole ones are buffered.
            QTest::qWait(5);
            while (device.canReadLine())
                ops.append(QJsonDocument::fromJson(device.readLine()).object().value(QStringLiteral("op")).toString());
        }
        return ops;
    };
    {
        QTcpSocket device;
        QCOMPARE(connectAndRead(device), (QStringList{"token", "push"}));
        QTRY_COMPARE(server_->pushes().last().deliveries, 1);
    }
    // Not acknowledged: the next registration gets it again; acknowledged, it stays delivered.
    QTcpSocket device;
    // The unacknowledged push is sent again on the new registration, which makes two deliveries of
    // the same push. After the acknowledgement it stays marked delivered and acknowledged.
    QCOMPARE(connectAndRead(device), (QStringList{"token", "push"}));
    device.write(QStringLiteral("{\"op\":\"ack\",\"id\":%1}\n").arg(id).toUtf8());
    QTRY_VERIFY(server_->pushes().last().acknowledged);
    QCOMPARE(server_->pushes().last().deliveries, 2);
}

void OperatorServerTest::passwordAndTokenLogin()
{
    QString token;
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"), &token);
    QVERIFY(driver);
    // A login token has 32 characters, while a push token has 64.
    QCOMPARE(token.size(), 32);
    const QJsonObject profile = server_->driverProfile(driver);
    // The profile reports haspwd as the string "1", not a number. The city defaults to 131 when
    // the seed names none.
    QCOMPARE(profile.value(QStringLiteral("haspwd")).toString(), QStringLiteral("1"));
    QCOMPARE(profile.value(QStringLiteral("city_id")).toInteger(), 131);
    // A driver seeded without payment codes has alipay_qr as JSON null.
    QVERIFY(profile.value(QStringLiteral("alipay_qr")).isNull());

    // Only mobile, token and device id are signed. The push token rides unsigned and is stored on
    // the driver.
    auto tokenLogin = [&](const QString &t, const QString &device) {
        return object(client_->call(QStringLiteral("Tc/tokenLogin"),
                                    {{"mobile", kMobile}, {"token", t}, {"device_id", device}, {"apns_token", "ab12"}},
                                    {kMobile, t, device}));
    };
    const QJsonObject ok = tokenLogin(token, QStringLiteral("DEV-A"));
    QCOMPARE(ok.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(ok.value(QStringLiteral("login_token")).toString(), token);
    QCOMPARE(ok.value(QStringLiteral("id")).toInteger(), driver);
    QCOMPARE(server_->driver(driver)->pushToken, QStringLiteral("ab12"));
    // An altered token gets error 2. The right token from another device gets 1000, so a token
    // belongs to the device it was issued on.
    QCOMPARE(tokenLogin(token + "x", QStringLiteral("DEV-A")).value(QStringLiteral("error")).toInt(), 2);
    QCOMPARE(tokenLogin(token, QStringLiteral("DEV-B")).value(QStringLiteral("error")).toInt(), 1000);

    auto login = [&](const QString &mobile, const QString &pwd) {
        return errorOf(client_->call(QStringLiteral("Tc/login"), {{"mobile", mobile}, {"pwd", pwd}, {"device_id", "D"}},
                                     {mobile, pwd, "D"}));
    };
    // Error 2 means a wrong password and error 1 an unknown number. Error 3 means the number has
    // no password set.
    QCOMPARE(login(kMobile, QStringLiteral("wrong")), 2);
    QCOMPARE(login(QStringLiteral("13999999999"), QStringLiteral("x")), 1);
    DriverSeed noPassword;
    noPassword.mobile = kOther;
    server_->seedDriver(noPassword);
    QCOMPARE(login(kOther, QString()), 3);
}

void OperatorServerTest::loginOnAnotherDeviceTellsTheOldOne()
{
    QString token;
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"), &token);
    DriverSocket deviceA(server_->locationUdpPort());
    deviceA.report(driver, 131, 1, 116.4, 39.9);
    QTRY_VERIFY(server_->driver(driver)->online);

    QString newToken;
    // A login from DEV-B issues a new token and tells the old device by a datagram of msg_type 6
    // on the socket it reported from.
    QVERIFY(loggedInDriver(kMobile, QStringLiteral("DEV-B"), &newToken));
    QVERIFY(newToken != token);
    QCOMPARE(deviceA.next().body.value(QStringLiteral("msg_type")).toInt(), 6);
    // The old token no longer logs in.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Tc/tokenLogin"),
                                   {{"mobile", kMobile}, {"token", token}, {"device_id", "DEV-A"}, {"apns_token", ""}},
                                   {kMobile, token, "DEV-A"})),
             2);
}

void OperatorServerTest::resendGoesToTheLoginItWasMeantFor_data()
{
    QTest::addColumn<bool>("loginElsewhere");
    // The old device does not acknowledge (it was closed); the new login reports from its own socket.
    QTest::newRow("logged in elsewhere: the old device only") << true;
    // The same login with a remade socket: the resends follow it.
    QTest::newRow("same login, new socket") << false;
}

void OperatorServerTest::resendGoesToTheLoginItWasMeantFor()
{
    // Each row checks where resends go after the driver's reporting socket changes.
    QFETCH(bool, loginElsewhere);
    // Resends a second apart: the new socket reports well before the first one is due.
    startServer(1000);
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    QVERIFY(driver);
    DriverSocket first(server_->locationUdpPort());
    first.report(driver, 131, 1, 116.4, 39.9);
    // Waits until the server has the first socket's port as the driver's address.
    QTRY_COMPARE(server_->driver(driver)->udpPort, first.localPort());

    quint64 id = 0;
    // In the login-elsewhere row the message is the msg_type 6 notice sent by the second login.
    // Its id is only learned from what arrives.
    if (loginElsewhere)
        QVERIFY(loggedInDriver(kMobile, QStringLiteral("DEV-B")));
    else
        id = server_->sendMessage(driver, {{"msg_type", 3}, {"content", "你好"}});
    const auto told = first.next();
    QVERIFY(told.id);
    QCOMPARE(told.body.value(QStringLiteral("msg_type")).toInt(), loginElsewhere ? 6 : 3);
    if (loginElsewhere)
        id = told.id;
    QCOMPARE(told.id, id);

    // Reports now come from another socket, before the first resend is due.
    DriverSocket second(server_->locationUdpPort());
    second.report(driver, 131, 1, 116.4, 39.9);
    // From here on the server has the second socket's port as the driver's address.
    QTRY_COMPARE(server_->driver(driver)->udpPort, second.localPort());

    // The kicked-out notice keeps going to the first socket, the login it was meant for. An
    // ordinary message follows the driver to its current socket.
    DriverSocket &meantFor = loginElsewhere ? first : second;
    DriverSocket &other = loginElsewhere ? second : first;
    // Twice more (maxResends 2), each to the login the message was for.
    QCOMPARE(meantFor.next().id, id);
    QCOMPARE(meantFor.next().id, id);
    // Three sends in all, as in the basic resend test, and all of them for the same message id.
    QTRY_COMPARE(server_->datagrams().last().sends, 3);
    QCOMPARE(server_->datagrams().last().messageId, id);
    // Nothing of this message is waiting on the other socket.
    QCOMPARE(other.next(0).id, quint64(0));
}

void OperatorServerTest::smsLoginAndRegistration()
{
    const QString mobile = QStringLiteral("13700000000");
    // "12345" is not accepted as a mobile number and gets error 1 without a code being sent.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Yc/sendMsg"), {{"mobile", "12345"}}, {"12345"})), 1);
    QCOMPARE(errorOf(client_->call(QStringLiteral("Yc/sendMsg"), {{"mobile", mobile}}, {mobile})), 0);
    const QString code = server_->lastSmsCode(mobile);
    // lastSmsCode() reads back the code the server sent, here six characters.
    QCOMPARE(code.size(), 6);

    auto validate = [&](const QString &vcode) {
        return object(client_->call(QStringLiteral("Tc/validate2"),
                                    {{"mobile", mobile}, {"device_type", "10"}, {"device_id", "D"}, {"vcode", vcode},
                                     {"pop_code", ""}, {"city_id", "131"}},
                                    {mobile, "10", "D", vcode, ""}));
    };
    // The wrong code is chosen to differ from the real one: "000000", unless that is the code
    // sent, then "111111".
    QCOMPARE(validate(QStringLiteral("000000") == code ? QStringLiteral("111111") : QStringLiteral("000000"))
                 .value(QStringLiteral("error")).toInt(), 1);
    // Not registered: success without an id, and the code stays usable for the registration.
    const QJsonObject unregistered = validate(code);
    QCOMPARE(unregistered.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(unregistered.value(QStringLiteral("checked")).toString(), QStringLiteral("0"));
    QVERIFY(!unregistered.contains(QStringLiteral("id")));

    // Twelve parameters are sent, but only the first ten are signed. pwd and city_id travel
    // unsigned.
    const QStringList names{"mobile", "device_type", "device_id", "vcode", "pop_code", "name", "tc_name",
                            "driving_licence", "card", "car_num", "pwd", "city_id"};
    const QStringList values{mobile, "10", "D", code, "", "李四", "BJ0002", "110101199001011234", "", "京B54321", "pw", "131"};
    OperatorTestClient::Params params;
    for (int i = 0; i < names.size(); ++i)
        params.append({names.at(i), values.at(i)});
    const QJsonObject registered =
        object(client_->call(QStringLiteral("Tc/fullReg1"), params, values.mid(0, 10)));
    QCOMPARE(registered.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(registered.value(QStringLiteral("name")).toString(), QStringLiteral("李四"));
    QCOMPARE(registered.value(QStringLiteral("car_num")).toString(), QStringLiteral("京B54321"));
    // The short company name comes from the company table, looked up by the code BJ0002 in city
    // 131.
    QCOMPARE(registered.value(QStringLiteral("simple_name")).toString(), QStringLiteral("北苑客运"));
    QCOMPARE(registered.value(QStringLiteral("haspwd")).toString(), QStringLiteral("1"));
    QVERIFY(!registered.value(QStringLiteral("login_token")).toString().isEmpty());
    // The code is used up; a registered number now logs in with a fresh code.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Tc/fullReg1"), params, values.mid(0, 10))), 2);
    // Moving the operator's clock on by the resend interval lets a second code go to the same
    // number. Without it the send would be refused, and lastSmsCode() would still return the used
    // code.
    clockAheadMs_ += AccountService::kSmsResendMs;
    client_->call(QStringLiteral("Yc/sendMsg"), {{"mobile", mobile}}, {mobile});
    const QJsonObject login = validate(server_->lastSmsCode(mobile));
    // A registered number validates with checked "1" and the id of the registration.
    QCOMPARE(login.value(QStringLiteral("checked")).toString(), QStringLiteral("1"));
    QCOMPARE(login.value(QStringLiteral("id")).toInteger(), registered.value(QStringLiteral("id")).toInteger());

    const QJsonArray companies = client_->call(QStringLiteral("Tc/getCompanysByCity"), {{"city_id", "131"}}, {"131"}).array();
    // City 131 has at least three companies, and every listed field is a JSON string. An unknown
    // city gets an empty array rather than an error.
    QVERIFY(companies.size() >= 3);
    for (const QString key : {"tc_name", "simple_name", "city_id", "name"})
        QVERIFY(companies.first().toObject().value(key).isString());
    QVERIFY(client_->call(QStringLiteral("Tc/getCompanysByCity"), {{"city_id", "9999"}}, {"9999"}).array().isEmpty());
}

void OperatorServerTest::loginPasswordSetChangedAndReset()
{
    DriverSeed seed;
    seed.mobile = kOther;  // no password
    const qint64 driver = server_->seedDriver(seed);
    const QString id = QString::number(driver);
    auto login = [&](const QString &pwd) {
        return object(client_->call(QStringLiteral("Tc/login"), {{"mobile", kOther}, {"pwd", pwd}, {"device_id", "D"}},
                                    {kOther, pwd, "D"}));
    };
    auto setPwd = [&](const QString &driverId, const QString &pwd) {
        return errorOf(client_->call(QStringLiteral("Tc/setPwd"), {{"id", driverId}, {"pwd", pwd}}, {driverId, pwd}));
    };
    // An unknown driver id gets error 1 and an empty password error 2. The first password gets 0.
    QCOMPARE(setPwd(QStringLiteral("99999"), QStringLiteral("first1")), 1);
    QCOMPARE(setPwd(id, QString()), 2);
    QCOMPARE(setPwd(id, QStringLiteral("first1")), 0);
    QVERIFY(server_->driver(driver)->hasPassword);
    // Only a first password: one in place is not replaced this way.
    QCOMPARE(setPwd(id, QStringLiteral("other2")), 3);
    const QJsonObject first = login(QStringLiteral("first1"));
    QCOMPARE(first.value(QStringLiteral("error")).toInt(-1), 0);
    const QString firstToken = first.value(QStringLiteral("login_token")).toString();

    auto change = [&](const QString &oldPwd, const QString &newPwd) {
        return object(client_->call(QStringLiteral("Tc/changePwd"), {{"id", id}, {"oldpwd", oldPwd}, {"newpwd", newPwd}},
                                    {id, oldPwd, newPwd}));
    };
    // A wrong old password gets error 2 and changes nothing.
    QCOMPARE(change(QStringLiteral("wrong"), QStringLiteral("second2")).value(QStringLiteral("error")).toInt(), 2);
    const QJsonObject changed = change(QStringLiteral("first1"), QStringLiteral("second2"));
    QCOMPARE(changed.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(changed.value(QStringLiteral("id")).toInteger(), driver);
    QCOMPARE(changed.value(QStringLiteral("mobile")).toString(), kOther);
    // The profile carries a new token on the same device; the old one ends with the old password.
    const QString changedToken = changed.value(QStringLiteral("login_token")).toString();
    // A password change issues a new login token. The earlier token and the earlier password both
    // stop working.
    QVERIFY(!changedToken.isEmpty() && changedToken != firstToken);
    auto tokenLogin = [&](const QString &token) {
        return errorOf(client_->call(QStringLiteral("Tc/tokenLogin"),
                                     {{"mobile", kOther}, {"token", token}, {"device_id", "D"}, {"apns_token", ""}},
                                     {kOther, token, "D"}));
    };
    QCOMPARE(tokenLogin(firstToken), 2);
    QCOMPARE(tokenLogin(changedToken), 0);
    QCOMPARE(login(QStringLiteral("first1")).value(QStringLiteral("error")).toInt(), 2);

    auto reset = [&](const QString &mobile, const QString &code, const QString &pwd) {
        return errorOf(client_->call(QStringLiteral("Tc/forgetPwd"), {{"mobile", mobile}, {"vcode", code}, {"newpwd", pwd}},
                                     {mobile, code, pwd}));
    };
    // Error 1 is for an unknown number. Error 2 is for a code that was never sent, since no code
    // has gone to kOther yet on this fresh server.
    QCOMPARE(reset(QStringLiteral("13999999999"), QStringLiteral("123456"), QStringLiteral("third3")), 1);
    QCOMPARE(reset(kOther, QStringLiteral("123456"), QStringLiteral("third3")), 2);
    // The clock needs no advance here, because this is the first code sent to kOther on this
    // server.
    client_->call(QStringLiteral("Yc/sendMsg"), {{"mobile", kOther}}, {kOther});
    const QString code = server_->lastSmsCode(kOther);
    QCOMPARE(reset(kOther, code, QStringLiteral("third3")), 0);
    QCOMPARE(login(QStringLiteral("third3")).value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(login(QStringLiteral("second2")).value(QStringLiteral("error")).toInt(), 2);
    // The code is used up.
    QCOMPARE(reset(kOther, code, QStringLiteral("fourth4")), 2);
}

void OperatorServerTest::profileUpdateRenewsTheToken()
{
    QString token;
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"), &token);
    const QString id = QString::number(driver);
    // Seven parameters are sent and the first six are signed. city_id is not.
    auto reg = [&](const QString &name, const QString &tcName, const QString &carNum, const QString &city) {
        const QStringList names{"id", "name", "tc_name", "driving_licence", "card", "car_num", "city_id"};
        const QStringList values{id, name, tcName, "500101199001011234", "", carNum, city};
        OperatorTestClient::Params params;
        for (int i = 0; i < names.size(); ++i)
            params.append({names.at(i), values.at(i)});
        return object(client_->call(QStringLiteral("Tc/reg"), params, values.mid(0, 6)));
    };
    // An empty name is refused with error 4.
    QCOMPARE(reg(QString(), QStringLiteral("CQ0001"), QStringLiteral("渝A12345"), QStringLiteral("132"))
                 .value(QStringLiteral("error")).toInt(), 4);
    // The update moves the driver to city 132 with company CQ0001. The reply carries the company's
    // short name, the permit number, and a renewed token.
    const QJsonObject updated = reg(QStringLiteral("王五"), QStringLiteral("CQ0001"), QStringLiteral("渝A12345"), QStringLiteral("132"));
    QCOMPARE(updated.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(updated.value(QStringLiteral("name")).toString(), QStringLiteral("王五"));
    QCOMPARE(updated.value(QStringLiteral("car_num")).toString(), QStringLiteral("渝A12345"));
    QCOMPARE(updated.value(QStringLiteral("city_id")).toInteger(), 132);
    QCOMPARE(updated.value(QStringLiteral("simple_name")).toString(), QStringLiteral("山城出租"));
    QCOMPARE(updated.value(QStringLiteral("driving_licence")).toString(), QStringLiteral("500101199001011234"));
    const QString renewed = updated.value(QStringLiteral("login_token")).toString();
    QVERIFY(!renewed.isEmpty() && renewed != token);
    QCOMPARE(errorOf(client_->call(QStringLiteral("Tc/tokenLogin"),
                                   {{"mobile", kMobile}, {"token", renewed}, {"device_id", "DEV-A"}, {"apns_token", ""}},
                                   {kMobile, renewed, "DEV-A"})),
             0);
    // An unreadable city keeps the one held; an unknown company code keeps no short name.
    const QJsonObject typed = reg(QStringLiteral("王五"), QStringLiteral("ZZ9999"), QStringLiteral("渝A12345"), QStringLiteral("x"));
    QCOMPARE(typed.value(QStringLiteral("city_id")).toInteger(), 132);
    QCOMPARE(typed.value(QStringLiteral("simple_name")).toString(), QString());
}

void OperatorServerTest::storedFieldsAreBounded_data()
{
    // An operation, the field it keeps, the longest value taken and a character to make it of.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("bound");
    QTest::addColumn<QString>("character");
    // Each row gives the longest value taken and a character to build values from. The test sends
    // bound + 1 characters, expecting a refusal, and then exactly bound characters, expecting
    // acceptance.
    QTest::newRow("name of Tc/reg") << "Tc/reg" << "name" << 30 << "王";
    QTest::newRow("plate number of Tc/reg") << "Tc/reg" << "car_num" << 16 << "A";
    QTest::newRow("company code of Tc/reg") << "Tc/reg" << "tc_name" << 32 << "Z";
    QTest::newRow("permit number of Tc/reg") << "Tc/reg" << "driving_licence" << 32 << "1";
    QTest::newRow("device id of Tc/login") << "Tc/login" << "device_id" << 128 << "d";
    QTest::newRow("push token of Tc/tokenLogin") << "Tc/tokenLogin" << "apns_token" << 128 << "a";
    QTest::newRow("cancellation reason") << "Order/cancelOrderByTcer" << "reason" << 200 << "因";
    QTest::newRow("rating note") << "Order/evalOrderByTcer" << "ycer_bz" << 200 << "好";
    QTest::newRow("city of a suggestion") << "More/feedForCity" << "city_id" << 16 << "1";
    // Counted in characters: an emoji is one, as the driver counts it.
    QTest::newRow("name of Tc/reg in emoji") << "Tc/reg" << "name" << 30 << "😀";
    QTest::newRow("rating note in emoji") << "Order/evalOrderByTcer" << "ycer_bz" << 200 << "👍";
}

void OperatorServerTest::storedFieldsAreBounded()
{
    QFETCH(QString, operation);
    QFETCH(QString, field);
    QFETCH(int, bound);
    QFETCH(QString, character);
    QString token;
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"), &token);
    QVERIFY(driver);
    const QString id = QString::number(driver);
    OrderSpec spec;
    // Both orders are made for this driver but not offered to anyone. No datagram then disturbs
    // the comparison of held state.
    spec.nearDriverId = driver;
    spec.dispatch = false;
    const qint64 taken = server_->makeOrder(spec);
    const qint64 paid = server_->makeOrder(spec);
    // `taken` sits in state 1 so the driver can cancel it. `paid` sits in state 100 so the driver
    // can rate its passenger.
    QVERIFY(server_->placeOrderWithDriver(taken, driver, 1));
    QVERIFY(server_->placeOrderWithDriver(paid, driver, 100, 30));

    // Each operation's parameters (the signed ones first) with a value that it takes.
    struct Call {
        OperatorTestClient::Params params;
        int signedCount;
    };
    // Every entry lists parameters in the order sent, with the signed ones first, and values that
    // each operation accepts. Only the field under test decides the outcome.
    const QHash<QString, Call> calls{
        {"Tc/reg", {{{"id", id}, {"name", "王五"}, {"tc_name", "CQ0001"}, {"driving_licence", "500101199001011234"},
                     {"card", ""}, {"car_num", "渝A12345"}, {"city_id", "132"}}, 6}},
        {"Tc/login", {{{"mobile", kMobile}, {"pwd", "secret&=1"}, {"device_id", "DEV-A"}}, 3}},
        {"Tc/tokenLogin", {{{"mobile", kMobile}, {"token", token}, {"device_id", "DEV-A"}, {"apns_token", ""}}, 3}},
        {"Order/cancelOrderByTcer", {{{"order_id", QString::number(taken)}, {"reason", "乘客不在"}}, 2}},
        {"Order/evalOrderByTcer", {{{"order_id", QString::number(paid)}, {"ycer_score", "5"}, {"ycer_bz", ""}}, 2}},
        {"More/feedForCity", {{{"mobile", kMobile}, {"device_type", "10"}, {"content", "好"}, {"city_id", "131"}}, 2}},
    };
    // The tested field gets the new value before the signed values are collected. An overlong
    // signed field is therefore signed correctly, and the refusal cannot come from the signature.
    auto send = [&](const QString &value) {
        Call call = calls.value(operation);
        QStringList signedValues;
        for (int i = 0; i < call.params.size(); ++i) {
            if (call.params.at(i).first == field)
                call.params[i].second = value;
            if (i < call.signedCount)
                signedValues.append(call.params.at(i).second);
        }
        return object(client_->call(operation, call.params, signedValues));
    };
    // What the operator holds that these operations change.
    auto held = [&] {
        const DriverState state = *server_->driver(driver);
        QJsonArray orders;
        for (const QJsonObject &order : server_->orders())
            orders.append(order);
        QJsonArray feedback;
        for (const QVariantMap &row : server_->feedback())
            feedback.append(QJsonObject::fromVariantMap(row));
        return QJsonObject{{"profile", server_->driverProfile(driver)}, {"device", state.deviceId},
                           {"push", state.pushToken}, {"orders", orders}, {"feedback", feedback}};
    };

    // One character more than the bound: refused with a message naming the bound, nothing kept.
    const QJsonObject before = held();
    const QJsonObject refused = send(character.repeated(bound + 1));
    QCOMPARE(refused.value(QStringLiteral("error")).toInt(), Operations::kOverlongField);
    // The error message must name the bound, as "at most N characters". The whole message is
    // printed on failure.
    QVERIFY2(refused.value(QStringLiteral("errormsg")).toString().contains(QStringLiteral("过长，最多%1个字").arg(bound)),
             qPrintable(refused.value(QStringLiteral("errormsg")).toString()));
    QCOMPARE(held(), before);

    // At the bound: taken.
    const QJsonObject accepted = send(character.repeated(bound));
    QCOMPARE(accepted.value(QStringLiteral("error")).toInt(-1), 0);
    // At the bound the call changes held state, so the refusal above came from the length alone.
    QVERIFY(held() != before);
}

void OperatorServerTest::certification_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("idCard");
    QTest::addColumn<QString>("bankCard");
    QTest::addColumn<bool>("rightCode");
    QTest::addColumn<int>("error");
    const QString id = QStringLiteral("11010519491231002x");
    const QString card = QStringLiteral("6222020200112233446");
    QTest::newRow("certified") << "张师傅" << id << card << true << 0;
    // Fifteen-digit identity numbers and sixteen-digit cards are accepted, besides the eighteen-
    // and nineteen-digit ones of the first row.
    QTest::newRow("15-digit ID, 16-digit card") << "张师傅" << "110105491231002" << "4111111111111111" << true << 0;
    // Error 3 is for a different name, 4 for a bad check character in the identity number, 5 for a
    // card that fails the Luhn check or has the wrong length, and 2 for a wrong SMS code.
    QTest::newRow("another name") << "李四" << id << card << true << 3;
    QTest::newRow("wrong check character") << "张师傅" << "110105194912310021" << card << true << 4;
    // This card number differs from the certified one only in its last digit, which breaks the
    // Luhn check.
    QTest::newRow("card fails Luhn") << "张师傅" << id << "6222020200112233445" << true << 5;
    QTest::newRow("17-digit card") << "张师傅" << id << "62220202001122334" << true << 5;
    QTest::newRow("wrong code") << "张师傅" << id << card << false << 2;
}

void OperatorServerTest::certification()
{
    QFETCH(QString, name);
    QFETCH(QString, idCard);
    QFETCH(QString, bankCard);
    QFETCH(bool, rightCode);
    QFETCH(int, error);
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    const QString id = QString::number(driver);
    // A fresh code is sent for each row, and the row decides whether the right one is used.
    client_->call(QStringLiteral("Yc/sendMsg"), {{"mobile", kMobile}}, {kMobile});
    const QString sent = server_->lastSmsCode(kMobile);
    const QString code = rightCode ? sent : (sent == QLatin1String("000000") ? QStringLiteral("111111") : QStringLiteral("000000"));
    const QJsonObject reply = object(client_->call(
        QStringLiteral("Tc/Certification"),
        {{"id", id}, {"card", idCard}, {"vcode", code}, {"name", name}, {"cardID", bankCard}}, {id, idCard, code, bankCard}));
    QCOMPARE(reply.value(QStringLiteral("error")).toInt(-1), error);
    const DriverState state = *server_->driver(driver);
    // The driver is marked certified exactly when the reply is 0. A refused row must leave the
    // flag false.
    QCOMPARE(state.certified, error == 0);
    if (error == 0) {
        QCOMPARE(state.realName, name);
        // The identity number keeps its first three and last four characters with ten stars
        // between, whatever its length. For fifteen digits that still gives 3 + 10 + 4 = 17
        // characters. The bank card keeps only its last four digits after "**** ".
        QCOMPARE(state.idCardMasked, idCard.left(3) + "**********" + idCard.right(4));
        QCOMPARE(state.bankCardMasked, "**** " + bankCard.right(4));
    }
}

void OperatorServerTest::companiesInEveryPlateCity_data()
{
    QTest::addColumn<QString>("city");
    for (const char *city : {"131", "132", "340", "75", "53", "261"})
        QTest::newRow(city) << QString::fromLatin1(city);
}

void OperatorServerTest::companiesInEveryPlateCity()
{
    QFETCH(QString, city);
    const QJsonArray companies =
        client_->call(QStringLiteral("Tc/getCompanysByCity"), {{"city_id", city}}, {city}).array();
    // Every listed city has at least two companies, each in that city and each with a short name.
    QVERIFY(companies.size() >= 2);
    for (const QJsonValue &company : companies) {
        QCOMPARE(company.toObject().value(QStringLiteral("city_id")).toString(), city);
        QVERIFY(!company.toObject().value(QStringLiteral("simple_name")).toString().isEmpty());
    }
}

void OperatorServerTest::orderLifeWithOnlinePayment()
{
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    DriverSocket socket(server_->locationUdpPort());
    socket.report(driver, 131, 1, 116.40, 39.90);
    QTRY_VERIFY(server_->driver(driver)->online);

    OrderSpec spec;
    spec.nearDriverId = driver;
    // The order names a voice clip, and its fetch later returns that clip's relative path.
    spec.voiceClip = QStringLiteral("guomao");
    spec.money = 5;
    spec.coupon = 5;
    spec.award = 2;
    const qint64 order = server_->makeOrder(spec);
    QVERIFY(order);
    auto offer = socket.next();
    // The offer is msg_type 1 with assign 1, because the order was made for this driver.
    QCOMPARE(offer.body, (QJsonObject{{"msg_type", 1}, {"order_id", order}, {"order_type", 1}, {"assign", 1}}));
    // Acknowledging stops resends. Otherwise the next socket.next() could return a copy of this
    // offer instead of the next message.
    socket.acknowledge(driver, offer.id);
    const QString id = QString::number(order);
    const QString driverId = QString::number(driver);

    // The fetch by state 0 signs the order id and "0". It succeeds only while the order is still
    // waiting.
    const QJsonObject fetched = object(client_->call(QStringLiteral("Order/getOrderByIdAndState"),
                                                     {{"tcer_id", driverId}, {"order_id", id}, {"state", "0"}, {"assign", "1"}},
                                                     {id, "0"}));
    QCOMPARE(fetched.value(QStringLiteral("error")).toInt(-1), 0);
    QCOMPARE(fetched.value(QStringLiteral("sound_url")).toString(), QStringLiteral("upload/voice/guomao.wav"));
    QCOMPARE(fetched.value(QStringLiteral("end_addr")).toString(), QStringLiteral("国贸"));
    // start_lat and start_lng are in millionths of a degree, so the driver's position is scaled by
    // 1e6 to compare.
    const double meters = 0.001 * qAbs(fetched.value(QStringLiteral("start_lat")).toDouble() - 39.90e6)
        + 0.001 * qAbs(fetched.value(QStringLiteral("start_lng")).toDouble() - 116.40e6);
    QVERIFY(meters > 0);  // placed away from the driver, in millionths of a degree
    QVERIFY(fetched.value(QStringLiteral("pay")).isNull());

    // Makes one step of the order. The reply must be 0 and echo the order id. The datagram that
    // follows is acknowledged, and the step succeeds when that datagram is msg_type 2 with the
    // state given. On an error reply it returns false without reading a datagram.
    auto step = [&](const QString &operation, OperatorTestClient::Params params, const QStringList &signedValues, int state) {
        const QJsonObject reply = object(client_->call(operation, params, signedValues));
        if (reply.value(QStringLiteral("error")).toInt(-1) != 0 || reply.value(QStringLiteral("order_id")).toInteger() != order)
            return false;
        const auto message = socket.next();
        socket.acknowledge(driver, message.id);
        return message.body == QJsonObject{{"msg_type", 2}, {"order_id", order}, {"state", state}};
    };
    // Taking an order sends the flag bd "1" and the position as fixed-point millionths. The driver
    // is then told state 1.
    QVERIFY(step(QStringLiteral("Order/takeOrder4"),
                 {{"order_id", id}, {"tcer_id", driverId}, {"bd", "1"}, {"take_lat", "39900000.000000"},
                  {"take_lng", "116400000.000000"}, {"assign", "1"}},
                 {id, driverId, "1"}, 1));
    // The log keeps the position string exactly as sent, not parsed.
    QCOMPARE(server_->lastRequest(QStringLiteral("Order/takeOrder4"))->field("take_lat"), QStringLiteral("39900000.000000"));
    // No longer waiting: the intake's fetch by state 0 is refused, the fetch by id is not.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/getOrderByIdAndState"),
                                   {{"tcer_id", driverId}, {"order_id", id}, {"state", "0"}, {"assign", "1"}}, {id, "0"})),
             3);
    // Ending a haul that has not started is refused, and no datagram comes.
    QVERIFY(!step(QStringLiteral("Order/endHaul"), {{"order_id", id}, {"pay", "30"}, {"extra_price", "0"}}, {id}, 3));
    QVERIFY(step(QStringLiteral("Order/startHaul2"), {{"order_id", id}}, {id}, 2));
    // A fare written ".5" is refused with error 6.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/endHaul"), {{"order_id", id}, {"pay", ".5"}, {"extra_price", "0"}}, {id})), 6);
    // Fare 30.5 plus extra 4.5 gives a total of 35, which the order records as x_total_fee.
    QVERIFY(step(QStringLiteral("Order/endHaul"), {{"order_id", id}, {"pay", "30.5"}, {"extra_price", "4.5"}}, {id}, 3));
    QCOMPARE(server_->order(order).value(QStringLiteral("x_total_fee")).toDouble(), 35.0);

    // With the online payment the order goes to state 100. Of the 35, the coupon of 5 is booked as
    // coupon fee and 30 as paid online. The award of 2 is kept apart.
    QVERIFY(server_->passengerPays(order));
    const auto paid = socket.next();
    QCOMPARE(paid.body.value(QStringLiteral("state")).toInt(), 100);
    const QJsonObject record = server_->order(order);
    QCOMPARE(record.value(QStringLiteral("pay_mode")).toInt(), 1);
    QCOMPARE(record.value(QStringLiteral("x_coupon_fee")).toDouble(), 5.0);
    QCOMPARE(record.value(QStringLiteral("x_online_fee")).toDouble(), 30.0);
    QCOMPARE(record.value(QStringLiteral("award_fee")).toDouble(), 2.0);

    // The passenger's rating moves the order to 101. A second rating is refused.
    QVERIFY(server_->passengerRates(order, 5));
    QCOMPARE(socket.next().body.value(QStringLiteral("state")).toInt(), 101);
    QCOMPARE(server_->order(order).value(QStringLiteral("tcer_score")).toInt(), 5);
    QVERIFY(!server_->passengerRates(order, 4));
}

void OperatorServerTest::cashPaymentRatingAndCancellations()
{
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    DriverSocket socket(server_->locationUdpPort());
    socket.report(driver, 131, 1, 116.40, 39.90);
    QTRY_VERIFY(server_->driver(driver)->online);
    const QString driverId = QString::number(driver);
    // Takes an order without the assign flag and starts the haul, which leaves the order in state
    // 2. The replies are not checked here.
    auto takeAndStart = [&](qint64 order) {
        const QString id = QString::number(order);
        client_->call(QStringLiteral("Order/takeOrder4"),
                      {{"order_id", id}, {"tcer_id", driverId}, {"bd", "0"}, {"take_lat", "1"}, {"take_lng", "1"}, {"assign", "0"}},
                      {id, driverId, "0"});
        client_->call(QStringLiteral("Order/startHaul2"), {{"order_id", id}}, {id});
    };
    OrderSpec spec;
    spec.nearDriverId = driver;
    // These orders are offered to nobody, so the datagram list at the end holds only state
    // changes.
    spec.dispatch = false;

    // Cash straight from state 2 ("Order/pay1"), then the driver rates the passenger once.
    const qint64 cash = server_->makeOrder(spec);
    const QString cashId = QString::number(cash);
    takeAndStart(cash);
    // Order/pay is refused with 5 in state 2. Order/pay1 settles in cash straight away, with
    // pay_mode 0.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/pay"), {{"order_id", cashId}}, {cashId})), 5);
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/pay1"), {{"order_id", cashId}}, {cashId})), 0);
    QCOMPARE(server_->order(cash).value(QStringLiteral("state")).toInt(), 100);
    QCOMPARE(server_->order(cash).value(QStringLiteral("pay_mode")).toInt(-1), 0);
    auto rate = [&](const QString &score) {
        return errorOf(client_->call(QStringLiteral("Order/evalOrderByTcer"),
                                     {{"order_id", cashId}, {"ycer_score", score}, {"ycer_bz", ""}}, {cashId, score}));
    };
    // A score of 6 is out of range (8). The first valid score is kept (0), and a second rating is
    // refused (7), leaving the score at 4.
    QCOMPARE(rate(QStringLiteral("6")), 8);
    QCOMPARE(rate(QStringLiteral("4")), 0);
    QCOMPARE(rate(QStringLiteral("5")), 7);
    QCOMPARE(server_->order(cash).value(QStringLiteral("ycer_score")).toInt(), 4);

    // The driver cancels a taken order with a reason (97); the passenger cancels one in progress (99).
    const qint64 dropped = server_->makeOrder(spec);
    const QString droppedId = QString::number(dropped);
    takeAndStart(dropped);
    const QString reason = QStringLiteral("因乘客原因无法完成");
    // A driver's cancellation with a reason puts the order in state 97.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/cancelOrderByTcer"), {{"order_id", droppedId}, {"reason", reason}},
                                   {droppedId, reason})),
             0);
    QCOMPARE(server_->order(dropped).value(QStringLiteral("state")).toInt(), 97);
    const qint64 cancelled = server_->makeOrder(spec);
    takeAndStart(cancelled);
    // A passenger's cancellation during the haul puts the order in state 99. The same cancellation
    // again returns false.
    QVERIFY(server_->cancelOrderByPassenger(cancelled));
    QCOMPARE(server_->order(cancelled).value(QStringLiteral("state")).toInt(), 99);
    QVERIFY(!server_->cancelOrderByPassenger(cancelled));

    // Every state change went to the driver by datagram; the last one says 99.
    QList<int> states;
    // Each state change went out as one datagram record, and the records are read in order. Offers
    // would show as 0 here, since they carry no state, and spec.dispatch keeps them out.
    for (const DatagramRecord &datagram : server_->datagrams())
        states.append(datagram.body.value(QStringLiteral("state")).toInt());
    QCOMPARE(states, (QList<int>{1, 2, 100, 1, 2, 97, 1, 2, 99}));
}

void OperatorServerTest::newOrderGoesToOnDutyDriversNearby()
{
    const qint64 near = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    const qint64 offDuty = loggedInDriver(kOther, QStringLiteral("DEV-B"));
    const qint64 far = loggedInDriver(QStringLiteral("13800000002"), QStringLiteral("DEV-C"));
    // near is on duty beside the order and offDuty reports duty 3 at the same spot. far is on duty
    // 0.2 degrees away in both directions.
    DriverSocket nearSocket(server_->locationUdpPort()), offSocket(server_->locationUdpPort()),
        farSocket(server_->locationUdpPort());
    nearSocket.report(near, 131, 1, 116.40, 39.90);
    offSocket.report(offDuty, 131, 3, 116.40, 39.90);
    farSocket.report(far, 131, 1, 116.60, 40.10);
    QTRY_VERIFY(server_->driver(near)->online && server_->driver(offDuty)->online && server_->driver(far)->online);

    OrderSpec spec;
    spec.latitude = 39.901;
    spec.longitude = 116.401;
    const qint64 immediate = server_->makeOrder(spec);
    // The immediate order goes only to the driver on duty nearby, with assign 0 because no driver
    // was named.
    const auto offer = nearSocket.next();
    nearSocket.acknowledge(near, offer.id);
    QCOMPARE(offer.body.value(QStringLiteral("order_id")).toInteger(), immediate);
    QCOMPARE(offer.body.value(QStringLiteral("assign")).toInt(), 0);
    // The off-duty and the far driver receive nothing within 300 ms.
    QCOMPARE(offSocket.next(300).id, quint64(0));
    QCOMPARE(farSocket.next(300).id, quint64(0));

    // An appointment order goes to every online driver of the city, on duty or not.
    spec.type = OrderSpec::Appointment;
    const qint64 appointment = server_->makeOrder(spec);
    // Every one of the three receives the appointment with order_type 2. Each offer is
    // acknowledged so that no resend reaches the reads below.
    for (auto [socket, id] : {std::pair{&offSocket, offDuty}, std::pair{&farSocket, far}, std::pair{&nearSocket, near}}) {
        const auto message = socket->next();
        socket->acknowledge(id, message.id);
        QCOMPARE(message.body, (QJsonObject{{"msg_type", 1}, {"order_id", appointment}, {"order_type", 2}, {"assign", 0}}));
    }

    // Taken by one, the others hear it is gone (type 5, state 3); a second grab is refused.
    const QString id = QString::number(appointment);
    const QString farId = QString::number(far);
    // A grab without its flag or a readable position is refused and leaves the order waiting.
    for (const auto &[bd, lat] : {std::pair{"2", "39900000.000000"}, std::pair{"1", "北纬39度"}, std::pair{"", "0"}}) {
        QCOMPARE(errorOf(client_->call(QStringLiteral("Order/takeOrder4"),
                                       {{"order_id", id}, {"tcer_id", farId}, {"bd", bd}, {"take_lat", lat}, {"take_lng", "0"}, {"assign", "0"}},
                                       {id, farId, bd})),
                 1);
    }
    QCOMPARE(server_->order(appointment).value(QStringLiteral("state")).toInt(), 0);
    // A position of "0" is readable, and the grab with flag "1" takes the order.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/takeOrder4"),
                                   {{"order_id", id}, {"tcer_id", farId}, {"bd", "1"}, {"take_lat", "0"}, {"take_lng", "0"}, {"assign", "0"}},
                                   {id, farId, "1"})),
             0);
    const QJsonObject gone{{"msg_type", 5}, {"order_id", appointment}, {"state", 3}};
    QCOMPARE(offSocket.next().body, gone);
    QCOMPARE(nearSocket.next().body, gone);
    // The taker is told state 1 as msg_type 2, and the other two are told it is gone.
    QCOMPARE(farSocket.next().body, (QJsonObject{{"msg_type", 2}, {"order_id", appointment}, {"state", 1}}));
    const QString nearId = QString::number(near);
    // The order is no longer waiting, so the second grab gets error 3.
    QCOMPARE(errorOf(client_->call(QStringLiteral("Order/takeOrder4"),
                                   {{"order_id", id}, {"tcer_id", nearId}, {"bd", "1"}, {"take_lat", "0"}, {"take_lng", "0"}, {"assign", "0"}},
                                   {id, nearId, "1"})),
             3);

    // Withdrawn while waiting: the drivers offered it hear state 98.
    QVERIFY(server_->cancelOrderByPassenger(immediate));
    // QTRY polls because the cancellation notice may be recorded after the call returns. Only the
    // near driver had been offered this immediate order.
    QTRY_VERIFY(std::any_of(server_->datagrams().cbegin(), server_->datagrams().cend(), [&](const DatagramRecord &d) {
        return d.driverId == near && d.body == QJsonObject{{"msg_type", 5}, {"order_id", immediate}, {"state", 98}};
    }));
}

void OperatorServerTest::lists()
{
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    const QString driverId = QString::number(driver);
    OrderSpec spec;
    spec.dispatch = false;
    spec.type = OrderSpec::Appointment;
    spec.latitude = 39.95;
    spec.longitude = 116.40;
    // Two appointment orders in city 131, at latitudes 39.95 and 39.91, and one in city 289 that
    // the hall of city 131 must leave out.
    const qint64 farther = server_->makeOrder(spec);
    spec.latitude = 39.91;
    const qint64 nearer = server_->makeOrder(spec);
    spec.cityId = 289;
    server_->makeOrder(spec);

    // The hall: waiting appointment orders of the city, nearest first; the position in 1e-5 degrees.
    const QString lng = QStringLiteral("11640000.000000");
    const QString lat = QStringLiteral("3990000.000000");
    const QJsonArray hall = client_->call(QStringLiteral("Order/getNoTakeOrderByTcer"),
                                          {{"lng", lng}, {"lat", lat}, {"city_id", "131"}}, {lng, lat}).array();
    QCOMPARE(hall.size(), 2);
    // 39.91 lies 0.01 degree from the driver and 39.95 lies 0.05, so the nearer order comes first.
    QCOMPARE(hall.at(0).toObject().value(QStringLiteral("id")).toInteger(), nearer);
    QCOMPARE(hall.at(1).toObject().value(QStringLiteral("id")).toInteger(), farther);

    // Taken orders: current while in progress, in the history once ended; its pages lie below min_id,
    // newest first.
    QList<qint64> taken;
    spec.cityId = 0;
    for (int i = 0; i < 12; ++i) {
        const qint64 order = server_->makeOrder(spec);
        const QString id = QString::number(order);
        client_->call(QStringLiteral("Order/takeOrder4"),
                      {{"order_id", id}, {"tcer_id", driverId}, {"bd", "0"}, {"take_lat", "0"}, {"take_lng", "0"}, {"assign", "0"}},
                      {id, driverId, "0"});
        // Prepending makes `taken` newest first, the order the history pages use.
        taken.prepend(order);
    }
    QCOMPARE(client_->call(QStringLiteral("Order/getCurrentOrderByTcer"), {{"tcer_id", driverId}}, {driverId}).array().size(), 12);
    // The largest 64-bit integer as min_id asks for the first page, below which every id lies.
    const QString top = QStringLiteral("9223372036854775807");
    QVERIFY(client_->call(QStringLiteral("Order/getHistoryOrderByTcer"), {{"tcer_id", driverId}, {"min_id", top}},
                          {driverId, top}).array().isEmpty());
    for (const qint64 order : taken)
        QVERIFY(server_->cancelOrderByPassenger(order));
    const QJsonArray first = client_->call(QStringLiteral("Order/getHistoryOrderByTcer"), {{"tcer_id", driverId}, {"min_id", top}},
                                           {driverId, top}).array();
    // A page holds ten orders. The next page asks below the last id of this one, so the twelve
    // orders come as ten and then two.
    QCOMPARE(first.size(), 10);
    QCOMPARE(first.at(0).toObject().value(QStringLiteral("id")).toInteger(), taken.first());
    const QString below = QString::number(first.last().toObject().value(QStringLiteral("id")).toInteger());
    const QJsonArray second = client_->call(QStringLiteral("Order/getHistoryOrderByTcer"),
                                            {{"tcer_id", driverId}, {"min_id", below}}, {driverId, below}).array();
    QCOMPARE(second.size(), 2);
    QCOMPARE(second.last().toObject().value(QStringLiteral("id")).toInteger(), taken.last());
    // Nothing lies below id 0, so that page is empty.
    QVERIFY(client_->call(QStringLiteral("Order/getHistoryOrderByTcer"), {{"tcer_id", driverId}, {"min_id", "0"}},
                          {driverId, "0"}).array().isEmpty());
}

void OperatorServerTest::historyHoldsEndedOrders_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("listed");
    // States 1 to 3 are under way. 96 to 99 (cancellations) and 100 and 101 (finished) have ended.
    QTest::newRow("taken") << 1 << false;
    QTest::newRow("passenger aboard") << 2 << false;
    QTest::newRow("waiting for payment") << 3 << false;
    for (const int state : {96, 97, 98, 99})
        QTest::addRow("cancelled (%d)", state) << state << true;
    QTest::newRow("finished, not rated") << 100 << true;
    QTest::newRow("finished and rated") << 101 << true;
}

// The history the app asks for holds the orders that have ended; those under way are the current ones.
void OperatorServerTest::historyHoldsEndedOrders()
{
    QFETCH(int, state);
    QFETCH(bool, listed);
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"));
    const QString driverId = QString::number(driver);
    OrderSpec spec;
    spec.dispatch = false;
    const qint64 order = server_->makeOrder(spec);
    QVERIFY(server_->placeOrderWithDriver(order, driver, state, 30, 5));

    const QString top = QStringLiteral("9223372036854775807");
    const QJsonArray history = client_->call(QStringLiteral("Order/getHistoryOrderByTcer"),
                                             {{"tcer_id", driverId}, {"min_id", top}}, {driverId, top}).array();
    // The signature check accepts the 19-digit min_id as signed.
    QCOMPARE(server_->requests().last().signature, SignatureCheck::Valid);
    // The order appears in exactly one of the two lists, depending on its state.
    QCOMPARE(history.size(), listed ? 1 : 0);
    if (listed)
        QCOMPARE(history.first().toObject().value(QStringLiteral("id")).toInteger(), order);
    const QJsonArray current = client_->call(QStringLiteral("Order/getCurrentOrderByTcer"), {{"tcer_id", driverId}}, {driverId}).array();
    QCOMPARE(current.size(), listed ? 0 : 1);
}

void OperatorServerTest::faultsOnAnOperation_data()
{
    // Each row gives the fault and what the client must see: HTTP status, whether the body is a
    // JSON object, and whether the transport failed.
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("json");
    QTest::addColumn<bool>("transportError");
    QTest::newRow("error reply") << int(Fault::ErrorReply) << 200 << true << false;
    QTest::newRow("non-JSON") << int(Fault::NonJson) << 200 << false << false;
    QTest::newRow("HTTP 500") << int(Fault::Http500) << 500 << false << false;
    QTest::newRow("dropped") << int(Fault::Drop) << 200 << false << true;
}

void OperatorServerTest::faultsOnAnOperation()
{
    QFETCH(int, kind);
    QFETCH(int, status);
    QFETCH(bool, json);
    QFETCH(bool, transportError);
    Fault fault;
    fault.kind = Fault::Kind(kind);
    // times = 1 makes the fault apply to the next request only. errorCode 77 is what the error
    // reply carries.
    fault.times = 1;
    fault.errorCode = 77;
    server_->setFault(QStringLiteral("More/update"), fault);
    // The request is signed by hand, over "10" and the timestamp with the salt appended, and
    // posted raw so each fault reaches the test as it is.
    const QString timestamp = OperatorTestClient::timestampAt(QDateTime::currentMSecsSinceEpoch());
    const QByteArray body = OperatorTestClient::formBody(
        {{"device_type", "10"}, {"timestamp", timestamp},
         {"sign", QString::fromLatin1(QCryptographicHash::hash(("10" + timestamp).toUtf8() + client_->salt(),
                                                               QCryptographicHash::Md5).toHex())}});
    const auto raw = client_->post(client_->apiUrl(QStringLiteral("More/update")), body);
    QCOMPARE(raw.transportError, transportError);
    QCOMPARE(raw.status, status);
    QCOMPARE(QJsonDocument::fromJson(raw.body).isObject(), json);
    if (json)
        QCOMPARE(QJsonDocument::fromJson(raw.body).object().value(QStringLiteral("error")).toInt(), 77);
    // The log names the fault applied to the request.
    QVERIFY(!server_->lastRequest(QStringLiteral("More/update"))->fault.isEmpty());

    // Only once: the next request gets the normal answer.
    const QJsonObject normal = QJsonDocument::fromJson(client_->post(client_->apiUrl(QStringLiteral("More/update")), body).body).object();
    QCOMPARE(normal.value(QStringLiteral("error")).toInt(-1), 0);
    // Without the fault, More/update reports version 150 and a download url on the same host.
    QCOMPARE(normal.value(QStringLiteral("max_version")).toInt(), 150);
    QVERIFY(normal.value(QStringLiteral("url")).toString().startsWith(QStringLiteral("http://") + client_->host()));
}

void OperatorServerTest::slowAnswer()
{
    // The answer is held back 400 ms. The call must still succeed, and take at least that long.
    server_->setFault(QStringLiteral("More/update"), Fault::slow(400));
    bool ok = false;
    QElapsedTimer timer;
    timer.start();
    const QJsonDocument reply = client_->call(QStringLiteral("More/update"), {{"device_type", "10"}}, {"10"}, &ok);
    QVERIFY(ok);
    QCOMPARE(errorOf(reply), 0);
    QVERIFY(timer.elapsed() >= 400);
    // Received at once, answered later.
    const auto logged = server_->lastRequest(QStringLiteral("More/update"));
    // Received at once, answered late: the log marks the request answered once the delayed reply
    // went out.
    QVERIFY(logged->answered);
    server_->clearFaults();
}

void OperatorServerTest::mediaAndPages()
{
    // Voice clips are real WAV files.
    const auto clip = client_->get(QStringLiteral("http://%1/taxi/upload/voice/xizhan.wav").arg(client_->host()));
    QCOMPARE(clip.status, 200);
    // A WAV file starts with "RIFF". The size check keeps a bare header from passing.
    QVERIFY(clip.body.startsWith("RIFF"));
    QVERIFY(clip.body.size() > 20000);
    QCOMPARE(client_->get(QStringLiteral("http://%1/taxi/upload/voice/nothing.wav").arg(client_->host())).status, 404);
    // A path that climbs out of /taxi/ with ".." gets 404, the same as a missing clip.
    QCOMPARE(client_->get(QStringLiteral("http://%1/taxi/../etc/passwd").arg(client_->host())).status, 404);

    // The launch advertisement: its picture under /taxi_admin/ and its page with the in-page links.
    const QJsonArray ads =
        client_->call(QStringLiteral("Ad/getAdForCity"), {{"city_id", "131"}, {"pos_type", "0"}, {"obj_type", "2"}}, {"131", "0", "2"})
            .array();
    QCOMPARE(ads.size(), 1);
    const QJsonObject ad = ads.first().toObject();
    // These six fields must be JSON numbers and the next eight strings. The test pins the types
    // the reply uses.
    for (const QString key : {"id", "state", "city_id", "pos_type", "duration", "version"})
        QVERIFY2(ad.value(key).isDouble(), qPrintable(key));
    for (const QString key : {"start_time", "end_time", "content", "name", "obj_type", "pic_url", "title", "url"})
        QVERIFY2(ad.value(key).isString(), qPrintable(key));
    const auto picture = client_->get(QStringLiteral("http://%1/taxi_admin/%2").arg(client_->host(), ad.value("pic_url").toString()));
    QVERIFY(QImage::fromData(picture.body, "PNG").width() > 100);
    // The advertisement's page is fetched from the url it gives. It must hold the in-page link
    // schemes the app intercepts.
    const QString page = QString::fromUtf8(client_->get(ad.value(QStringLiteral("url")).toString()).body);
    QVERIFY(page.contains(QStringLiteral("http://app_share/?%7Btype%3A%271%27")));
    QVERIFY(page.contains(QStringLiteral("http://app_share/?%7Btype%3A%274%27")));
    QVERIFY(page.contains(QStringLiteral("http://show_share/?%7Bbtn_text%3A")));
    QVERIFY(page.contains(QStringLiteral("ytk_finish")));

    // A new version replaces it; an unknown city gets the advertisement for every city.
    server_->setAdvertisement(0, {{"version", 2}, {"duration", 3}});
    const QJsonObject second = client_->call(QStringLiteral("Ad/getAdForCity"), {{"city_id", "5"}, {"pos_type", "0"}, {"obj_type", "2"}},
                                             {"5", "0", "2"}).array().first().toObject();
    QCOMPARE(second.value(QStringLiteral("version")).toInt(), 2);
    QCOMPARE(second.value(QStringLiteral("duration")).toInt(), 3);
    // The new version comes with a picture path of its own, different from the first.
    QVERIFY(second.value(QStringLiteral("pic_url")).toString() != ad.value(QStringLiteral("pic_url")).toString());

    // A seeded driver's payment codes are rendered PNGs.
    DriverSeed seed;
    seed.mobile = kMobile;
    seed.paymentCodes = true;
    const DriverState driver = *server_->driver(server_->seedDriver(seed));
    const auto code = client_->get(QStringLiteral("http://%1/taxi/%2").arg(client_->host(), driver.alipayQr));
    // Payment codes of a seeded driver are 370 by 430 pixel PNGs served under /taxi/.
    QCOMPARE(QImage::fromData(code.body, "PNG").size(), QSize(370, 430));
}

void OperatorServerTest::offlineMarkStopsDatagramsAndPushes()
{
    QString token;
    const qint64 driver = loggedInDriver(kMobile, QStringLiteral("DEV-A"), &token);
    const QString pushToken = OperatorServer::pushTokenFor(QStringLiteral("DEV-A"));
    // Logging in with this push token ties the driver to DEV-A's push channel.
    client_->call(QStringLiteral("Tc/tokenLogin"), {{"mobile", kMobile}, {"token", token}, {"device_id", "DEV-A"}, {"apns_token", pushToken}},
                  {kMobile, token, "DEV-A"});
    DriverSocket socket(server_->locationUdpPort());
    socket.report(driver, 131, 1, 116.4, 39.9);
    QTRY_VERIFY(server_->driver(driver)->online);
    // A system message to a driver with a push token also goes out as a push, with the text as the
    // alert.
    QVERIFY(server_->sendSystemMessage(driver, QStringLiteral("欢迎")));
    QCOMPARE(server_->pushes().last().payload.value(QStringLiteral("aps")).toObject().value(QStringLiteral("alert")).toString(),
             QStringLiteral("欢迎"));

    // The offline mark goes to the location HTTP server unsigned. It names the driver and the push
    // token to drop.
    auto mark = [&](const QString &token) {
        const auto raw = client_->post(QStringLiteral("http://127.0.0.1:%1/markIOSOffline").arg(server_->locationHttpPort()),
                                       OperatorTestClient::formBody({{"id", QString::number(driver)}, {"apns_token", token}, {"belong", "2"}}));
        return QJsonDocument::fromJson(raw.body).object().value(QStringLiteral("error")).toInt(-1);
    };
    // Somebody else's token, or none, changes nothing: the driver stays online and keeps its pushes.
    for (const QString &other : {OperatorServer::pushTokenFor(QStringLiteral("DEV-B")), QString()}) {
        // A token that is not the driver's, or none at all, gets error 2. The driver stays online
        // and keeps its token.
        QCOMPARE(mark(other), 2);
        QVERIFY(server_->driver(driver)->online);
        QCOMPARE(server_->driver(driver)->pushToken, pushToken);
    }
    QCOMPARE(mark(pushToken), 0);
    QCOMPARE(server_->lastRequest(QStringLiteral("markIOSOffline"))->signature, SignatureCheck::NotRequired);
    QVERIFY(!server_->driver(driver)->online);
    const int pushes = server_->pushes().size();
    // Once offline, a system message returns 0 and adds no push.
    QCOMPARE(server_->sendSystemMessage(driver, QStringLiteral("还在吗")), quint64(0));
    QCOMPARE(server_->pushes().size(), pushes);
}

void OperatorServerTest::controlInterface()
{
    ControlInterface control(*server_);
    auto post = [&](const QString &path, const QJsonObject &body) {
        // handle() answers in-process, without HTTP. The body is the JSON text a tester would
        // send.
        return control.handle(QStringLiteral("POST"), path, QString(), QJsonDocument(body).toJson());
    };
    // Seeding through the control interface returns the new driver's id.
    const auto seeded = post(QStringLiteral("/control/drivers"), {{"mobile", kMobile}, {"password", "pw"}, {"city_id", 131}});
    QCOMPARE(seeded.status, 200);
    const qint64 driver = seeded.body.object().value(QStringLiteral("id")).toInteger();
    QVERIFY(server_->driver(driver)->hasPassword);

    const auto made = post(QStringLiteral("/control/orders"),
                           {{"mobile", kMobile}, {"type", 2}, {"use_time", "2030-01-02 08:30:00"}, {"money", 5}});
    QCOMPARE(made.status, 200);
    const qint64 order = made.body.object().value(QStringLiteral("order_id")).toInteger();
    QCOMPARE(server_->order(order).value(QStringLiteral("use_time")).toString(), QStringLiteral("2030-01-02 08:30:00"));
    // A waiting order cannot be paid: 409. A cancellation puts it in state 98.
    QCOMPARE(post(QStringLiteral("/control/orders/%1/pay").arg(order), {}).status, 409);
    QCOMPARE(post(QStringLiteral("/control/orders/%1/cancel").arg(order), {}).body.object().value("state").toInt(), 98);
    // An unknown fault kind gets 400, and so does a body that is a JSON array instead of an
    // object.
    QCOMPARE(post(QStringLiteral("/control/faults"), {{"operation", "Tc/login"}, {"kind", "sideways"}}).status, 400);
    QCOMPARE(control.handle(QStringLiteral("POST"), QStringLiteral("/control/orders"), QString(), "[1]").status, 400);

    // The request log, with the password masked.
    client_->call(QStringLiteral("Tc/login"), {{"mobile", kMobile}, {"pwd", "pw"}, {"device_id", "D"}}, {kMobile, "pw", "D"});
    const QJsonArray log = control.handle(QStringLiteral("GET"), QStringLiteral("/control/requests"),
                                          QStringLiteral("operation=Tc/login"), {}).body.array();
    QCOMPARE(log.size(), 1);
    const QJsonObject entry = log.first().toObject();
    // The password and the login token in the reply are masked as "***". The signature verdict
    // shows as "valid".
    QCOMPARE(entry.value(QStringLiteral("fields")).toObject().value(QStringLiteral("pwd")).toString(), QStringLiteral("***"));
    QCOMPARE(entry.value(QStringLiteral("signature")).toString(), QStringLiteral("valid"));
    QCOMPARE(entry.value(QStringLiteral("reply")).toObject().value(QStringLiteral("login_token")).toString(), QStringLiteral("***"));

    // Every log answers all the entries it keeps, the position reports as well.
    DriverSocket socket(server_->locationUdpPort());
    // 250 reports in all, with the longitude stepped by 1e-5 so that each one differs.
    for (int i = 0; i < 250; ++i) {
        socket.report(driver, 131, 1, 116.4 + i * 1e-5, 39.9);
        // A few at a time, so that none is lost in a full socket buffer.
        if (i % 25 == 24)
            QTRY_COMPARE(server_->reports().size(), i + 1);
    }
    const QJsonArray reports =
        control.handle(QStringLiteral("GET"), QStringLiteral("/control/reports"), QString(), {}).body.array();
    // All 250 are listed, oldest first: the first one is i = 0 at longitude 116.4.
    QCOMPARE(reports.size(), 250);
    QCOMPARE(reports.first().toObject().value(QStringLiteral("longitude")).toDouble(), 116.4);

    // And over HTTP, on loopback.
    QVERIFY(control.start(0, nullptr));
    const auto status = client_->get(QStringLiteral("http://127.0.0.1:%1/control/status").arg(control.port()));
    // The status page names the business API's port.
    QCOMPARE(QJsonDocument::fromJson(status.body).object().value(QStringLiteral("api_port")).toInt(), server_->apiPort());
}

void OperatorServerTest::controlPlacesAnOrderWhereAsked_data()
{
    // Whether the order names the driver (by mobile), the pickup point given ("latitude" and
    // "longitude", "latitude" alone, or none), and the answer.
    QTest::addColumn<bool>("namesDriver");
    QTest::addColumn<QString>("point");
    QTest::addColumn<int>("status");
    QTest::newRow("driver and point: at the point") << true << QStringLiteral("both") << 200;
    QTest::newRow("driver without a point: near the driver") << true << QStringLiteral("none") << 200;
    QTest::newRow("point without a driver: at the point") << false << QStringLiteral("both") << 200;
    QTest::newRow("neither: at the default point") << false << QStringLiteral("none") << 200;
    // A latitude without a longitude gets 400, and no order is made.
    QTest::newRow("latitude alone: refused") << true << QStringLiteral("latitude") << 400;
}

void OperatorServerTest::controlPlacesAnOrderWhereAsked()
{
    QFETCH(bool, namesDriver);
    QFETCH(QString, point);
    QFETCH(int, status);
    DriverSocket socket(server_->locationUdpPort());
    const qint64 driver = onlineDriver(socket);  // on duty at 39.9, 116.4
    QVERIFY(driver);
    ControlInterface control(*server_);
    // A point on a street about 1.3 km from the driver.
    QJsonObject in{{"type", 1}, {"city_id", 131}};
    if (namesDriver)
        in.insert(QStringLiteral("mobile"), kMobile);
    if (point != QLatin1String("none"))
        in.insert(QStringLiteral("latitude"), 39.908683);
    if (point == QLatin1String("both"))
        in.insert(QStringLiteral("longitude"), 116.41);
    const auto made = control.handle(QStringLiteral("POST"), QStringLiteral("/control/orders"), QString(), QJsonDocument(in).toJson());
    QCOMPARE(made.status, status);
    if (status != 200) {
        QVERIFY(server_->orders().isEmpty());
        return;
    }
    const QJsonObject order = server_->order(made.body.object().value(QStringLiteral("order_id")).toInteger());
    // Coordinates are stored as integer millionths. Dividing by 1e6 gives back the value sent, to
    // within QCOMPARE's fuzzy comparison of doubles.
    const double lat = order.value(QStringLiteral("start_lat")).toInteger() / 1e6;
    const double lng = order.value(QStringLiteral("start_lng")).toInteger() / 1e6;
    if (point == QLatin1String("both")) {
        QCOMPARE(lat, 39.908683);
        QCOMPARE(lng, 116.41);
    } else if (namesDriver) {
        // Without a point of its own, an order for a named driver lies between about 300 m and 1.5
        // km from the driver's reported position.
        const double meters = OrderBook::distanceMeters(lat, lng, 39.9, 116.4);
        QVERIFY2(meters >= 299 && meters <= 1501, qPrintable(QString::number(meters)));
    } else {
        QCOMPARE(lat, OrderSpec::kDefaultLatitude);
        QCOMPARE(lng, OrderSpec::kDefaultLongitude);
    }
    // The driver named is offered it as the order made for it.
    const auto offer = socket.next();
    QCOMPARE(offer.body.value(QStringLiteral("order_id")).toInteger(), order.value(QStringLiteral("id")).toInteger());
    QCOMPARE(offer.body.value(QStringLiteral("assign")).toInt(), namesDriver ? 1 : 0);
}

void OperatorServerTest::halfAnEmojiIsStoredAsReplacement_data()
{
    // An address as a tester sends it to the control interface, with the escapes as written.
    QTest::addColumn<QByteArray>("written");
    QTest::addColumn<QString>("stored");
    // U+FFFD is the character each unpaired half becomes.
    const QChar replacement(0xfffd);
    QTest::newRow("lone high, then a digit") << QByteArray("中关村\\ud83d3号楼") << QString("中关村") + replacement + "3号楼";
    QTest::newRow("lone low") << QByteArray("\\ude00北京西站") << replacement + QString("北京西站");
    QTest::newRow("high then high") << QByteArray("\\ud83d\\ud83dA座") << QString(2, replacement) + "A座";
    QTest::newRow("a pair") << QByteArray("好评\\ud83d\\ude00") << QString("好评😀");
}

void OperatorServerTest::halfAnEmojiIsStoredAsReplacement()
{
    QFETCH(QByteArray, written);
    QFETCH(QString, stored);
    ControlInterface control(*server_);
    // A raw string keeps the escapes as written up to the control interface's JSON parser.
    const QByteArray body = R"({"type":1,"city_id":131,"start_addr":")" + written + R"("})";
    const auto made = control.handle(QStringLiteral("POST"), QStringLiteral("/control/orders"), QString(), body);
    QCOMPARE(made.status, 200);
    const QJsonObject order = server_->order(made.body.object().value(QStringLiteral("order_id")).toInteger());
    QCOMPARE(order.value(QStringLiteral("start_addr")).toString(), stored);
}

// A benchmark in another process compares the times a datagram went out, an acknowledgement and a
// request came in with its own readings of the machine's monotonic clock.
void OperatorServerTest::measuringTimesAreOnTheMachinesMonotonicClock()
{
    // Microseconds on std::chrono::steady_clock. The checks below hold only if the server stamps
    // its records on the same clock.
    const auto monotonicUs = [] {
        return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now().time_since_epoch())
            .count();
    };
    ControlInterface control(*server_);
    const auto controlLog = [&](const QString &path, const QString &query = QString()) {
        // The last entry of a control log, which is the one the step just added.
        return control.handle(QStringLiteral("GET"), path, query, {}).body.array().last().toObject();
    };
    DriverSocket socket(server_->locationUdpPort());
    const qint64 driver = onlineDriver(socket);
    QVERIFY(driver > 0);

    qint64 before = monotonicUs();
    const quint64 id = server_->sendMessage(driver, {{"msg_type", 4}});
    qint64 after = monotonicUs();
    const qint64 sent = server_->datagrams().last().firstSentUs;
    // The send is stamped between two readings taken around sendMessage(), so it is stamped during
    // the call on this clock. The control log shows the same value.
    QVERIFY(before <= sent && sent <= after);
    QCOMPARE(controlLog(QStringLiteral("/control/datagrams")).value(QStringLiteral("first_sent_us")).toInteger(), sent);

    QCOMPARE(socket.next().id, id);
    before = monotonicUs();
    // The acknowledgement is stamped when it is received, between the readings taken around the
    // send and the wait.
    socket.acknowledge(driver, id);
    QTRY_COMPARE(server_->acknowledgements().size(), 1);
    after = monotonicUs();
    const qint64 acknowledged = server_->acknowledgements().last().receivedUs;
    QVERIFY(before <= acknowledged && acknowledged <= after);
    QCOMPARE(controlLog(QStringLiteral("/control/acks")).value(QStringLiteral("received_us")).toInteger(), acknowledged);

    before = monotonicUs();
    client_->call(QStringLiteral("More/update"), {{"device_type", "1"}}, {"1"});
    after = monotonicUs();
    // A request is stamped when it is received, inside the call that sent it.
    const qint64 requested = server_->lastRequest(QStringLiteral("More/update"))->receivedUs;
    QVERIFY(before <= requested && requested <= after);
    QCOMPARE(controlLog(QStringLiteral("/control/requests")).value(QStringLiteral("received_us")).toInteger(), requested);
}

void OperatorServerTest::controlShowsNoSecret_data()
{
    // Each row: a request as "key=value" pairs; the keys whose values must not be shown.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QStringList>("params");
    QTest::addColumn<QStringList>("secretKeys");
    // Values "@token" and "@code" stand for the current login token and the last SMS code, filled
    // in at run time.
    QTest::newRow("password login") << QStringLiteral("Tc/login") << QStringList{"mobile=13800000000", "pwd=Pw-0451", "device_id=D"}
                                    << QStringList{"pwd"};
    QTest::newRow("token login") << QStringLiteral("Tc/tokenLogin")
                                 << QStringList{"mobile=13800000000", "token=@token", "device_id=D", "apns_token=ab12cd34ef56"}
                                 << QStringList{"token", "apns_token"};
    QTest::newRow("SMS code") << QStringLiteral("Tc/validate2")
                              << QStringList{"mobile=13800000000", "device_type=10", "device_id=D", "vcode=@code", "pop_code="}
                              << QStringList{"vcode"};
    QTest::newRow("password change") << QStringLiteral("Tc/changePwd") << QStringList{"id=10001", "oldpwd=Old-7731", "newpwd=New-8842"}
                                     << QStringList{"oldpwd", "newpwd"};
    QTest::newRow("certification") << QStringLiteral("Tc/Certification")
                                   << QStringList{"id=10001", "card=11010519491231002x", "vcode=@code", "name=张师傅",
                                                  "cardID=6222020200112233446"}
                                   << QStringList{"card", "vcode", "cardID"};
    QTest::newRow("withdrawal password") << QStringLiteral("Pay/setTcerDrawPwd2")
                                         << QStringList{"driving_licence=110", "draw_pwd=908172", "vcode=554433"}
                                         << QStringList{"draw_pwd", "vcode"};
}

void OperatorServerTest::controlShowsNoSecret()
{
    QFETCH(QString, operation);
    QFETCH(QStringList, params);
    QFETCH(QStringList, secretKeys);
    QString token;
    // The login uses device "D", so the token login row can reuse the token on the same device.
    QVERIFY(loggedInDriver(kMobile, QStringLiteral("D"), &token));
    // A code is sent so the rows that ask for "@code" have a real one.
    client_->call(QStringLiteral("Yc/sendMsg"), {{"mobile", kMobile}}, {kMobile});
    QStringList secrets{token, QStringLiteral("secret&=1")};  // the login above: its token and password
    OperatorTestClient::Params request;
    QStringList signedValues;
    for (const QString &pair : params) {
        const QString key = pair.section(QLatin1Char('='), 0, 0);
        QString value = pair.section(QLatin1Char('='), 1);
        if (value == QLatin1String("@token"))
            value = token;
        else if (value == QLatin1String("@code"))
            value = server_->lastSmsCode(kMobile);
        // All values are signed in their listed order. Values under secret keys join the list of
        // strings that must not appear.
        request.append({key, value});
        signedValues.append(value);
        if (secretKeys.contains(key))
            secrets.append(value);
    }
    const QJsonObject reply = client_->call(operation, request, signedValues).object();
    // A token returned by the operation is a secret too.
    if (reply.contains(QStringLiteral("login_token")))
        secrets.append(reply.value(QStringLiteral("login_token")).toString());

    ControlInterface control(*server_);
    QByteArray shown;
    // The JSON of the four views, joined, is searched for every secret.
    for (const QString path : {"/control/requests", "/control/drivers", "/control/status", "/control/pushes"})
        shown += control.handle(QStringLiteral("GET"), path, QString(), {}).body.toJson();
    for (const QString &secret : std::as_const(secrets)) {
        // An empty string is found in any text, so each secret must have a value for the search to
        // mean something.
        QVERIFY(!secret.isEmpty());
        QVERIFY2(!shown.contains(secret.toUtf8()), qPrintable(secret));
    }
    // Masked, not left out: the log still says the field was there.
    const QJsonArray log = control.handle(QStringLiteral("GET"), QStringLiteral("/control/requests"),
                                          QStringLiteral("operation=") + operation, {}).body.array();
    QVERIFY(!log.isEmpty());
    const QJsonObject fields = log.last().toObject().value(QStringLiteral("fields")).toObject();
    // Secret fields stay in the log, masked as "***". Every other field shows its value unchanged.
    for (const QString &key : secretKeys)
        QCOMPARE(fields.value(key).toString(), QStringLiteral("***"));
    for (const auto &[key, value] : std::as_const(request)) {
        if (!secretKeys.contains(key))
            QCOMPARE(fields.value(key).toString(), value);
    }
}

void OperatorServerTest::controlSetsAFixedReply()
{
    ControlInterface control(*server_);
    auto setFault = [&](const QJsonObject &body) {
        return control.handle(QStringLiteral("POST"), QStringLiteral("/control/faults"), QString(), QJsonDocument(body).toJson());
    };
    // A fixed reply needs a body, and that body must be a JSON object. A string, even one holding
    // "[]", gets 400.
    QCOMPARE(setFault({{"operation", "More/update"}, {"kind", "reply"}}).status, 400);
    QCOMPARE(setFault({{"operation", "More/update"}, {"kind", "reply"}, {"body", "[]"}}).status, 400);
    const QJsonObject fixed{{"error", 0}, {"errormsg", ""}, {"max_version", 999}, {"bz", "强制升级"}, {"url", "http://example.invalid/"}};
    QCOMPARE(setFault({{"operation", "More/update"}, {"kind", "reply"}, {"body", fixed}, {"times", 1}}).status, 200);
    // The reply is exactly the object set, and the log names the fault "fixed reply".
    QCOMPARE(client_->call(QStringLiteral("More/update"), {{"device_type", "10"}}, {"10"}).object(), fixed);
    QCOMPARE(server_->lastRequest(QStringLiteral("More/update"))->fault, QStringLiteral("fixed reply"));
    // Once only, and the model's own answer comes back.
    QCOMPARE(client_->call(QStringLiteral("More/update"), {{"device_type", "10"}}, {"10"}).object().value("max_version").toInt(), 150);
}

void OperatorServerTest::logsKeepTheNewestEntries()
{
    Options options = Options::forTests();
    // Every log keeps its three newest entries. Without resends each datagram goes out once, so
    // socket.next() below meets exactly one copy.
    options.logEntries = 3;
    options.maxResends = 0;
    OperatorServer server(options);
    QVERIFY(server.start());
    OperatorTestClient client(server.apiHost(), options.signSalt);
    DriverSeed seed;
    seed.mobile = kMobile;
    const qint64 driver = server.seedDriver(seed);
    for (int city = 101; city <= 105; ++city)
        server.addCompany({{"tc_name", QStringLiteral("C%1").arg(city)}, {"city_id", city}});  // cities it serves
    DriverSocket socket(server.locationUdpPort());
    QList<quint64> messages;
    for (int i = 1; i <= 5; ++i) {
        // Five different numbers, so that no number gets two codes within the resend interval.
        const QString mobile = QStringLiteral("1380000010%1").arg(i);  // one code a minute to a number
        client.call(QStringLiteral("Yc/sendMsg"), {{"mobile", mobile}}, {mobile});
        // Cities 101 to 105 tell the reports apart. Each is awaited before the next step, so that
        // the log order is known.
        socket.report(driver, 100 + i, 1, 116.4, 39.9);  // the city tells the reports apart
        QTRY_VERIFY(!server.reports().isEmpty() && server.reports().last().city == 100 + i);
        // Five datagrams, each read once, with its id kept in messages.
        messages.append(server.sendMessage(driver, Messenger::system(QString::number(i)), OperatorServer::ByDatagram));
        QCOMPARE(socket.next().id, messages.last());
    }
    // The acknowledgement of a datagram still in the log matches it; one of a dropped datagram matches nothing.
    socket.acknowledge(driver, messages.at(4));
    socket.acknowledge(driver, messages.at(0));
    QTRY_COMPARE(server.acknowledgements().size(), 2);
    QVERIFY(server.acknowledgements().at(0).matched);
    QVERIFY(!server.acknowledgements().at(1).matched);
    QVERIFY(server.datagrams().last().acknowledged);

    // Request ids count from 1 across all five requests, so the three kept are 3 to 5. In the same
    // way reports start at city 103 and datagrams at the third message.
    QCOMPARE(server.requests().size(), 3);
    QCOMPARE(server.requests().first().id, 3);
    QCOMPARE(server.reports().size(), 3);
    QCOMPARE(server.reports().first().city, 103);
    QCOMPARE(server.smsMessages().size(), 3);
    QCOMPARE(server.datagrams().size(), 3);
    QCOMPARE(server.datagrams().first().messageId, messages.at(2));
    // Three more acknowledgements make five in all. The acknowledgement log keeps the last three,
    // ending with the fourth message.
    socket.acknowledge(driver, messages.at(1));
    socket.acknowledge(driver, messages.at(2));
    socket.acknowledge(driver, messages.at(3));
    QTRY_VERIFY(server.acknowledgements().last().messageId == messages.at(3));
    QCOMPARE(server.acknowledgements().size(), 3);
}

void OperatorServerTest::bodiesAboveTheLimitAreRefused_data()
{
    // What goes on one connection, each part once the answers to the parts before it have come; the
    // answers expected in order; whether the operator closes the connection by itself (it waits for
    // the rest of a refused body, and throws it away, before it closes).
    QTest::addColumn<QList<QByteArray>>("writes");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<bool>("closes");
    // A declared body four times the limit, which one row below sends in two writes.
    const QByteArray large = withLength(kBodyLimit * 4);
    QTest::newRow("declared above the limit") << QList<QByteArray>{withLength(kBodyLimit + 1)} << QList<int>{413} << true;
    // A head declaring 10^12 bytes, with no body sent. The refusal comes at once, and the
    // connection stays open while the server waits for a body that never arrives.
    QTest::newRow("declared far above, only the head sent")
        << QList<QByteArray>{head("Content-Length: 1000000000000\r\n")} << QList<int>{413} << false;
    // A length too long for a 64-bit integer is refused as too large, and the connection closes.
    QTest::newRow("declared with more digits than a number holds")
        << QList<QByteArray>{head("Content-Length: 99999999999999999999999\r\n")} << QList<int>{413} << true;
    QTest::newRow("chunks above the limit") << QList<QByteArray>{chunked(kBodyLimit + 1, true)} << QList<int>{413} << true;
    // Exactly kBodyLimit bytes is taken. The next request, one byte over, is refused on the same
    // connection.
    QTest::newRow("at the limit, then above, on a kept connection")
        << QList<QByteArray>{withLength(kBodyLimit), withLength(kBodyLimit + 1)} << QList<int>{200, 413} << true;
    QTest::newRow("chunks at the limit, then above")
        << QList<QByteArray>{chunked(kBodyLimit), chunked(kBodyLimit + 1)} << QList<int>{200, 413} << true;
    // A 20-byte request plus the first 2000 bytes of the large one, with the rest in the second
    // write. The refusal comes after the first answer.
    QTest::newRow("refused head right behind another request")
        << QList<QByteArray>{withLength(20) + large.left(2000), large.mid(2000)} << QList<int>{200, 413} << true;
    QTest::newRow("another transfer coding") << QList<QByteArray>{head("Transfer-Encoding: gzip\r\n") + "abc"}
                                             << QList<int>{400} << true;
    // A request and a refused one in the same write: the first is answered in full, then the refusal.
    const QByteArray first = withLength(20);
    // "zz" is not hexadecimal, so the chunk size is unreadable. The first request is still
    // answered in full.
    QTest::newRow("unreadable chunk size behind a request in one write")
        << QList<QByteArray>{first + head("Transfer-Encoding: chunked\r\n") + "zz\r\nmobile=1\r\n0\r\n\r\n"} << QList<int>{200, 400}
        << true;
    // A head larger than 80 KB gets 431 instead of 413.
    QTest::newRow("head over 80 KB behind a request in one write")
        << QList<QByteArray>{first + head("X-Pad: " + QByteArray(81 * 1024, 'p') + "\r\nContent-Length: 0\r\n")}
        << QList<int>{200, 431} << true;
    QTest::newRow("whole body above the limit behind a request in one write")
        << QList<QByteArray>{first + withLength(kBodyLimit + 1)} << QList<int>{200, 413} << true;
    QTest::newRow("two requests, then a refused one, in one write")
        << QList<QByteArray>{first + first + withLength(kBodyLimit + 1)} << QList<int>{200, 200, 413} << true;
    // Requests ahead in the same write are looked at once only, however many writes they span.
    const QByteArray second = withLength(1000);
    QTest::newRow("a request and the start of another, then its end and one above the limit")
        << QList<QByteArray>{first + second.left(300), second.mid(300) + withLength(kBodyLimit + 1)} << QList<int>{200, 200, 413}
        << true;
    // Leading zeros add nothing to a chunk's size.
    QTest::newRow("chunk sizes with leading zeros")
        << QList<QByteArray>{head("Transfer-Encoding: chunked\r\n") + "0000000000000000000000e\r\nmobile=1380000\r\n"
                             "0000000000000000000000\r\n\r\n"}
        << QList<int>{200} << false;

    // Framing the HTTP server would read otherwise than it was looked at: refused, alone and right
    // behind a request in one write, before anything of it reaches the server (a body of 64 MiB
    // read as none, a second request hidden in the first one's length).
    const QByteArray chunkedHead = head("Transfer-Encoding: chunked\r\n");
    // Fourteen bytes, matching chunk size "e" and Content-Length: 14 in the rows below.
    const QByteArray body14 = "mobile=1380000";
    const QList<std::tuple<const char *, QByteArray, int>> invalid = {
        {"chunk size written 0x", chunkedHead + "0x4000000\r\n" + body14 + "\r\n0\r\n\r\n", 400},
        {"chunk size with a sign", chunkedHead + "+e\r\n" + body14 + "\r\n0\r\n\r\n", 400},
        {"chunk size with a blank and no extension", chunkedHead + "e \r\n" + body14 + "\r\n0\r\n\r\n", 400},
        {"chunk extension without a name", chunkedHead + "e;=x\r\n" + body14 + "\r\n0\r\n\r\n", 400},
        {"chunk lines ending in a bare LF", chunkedHead + "e\n" + body14 + "\n0\n\n", 400},
        {"chunk data followed by other bytes than CR LF", chunkedHead + "7\r\nmobile=XY7\r\n1380000\r\n0\r\n\r\n", 400},
        {"trailer fields", chunkedHead + "e\r\n" + body14 + "\r\n0\r\nX-Trailer: 1\r\n\r\n", 400},
        {"two Content-Length headers that differ",
         head("Content-Length: 14\r\nContent-Length: 80\r\n") + body14 + withLength(kBodyLimit - 100).left(66), 400},
        {"Content-Length list of two values", head("Content-Length: 14, 80\r\n") + body14, 400},
        {"Content-Length list of the same value twice", head("Content-Length: 14, 14\r\n") + body14, 400},
        {"Content-Length with a sign", head("Content-Length: +14\r\n") + body14, 400},
        {"Content-Length beside Transfer-Encoding",
         head("Content-Length: 14\r\nTransfer-Encoding: chunked\r\n") + "e\r\n" + body14 + "\r\n0\r\n\r\n", 400},
        {"chunked beside another coding", head("Transfer-Encoding: gzip, chunked\r\n") + "e\r\n" + body14 + "\r\n0\r\n\r\n", 400},
        {"a header line folded onto the one before", head("X-Note: a\r\n Content-Length: 14\r\n") + body14, 400},
        {"a blank before a header's colon", head("Content-Length : 14\r\n") + body14, 400},
        {"a header line without a colon", head("X-Note\r\nContent-Length: 14\r\n") + body14, 400},
        {"a bare CR in a header line", head("X-Note: a\rContent-Length: 14\r\n") + body14, 400},
        {"a bare CR in the request line",
         "POST /taxi/index.php/Mobile/Yc/sendMsg HTTP/1.1\rHost: 127.0.0.1\r\nContent-Length: 14\r\n\r\n" + body14, 400},
        {"a control character in a header value", head("X-Note: a\x01b\r\nContent-Length: 14\r\n") + body14, 400},
        {"DEL in a header value", head("X-Note: a\x7f\r\nContent-Length: 14\r\n") + body14, 400},
        {"two Host headers", head("Host: 127.0.0.2\r\nContent-Length: 14\r\n") + body14, 400},
        {"Transfer-Encoding on an HTTP/1.0 request",
         http10("Transfer-Encoding: chunked\r\n") + "e\r\n" + body14 + "\r\n0\r\n\r\n", 400},
        {"more than 100 header fields",
         head([] {
             QByteArray fields;
             for (int i = 0; i < 98; ++i)
                 fields += "X-Field-" + QByteArray::number(i) + ": 1\r\n";
             return fields + "Content-Length: 14\r\n";
         }()) + body14,
         431},
    };
    // Each framing row runs twice: alone, and behind a valid request in the same write, where the
    // valid one is answered 200 first.
    for (const auto &[name, wire, status] : invalid) {
        QTest::newRow(name) << QList<QByteArray>{wire} << QList<int>{status} << true;
        QTest::addRow("%s, behind a request in one write", name) << QList<QByteArray>{first + wire} << QList<int>{200, status} << true;
    }
    // What the HTTP server reads as it was looked at passes.
    QTest::newRow("chunk extensions with blanks and a quoted value")
        << QList<QByteArray>{chunkedHead + "e ; note = \"a;b\" ;x\r\n" + body14 + "\r\n0;end\r\n\r\n"} << QList<int>{200} << false;
    // "014" equals 14, so the repeated length agrees. The coding name and the chunk size "E" pass
    // in capitals.
    QTest::newRow("the same Content-Length twice, and a coding in capitals")
        << QList<QByteArray>{head("Content-Length: 14\r\nContent-Length: 014\r\n") + body14
                             + head("Transfer-Encoding: Chunked\r\n") + "E\r\n" + body14 + "\r\n0\r\n\r\n"}
        << QList<int>{200, 200} << false;
    // A tab is allowed in a header value, unlike the control character and DEL above.
    QTest::newRow("a tab in a header value")
        << QList<QByteArray>{head("X-Note: a\tb\r\nContent-Length: 14\r\n") + body14} << QList<int>{200} << false;
    // A request that ends its connection is the last one answered on it, whatever follows.
    QTest::newRow("HTTP/1.0 without keep-alive, another request behind it")
        << QList<QByteArray>{http10("Content-Length: 14\r\n") + body14 + first} << QList<int>{200} << true;
    // Keep-alive is recognised in either case, and the connection stays open for the second
    // request.
    QTest::newRow("HTTP/1.0 with keep-alive, twice")
        << QList<QByteArray>{http10("Connection: Keep-Alive\r\nContent-Length: 14\r\n") + body14,
                             http10("Connection: keep-alive\r\nContent-Length: 14\r\n") + body14}
        << QList<int>{200, 200} << false;
    QTest::newRow("Connection: close, another request behind it")
        << QList<QByteArray>{head("Connection: close\r\nContent-Length: 14\r\n") + body14 + first} << QList<int>{200} << true;
    // 97 extra fields, Content-Length, Host and Content-Type make exactly 100 fields, which
    // passes.
    QTest::newRow("100 header fields")
        << QList<QByteArray>{head([] {
               QByteArray fields;
               for (int i = 0; i < 97; ++i)
                   fields += "X-Field-" + QByteArray::number(i) + ": 1\r\n";
               return fields + "Content-Length: 14\r\n";
           }()) + body14}
        << QList<int>{200} << false;
}

void OperatorServerTest::bodiesAboveTheLimitAreRefused()
{
    QFETCH(QList<QByteArray>, writes);
    QFETCH(QList<int>, expected);
    QFETCH(bool, closes);
    Options options = Options::forTests();
    // The body limit matches kBodyLimit, which the rows are built around.
    options.maxBodyBytes = kBodyLimit;
    OperatorServer server(options);
    QVERIFY(server.start());
    QStringList log;
    // Log lines are gathered. A refusal must leave a line with "refused", and a row answered only
    // 200 must leave none.
    connect(&server, &OperatorServer::logLine, this, [&log](const QString &line) { log.append(line); });

    RawConnection connection(server.apiPort());
    QTcpSocket &socket = connection.socket;
    const QByteArray &received = connection.received;
    QVERIFY(socket.waitForConnected(5000));
    for (qsizetype i = 0; i < writes.size(); ++i) {
        // Write i goes out only after i answers have come. A later part then meets the server with
        // the earlier ones already handled. For i = 0 the wait passes at once.
        QTRY_VERIFY_WITH_TIMEOUT(statuses(received, int(expected.size())).size() >= i, 10000);
        // A connection the server has closed gets no further write.
        if (socket.state() == QAbstractSocket::ConnectedState)
            socket.write(writes.at(i));
    }
    // At most the expected number of answers is parsed, so this compares what came with what the
    // row expects, in order.
    QTRY_COMPARE_WITH_TIMEOUT(statuses(received, int(expected.size())), expected, 10000);
    if (closes)
        QTRY_COMPARE_WITH_TIMEOUT(socket.state(), QAbstractSocket::UnconnectedState, 10000);
    socket.abort();
    const bool refusal = expected.count(200) < expected.size();
    QCOMPARE(std::any_of(log.cbegin(), log.cend(), [](const QString &line) { return line.contains(QLatin1String("refused")); }),
             refusal);

    // Only what was answered 200 reached the business API, and the next request is served at once.
    const QList<RequestRecord> requests = server.requests();
    // Refused requests are not logged as requests, and no logged body exceeds the limit.
    QCOMPARE(requests.size(), expected.count(200));
    for (const RequestRecord &request : requests)
        QVERIFY(request.rawBody.size() <= kBodyLimit);
    OperatorTestClient client(server.apiHost(), options.signSalt);
    bool ok = false;
    // After the refusals the server still serves a fresh connection at once.
    QCOMPARE(errorOf(client.call(QStringLiteral("Yc/sendMsg"), {{"mobile", kMobile}}, {kMobile}, &ok)), 0);
    QVERIFY(ok);
}

void OperatorServerTest::stalledRequestsAndIdleConnectionsAreClosed_data()
{
    // What goes on one connection at once; the answers expected, in order, before the operator closes
    // it by itself; how much later the answer to Yc/sendMsg comes (0: at once).
    QTest::addColumn<QByteArray>("wire");
    QTest::addColumn<QList<int>>("expected");
    QTest::addColumn<int>("answerDelayMs");
    const QByteArray request = withLength(20);
    // The head lacks its final CR LF, so it never ends.
    const QByteArray headWithoutItsEnd = head("Content-Length: 20\r\n").chopped(2);
    // The last five of the twenty body bytes are missing.
    const QByteArray bodyWithoutItsEnd = withLength(20).chopped(5);
    // chunked(100) is one chunk of size 0x64. Cutting 30 bytes drops the seven-byte end
    // "\r\n0\r\n\r\n" and the last 23 bytes of data.
    const QByteArray chunksWithoutTheirEnd = chunked(100).chopped(30);
    QTest::newRow("stalled head") << headWithoutItsEnd << QList<int>{408} << 0;
    QTest::newRow("stalled body") << bodyWithoutItsEnd << QList<int>{408} << 0;
    QTest::newRow("stalled chunks") << chunksWithoutTheirEnd << QList<int>{408} << 0;
    QTest::newRow("stalled head behind a request") << request + headWithoutItsEnd << QList<int>{200, 408} << 0;
    QTest::newRow("stalled body behind a request") << request + bodyWithoutItsEnd << QList<int>{200, 408} << 0;
    // Idle connections close without an answer.
    QTest::newRow("idle from the start") << QByteArray() << QList<int>{} << 0;
    QTest::newRow("idle after a request") << request << QList<int>{200} << 0;
    // A request whose answer comes later is neither idle nor stalled.
    QTest::newRow("answer later than the idle time") << request << QList<int>{200} << 1000;
}

void OperatorServerTest::stalledRequestsAndIdleConnectionsAreClosed()
{
    QFETCH(QByteArray, wire);
    QFETCH(QList<int>, expected);
    QFETCH(int, answerDelayMs);
    Options options = Options::forTests();
    // A request that stalls for 200 ms gets 408. An idle connection closes after 400 ms.
    options.stalledRequestMs = 200;
    options.idleConnectionMs = 400;
    OperatorServer server(options);
    QVERIFY(server.start());
    if (answerDelayMs > 0)
        server.setFault(QStringLiteral("Yc/sendMsg"), Fault::slow(answerDelayMs));
    QStringList log;
    connect(&server, &OperatorServer::logLine, this, [&log](const QString &line) { log.append(line); });

    RawConnection connection(server.apiPort());
    QVERIFY(connection.socket.waitForConnected(5000));
    connection.socket.write(wire);
    // The test waits until the server closes the connection by itself.
    QTRY_VERIFY_WITH_TIMEOUT(!connection.open(), 10000);
    // Every answer came whole, and nothing after them.
    QCOMPARE(statuses(connection.received, int(expected.size()) + 1), expected);
    // The log has a line with "(408)" exactly when a stall was answered.
    QCOMPARE(std::any_of(log.cbegin(), log.cend(), [](const QString &line) { return line.contains(QLatin1String("(408)")); }),
             expected.contains(408));
    QCOMPARE(server.requests().size(), expected.count(200));
}

void OperatorServerTest::crowdOfConnectionsLeavesRoomForARequest_data()
{
    // The crowd: connections idle after a request, or with a request standing still half way behind it.
    QTest::addColumn<bool>("halfWay");
    QTest::newRow("idle connections") << false;
    QTest::newRow("requests standing still") << true;
}

void OperatorServerTest::crowdOfConnectionsLeavesRoomForARequest()
{
    QFETCH(bool, halfWay);
    Options options = Options::forTests();
    // Room for eight connections, while twenty are opened.
    options.maxConnections = 8;
    OperatorServer server(options);
    QVERIFY(server.start());
    std::vector<std::unique_ptr<RawConnection>> crowd;
    for (int i = 0; i < 20; ++i) {
        RawConnection &member = *crowd.emplace_back(std::make_unique<RawConnection>(server.apiPort()));
        QVERIFY(member.socket.waitForConnected(5000));
        // Its answer tells that the operator has read all of the write.
        member.socket.write(withLength(20) + (halfWay ? head("Content-Length: 20\r\n").chopped(2) : QByteArray()));
        // Each member waits for its answer before the next connects, so connection age follows
        // index order.
        QTRY_COMPARE_WITH_TIMEOUT(statuses(member.received, 1), QList<int>{200}, 10000);
    }
    auto open = [&crowd] { return std::count_if(crowd.cbegin(), crowd.cend(), [](const auto &member) { return member->open(); }); };
    QTRY_COMPARE_WITH_TIMEOUT(open(), 8, 10000);
    // The oldest went to make room: idle ones without a word, a request under way answered 503.
    for (std::size_t i = 0; i < crowd.size(); ++i) {
        // The twelve oldest (20 - 8) are closed. Those with a request under way were answered 503
        // after their 200.
        QCOMPARE(!crowd[i]->open(), i < 12);
        QCOMPARE(statuses(crowd[i]->received, 3), i < 12 && halfWay ? QList<int>({200, 503}) : QList<int>{200});
    }

    // A request still gets its answer, on a connection of its own.
    OperatorTestClient client(server.apiHost(), options.signSalt);
    bool ok = false;
    // The client's connection needs room too. One more of the crowd is dropped for it, leaving
    // seven.
    QCOMPARE(errorOf(client.call(QStringLiteral("Yc/sendMsg"), {{"mobile", kMobile}}, {kMobile}, &ok)), 0);
    QVERIFY(ok);
    QTRY_COMPARE(open(), 7);
}

void OperatorServerTest::requestsNotYetReadKeepTheirConnections()
{
    Options options = Options::forTests();
    // Two places, one of which the stalled request below takes.
    options.maxConnections = 2;
    OperatorServer server(options);
    QVERIFY(server.start());
    // One place is held by a request standing still half way behind an answered one (whose answer
    // tells that the operator has read the whole write).
    RawConnection stalled(server.apiPort());
    QVERIFY(stalled.socket.waitForConnected(5000));
    // A 20-byte request, then a head without its end, left standing still.
    stalled.socket.write(withLength(20) + head("Content-Length: 20\r\n").chopped(2));
    QTRY_COMPARE_WITH_TIMEOUT(statuses(stalled.received, 1), QList<int>{200}, 10000);

    // Two clients connect and send their requests before the operator reads either: it accepts both at
    // once, and the second needs room while the first one's request still waits unread.
    RawConnection first(server.apiPort());
    RawConnection second(server.apiPort());
    // The blocking waits do not run the event loop, so the server, in this same thread, has read
    // neither request when both are sent.
    for (RawConnection *client : {&first, &second}) {
        QVERIFY(client->socket.waitForConnected(5000));
        client->socket.write(withLength(20));
        QVERIFY(client->socket.waitForBytesWritten(5000));
    }
    // Both are answered; the room came from the request that stood still.
    QTRY_COMPARE_WITH_TIMEOUT(statuses(first.received, 1), QList<int>{200}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(second.received, 1), QList<int>{200}, 10000);
    QTRY_VERIFY(!stalled.open());
    // The stalled connection made the room. Its half-sent request was answered 503 after its
    // earlier 200.
    QCOMPARE(statuses(stalled.received, 3), (QList<int>{200, 503}));
}

void OperatorServerTest::unreadAnswersHoldBackTheNextRequests()
{
    // Answers of a quarter of a megabyte, like a passenger's voice clip; at most two of them unsent.
    constexpr qint64 kAnswerBytes = 256 * 1024;
    constexpr int kRequests = 100;
    HttpLimits limits;
    // Room for two unsent answers. A connection with more waiting has its next requests held back.
    limits.maxUnsentAnswerBytes = 2 * kAnswerBytes;
    QHttpServer http;
    // The limited listener is bound in place of a plain one, so the HTTP server gets its
    // connections through it.
    auto *tcp = new LimitedTcpServer(limits);
    QVERIFY(tcp->listen(QHostAddress::LocalHost, 0));
    http.bind(tcp);
    int clipsAnswered = 0;
    qint64 mostUnsent = 0;
    // Every path reaches this handler. /clip gets a 256 KB answer, and anything else gets "ok".
    http.setMissingHandler([&](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        if (request.url().path() != QLatin1String("/clip")) {
            responder.write("ok", "text/plain");
            return;
        }
        // Each clip says which request it answers.
        responder.write(request.url().query().toLatin1() + ':' + QByteArray(kAnswerBytes, 'v'), "audio/mpeg");
        ++clipsAnswered;
        // The bytes still unsent on the socket right after each clip answer. Their largest value
        // must stay within the limit.
        mostUnsent = qMax(mostUnsent, responder.socket()->bytesToWrite());
    });

    // A peer pipelines requests for clips and reads nothing: its socket takes one byte and leaves the
    // rest of the answers with the network.
    QTcpSocket quiet;
    // A one-byte read buffer stops the socket reading from the network. The kernel buffers fill
    // and the server's writes back up.
    quiet.setReadBufferSize(1);
    quiet.connectToHost(QHostAddress::LocalHost, tcp->serverPort());
    QVERIFY(quiet.waitForConnected(5000));
    QByteArray clips;
    for (int i = 0; i < kRequests; ++i)
        clips += "GET /clip?" + QByteArray::number(i) + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    quiet.write(clips);
    // Another peer pipelines as many small requests and reads its answers. The HTTP server reads one
    // request of each connection at a time, so by the last of these answers the quiet connection has
    // had its turn for every one of its requests.
    RawConnection other(tcp->serverPort());
    QVERIFY(other.socket.waitForConnected(5000));
    QByteArray small;
    for (int i = 0; i < kRequests; ++i)
        small += "GET /small HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    other.socket.write(small);
    // All 100 small answers must arrive, which shows the server kept serving other connections
    // while the quiet one was held back.
    QTRY_COMPARE_WITH_TIMEOUT(statuses(other.received, kRequests).size(), kRequests, 20000);
    // The unsent answers stayed within the bound (and the one answer that went past it): the requests
    // behind them waited.
    QVERIFY2(mostUnsent <= limits.maxUnsentAnswerBytes + kAnswerBytes + 1024, qPrintable(QString::number(mostUnsent)));
    // Some clip requests were still unanswered, held back behind the unsent answers.
    QVERIFY(clipsAnswered < kRequests);

    // The peer reads at last: every answer comes, in order.
    QByteArray received;
    connect(&quiet, &QTcpSocket::readyRead, this, [&] { received += quiet.readAll(); });
    // Removing the buffer limit lets the socket read again. The readAll() takes what was buffered
    // before the connection above.
    quiet.setReadBufferSize(0);
    received += quiet.readAll();
    QTRY_COMPARE_WITH_TIMEOUT(rawAnswers(received, kRequests).size(), kRequests, 20000);
    const QList<RawAnswer> answers = rawAnswers(received, kRequests);
    for (int i = 0; i < kRequests; ++i) {
        QCOMPARE(answers.at(i).status, 200);
        // Each answer starts with its own index, so they come in request order. Request 42, for
        // example, gets 262144 + 2 + 1 = 262147 bytes.
        QVERIFY(answers.at(i).body.startsWith(QByteArray::number(i) + ':'));
        QCOMPARE(answers.at(i).body.size(), kAnswerBytes + QByteArray::number(i).size() + 1);
    }
    // Holding back answers kept the quiet connection open.
    QCOMPARE(quiet.state(), QAbstractSocket::ConnectedState);
}

void OperatorServerTest::requestLogStaysWithinItsBytes()
{
    Options options = Options::forTests();
    // The log may hold 512 KB in all, counted over the bodies, files, replies and decoded fields
    // of its records.
    options.logBytes = 512 * 1024;
    OperatorServer server(options);
    QVERIFY(server.start());
    OperatorTestClient client(server.apiHost(), options.signSalt);
    // What the log holds, counted as the operator counts it at the least: bodies, files, replies, and
    // the decoded fields at two bytes a character.
    auto held = [&server] {
        qint64 bytes = 0;
        for (const RequestRecord &request : server.requests()) {
            bytes += request.rawBody.size() + request.replyBody.size();
            for (const auto &field : request.fields)
                bytes += 2 * (field.first.size() + field.second.size());
            for (const UploadedFile &file : request.files)
                bytes += file.data.size();
        }
        return bytes;
    };
    // 40,960 characters, which is 40,960 raw bytes plus 81,926 bytes as a decoded field. That is
    // over 120 KB per request by this count, so no more than four fit in 512 KB.
    const QString pad(40 * 1024, QLatin1Char('p'));
    for (int i = 0; i < 20; ++i) {
        QCOMPARE(errorOf(client.call(QStringLiteral("More/update"), {{"device_type", "10"}, {"pad", pad}}, {"10"})), 0);
        QVERIFY2(held() <= options.logBytes, qPrintable(QString::number(held())));
    }
    // Older requests went; the newest are kept whole.
    const QList<RequestRecord> kept = server.requests();
    QVERIFY(kept.size() < 20);
    QVERIFY(kept.size() >= 2);
    // The newest request, number 20, is kept whole with its full field.
    QCOMPARE(kept.last().id, 20);
    QCOMPARE(kept.last().field(QStringLiteral("pad")), pad);
    QVERIFY(!kept.last().contentDropped);

    // A request larger than the whole bound on its own is kept without its contents.
    const QString huge(300 * 1024, QLatin1Char('h'));
    QCOMPARE(errorOf(client.call(QStringLiteral("More/update"), {{"device_type", "10"}, {"pad", huge}}, {"10"})), 0);
    QVERIFY(held() <= options.logBytes);
    const RequestRecord last = server.requests().last();
    QCOMPARE(last.id, 21);
    QVERIFY(last.contentDropped);
    QVERIFY(last.rawBody.isEmpty());
    QCOMPARE(last.status, 200);
    QCOMPARE(last.signature, SignatureCheck::Valid);
}

void OperatorServerTest::requestOfManyFieldsIsListedWhileOthersAreServed()
{
    ControlInterface control(*server_);
    // The control interface listens on a port of its own, where the listing is requested below.
    QVERIFY(control.start(0, nullptr));
    // 64,000 small fields (565 KB), to an operation the table does not hold: no signature needed.
    constexpr int kFields = 64000;
    // "f0=1" and then "&fN=1" up to f63999, for 64,000 fields in one form body.
    QByteArray body = "f0=1";
    for (int i = 1; i < kFields; ++i)
        body += "&f" + QByteArray::number(i) + "=1";
    QCOMPARE(client_->post(client_->apiUrl(QStringLiteral("X/manyFields")), body).status, 200);

    // The request log is listed, and a plain request comes on another connection right behind.
    RawConnection listing(control.port());
    RawConnection plain(server_->apiPort());
    QVERIFY(listing.socket.waitForConnected(5000));
    QVERIFY(plain.socket.waitForConnected(5000));
    listing.socket.write("GET /control/requests HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    plain.socket.write(withLength(20));
    // Both answers must come within ten seconds: the listing of this large log, and a plain
    // request on the API meanwhile.
    QTRY_COMPARE_WITH_TIMEOUT(statuses(plain.received, 1), QList<int>{200}, 10000);
    QTRY_COMPARE_WITH_TIMEOUT(statuses(listing.received, 1), QList<int>{200}, 10000);

    // The log kept the first fields of the request, and says how many more it had.
    const QJsonArray listed = QJsonDocument::fromJson(rawAnswers(listing.received, 1).at(0).body).array();
    const auto many = std::find_if(listed.begin(), listed.end(), [](const QJsonValue &entry) {
        return entry.toObject().value(QStringLiteral("operation")).toString() == QLatin1String("X/manyFields");
    });
    QVERIFY(many != listed.end());
    const QJsonObject fields = many->toObject().value(QStringLiteral("fields")).toObject();
    // Only the first kLoggedFields fields are listed, f0 up to the one before that count.
    // fields_dropped gives how many more the request had.
    QCOMPARE(fields.size(), RequestRecord::kLoggedFields);
    QCOMPARE(fields.value(QStringLiteral("f0")).toString(), QStringLiteral("1"));
    QVERIFY(fields.contains(QStringLiteral("f%1").arg(RequestRecord::kLoggedFields - 1)));
    QVERIFY(!fields.contains(QStringLiteral("f%1").arg(RequestRecord::kLoggedFields)));
    QCOMPARE(many->toObject().value(QStringLiteral("fields_dropped")).toInt(), kFields - RequestRecord::kLoggedFields);
    // The stored record itself keeps no more fields than are listed.
    QCOMPARE(server_->requests().first().fields.size(), RequestRecord::kLoggedFields);
}

void OperatorServerTest::demoMakesOrdersOnceTheDriverReports()
{
    DemoMode::Settings settings;
    // An hour between orders, so the demo's own timer never fires during the test. Orders come
    // only from makeNextOrder().
    settings.intervalMs = 60 * 60 * 1000;
    DemoMode demo(*server_, settings);
    const qint64 driver = demo.start();
    QVERIFY(driver);
    // No order is made while the demo driver has not reported.
    QCOMPARE(demo.makeNextOrder(), qint64(0));

    const QJsonObject login = object(client_->call(QStringLiteral("Tc/login"),
                                                   {{"mobile", settings.mobile}, {"pwd", settings.password}, {"device_id", "D"}},
                                                   {settings.mobile, settings.password, "D"}));
    QCOMPARE(login.value(QStringLiteral("error")).toInt(-1), 0);
    // The demo driver is seeded with payment codes, which show in its login reply.
    QVERIFY(!login.value(QStringLiteral("alipay_qr")).toString().isEmpty());
    DriverSocket socket(server_->locationUdpPort());
    // The demo driver reports duty 2 at 116.40, 39.90.
    socket.report(driver, 131, 2, 116.40, 39.90);
    QTRY_VERIFY(server_->driver(driver)->online);
    const qint64 order = demo.makeNextOrder();
    QVERIFY(order);
    // The order made once the driver is online is offered to it.
    QCOMPARE(socket.next().body.value(QStringLiteral("order_id")).toInteger(), order);
}

QTEST_MAIN(OperatorServerTest)
#include "tst_operator_server.moc"
