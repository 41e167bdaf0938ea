// What a peer sends the operator, as a stranger on the network would: text that the log shows, push
// connections that stand still, crowd in or send overlong lines, a flood of datagrams, and guesses at
// SMS codes and passwords.
#include "AccountService.h"
#include "ControlInterface.h"
#include "DemoMode.h"
#include "LocationWire.h"
#include "LogText.h"
#include "OperatorServer.h"
#include "OperatorTestClient.h"
#include "OrderBook.h"
#include "WalletService.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QUdpSocket>
#include <QUrl>

#include <memory>
#include <vector>

using namespace OuxunOperator;

namespace {

// The operator's clock in the tests that move it by hand.
constexpr qint64 kStartMs = 1700000000000;

// A connection to the push gateway, speaking its line protocol.
struct PushPeer {
    QTcpSocket socket;

    explicit PushPeer(quint16 port) { socket.connectToHost(QHostAddress::LocalHost, port); }
    bool open() const { return socket.state() == QAbstractSocket::ConnectedState; }
    // The next line the gateway sends, as a JSON object; empty when none comes or the connection closes.
    QJsonObject nextLine()
    {
        const auto closed = [this] { return socket.state() == QAbstractSocket::UnconnectedState; };
        if (!QTest::qWaitFor([&] { return socket.canReadLine() || closed(); }, 5000) || !socket.canReadLine())
            return {};
        return QJsonDocument::fromJson(socket.readLine()).object();
    }
    // Registers the installation; its token, empty when the gateway does not answer with one.
    QString registerAs(const QString &installation)
    {
        socket.write(QJsonDocument(QJsonObject{{"op", "register"}, {"device", installation}, {"types", 7}}).toJson(QJsonDocument::Compact)
                     + '\n');
        return nextLine().value(QStringLiteral("token")).toString();
    }
};

// The payload a device receives next, or an empty object.
QJsonObject nextPush(PushPeer &device)
{
    const QJsonObject line = device.nextLine();
    return line.value(QStringLiteral("op")).toString() == QLatin1String("push") ? line.value(QStringLiteral("payload")).toObject()
                                                                                : QJsonObject();
}

// Posts an empty request to the operation named by `text`, as a raw peer writes it; true once the
// server has answered it, its first request.
bool postToPath(OperatorServer &server, const QString &text)
{
    QTcpSocket peer;
    peer.connectToHost(QHostAddress::LocalHost, server.apiPort());
    if (!peer.waitForConnected(5000))
        return false;
    peer.write("POST /taxi/index.php/Mobile/" + QUrl::toPercentEncoding(text)
               + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                 "Content-Length: 0\r\n\r\n");
    return QTest::qWaitFor([&server] { return server.requests().size() == 1 && server.requests().first().answered; });
}

const QString kDriverLicence = QStringLiteral("110101198001010011");
const QString kDriverIdCard = QStringLiteral("11010519491231002x");
const QString kDriverCard = QStringLiteral("6222020200112233446");

int errorOf(const QJsonObject &reply) { return reply.value(QStringLiteral("error")).toInt(-1); }
QString messageOf(const QJsonObject &reply) { return reply.value(QStringLiteral("errormsg")).toString(); }

// The operator on a clock moved by hand, its demo driver (password "123456") and a client that signs
// on that clock.
struct ClockedOperator {
    qint64 now = kStartMs;
    OperatorServer server;
    std::unique_ptr<OperatorTestClient> client;
    qint64 driver = 0;

    ClockedOperator() { server.setTimeSource([this] { return now; }); }
    bool start()
    {
        if (!server.start())
            return false;
        client = std::make_unique<OperatorTestClient>(server.apiHost(), server.options().signSalt);
        DriverSeed seed;
        seed.mobile = kMobile;
        seed.password = QStringLiteral("123456");
        seed.drivingLicence = kDriverLicence;
        driver = server.seedDriver(seed);
        return driver != 0;
    }
    QJsonObject call(const QString &operation, const OperatorTestClient::Params &params, const QStringList &signedValues)
    {
        return client->call(operation, params, signedValues, nullptr, now).object();
    }
    QJsonObject sendCode(const QString &mobile = kMobile) { return call(QStringLiteral("Yc/sendMsg"), {{"mobile", mobile}}, {mobile}); }
    // A new code to the driver's phone, a minute after the last one.
    QString freshCode()
    {
        now += AccountService::kSmsResendMs;
        return errorOf(sendCode()) == 0 ? server.lastSmsCode(kMobile) : QString();
    }
    // The operations that take an SMS code sent to the driver's phone.
    QJsonObject withCode(const QString &operation, const QString &code)
    {
        const QString id = QString::number(driver);
        if (operation == QLatin1String("Tc/forgetPwd"))
            return call(operation, {{"mobile", kMobile}, {"vcode", code}, {"newpwd", "654321"}}, {kMobile, code, "654321"});
        if (operation == QLatin1String("Tc/validate2"))
            return call(operation, {{"mobile", kMobile}, {"device_type", "10"}, {"device_id", "D"}, {"vcode", code}, {"pop_code", ""}},
                        {kMobile, "10", "D", code, ""});
        if (operation == QLatin1String("Tc/Certification"))
            return call(operation, {{"id", id}, {"card", kDriverIdCard}, {"vcode", code}, {"name", "张师傅"}, {"cardID", kDriverCard}},
                        {id, kDriverIdCard, code, kDriverCard});
        if (operation == QLatin1String("Pay/setBankCard"))
            return call(operation, {{"driving_licence", kDriverLicence}, {"vcode", code}, {"bank_card", kDriverCard}}, {kDriverLicence, code, kDriverCard});
        return call(operation, {{"driving_licence", kDriverLicence}, {"draw_mobile", kMobile}, {"vcode", code}, {"draw_pwd", "8888"}},
                    {kDriverLicence, kMobile, code, "8888"});
    }
    // The operations that take the login or the withdrawal password.
    QJsonObject withPassword(const QString &operation, const QString &password)
    {
        const QString id = QString::number(driver);
        if (operation == QLatin1String("Tc/login"))
            return call(operation, {{"mobile", kMobile}, {"pwd", password}, {"device_id", "D"}}, {kMobile, password, "D"});
        if (operation == QLatin1String("Tc/changePwd"))
            return call(operation, {{"id", id}, {"oldpwd", password}, {"newpwd", password}}, {id, password, password});
        if (operation == QLatin1String("Pay/drawByTcer"))
            return call(operation,
                        {{"driving_licence", kDriverLicence}, {"money", "1"}, {"alipay_card", "a@b.cn"}, {"draw_mode", "1"}, {"draw_pwd", password}},
                        {kDriverLicence, "1", "a@b.cn", "1", password});
        return call(operation, {{"driving_licence", kDriverLicence}, {"money", "1"}, {"draw_pwd", password}}, {kDriverLicence, "1", password});
    }
};

bool hasControlCharacter(const QString &line)
{
    return std::any_of(line.cbegin(), line.cend(), [](QChar c) {
        const char16_t u = c.unicode();
        return u < 0x20 || (u >= 0x7f && u <= 0x9f);
    });
}

} // namespace

class OperatorPeerTest : public QObject {
    Q_OBJECT
private slots:
    void peerTextStaysOnItsLogLine_data();
    void peerTextStaysOnItsLogLine();
    void longPeerTextIsCutInTheLog_data();
    void longPeerTextIsCutInTheLog();
    void pushConnectionsThatStandStillAreClosed();
    void pushConnectionsAreBounded_data();
    void pushConnectionsAreBounded();
    void datagramFloodLeavesTheLogAndTheDriversReports();
    void reportsOutsideTheirRangesAreRefused_data();
    void reportsOutsideTheirRangesAreRefused();
    void smsCodeIsSpentAfterWrongTries_data();
    void smsCodeIsSpentAfterWrongTries();
    void passwordsLockAfterWrongTries_data();
    void passwordsLockAfterWrongTries();
    void codeResetEndsTheLoginLock();
    void smsCodesAreLimitedAndExpire();
};

void OperatorPeerTest::peerTextStaysOnItsLogLine_data()
{
    // Where the peer's text goes (a request path, percent-encoded, or a push device id), the character
    // it hides there, and how the log shows that character.
    QTest::addColumn<bool>("inPath");
    QTest::addColumn<QString>("character");
    QTest::addColumn<QString>("escape");
    for (const bool inPath : {true, false}) {
        const char *where = inPath ? "path" : "device id";
        QTest::addRow("line feed in a %s", where) << inPath << QStringLiteral("\n") << QStringLiteral("\\n");
        QTest::addRow("carriage return in a %s", where) << inPath << QStringLiteral("\r") << QStringLiteral("\\r");
        QTest::addRow("NUL in a %s", where) << inPath << QString(QChar(0)) << QStringLiteral("\\x00");
    }
    QTest::addRow("next line (C1) in a path") << true << QString(QChar(0x85)) << QStringLiteral("\\u0085");
}

void OperatorPeerTest::peerTextStaysOnItsLogLine()
{
    QFETCH(bool, inPath);
    QFETCH(QString, character);
    QFETCH(QString, escape);
    QStringList log;  // outlives the server, which may still write while it stops
    OperatorServer server;
    QVERIFY(server.start());
    connect(&server, &OperatorServer::logLine, this, [&log](const QString &line) { log.append(line); });
    // What a forged line would claim.
    const QString claim = QStringLiteral("1999-01-01 00:00:00.000 SMS to 13800000000: 【鸥迅】您的验证码是000000");
    const QString text = QStringLiteral("X") + character + claim;

    if (inPath) {
        QVERIFY(postToPath(server, text));
        QCOMPARE(server.requests().first().operation, text);
    } else {
        PushPeer device(server.pushPort());
        QCOMPARE(device.registerAs(text), OperatorServer::pushTokenFor(text));
    }

    // Written out as the log file holds them, the lines are as many lines as there were events, and the
    // peer's text shows whole on its event's line, the control character as an escape, Chinese as it is.
    QVERIFY(!log.isEmpty());
    QCOMPARE(log.join(QLatin1Char('\n')).split(QLatin1Char('\n')).size(), log.size());
    for (const QString &line : std::as_const(log))
        QVERIFY2(!hasControlCharacter(line), qPrintable(line));
    QVERIFY2(std::any_of(log.cbegin(), log.cend(),
                         [&](const QString &line) { return line.contains(QStringLiteral("X") + escape + claim); }),
             qPrintable(log.join(QLatin1Char('\n'))));
}

void OperatorPeerTest::longPeerTextIsCutInTheLog_data()
{
    // Where the peer's text goes (a request path or a push device id), its length, and how many of its
    // characters the log leaves out.
    // characters the log leaves out, and the character it is made of (counted as one, emoji too).
    QTest::addColumn<bool>("inPath");
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("cut");
    QTest::addColumn<QString>("unit");
    QTest::newRow("path of 50 KB") << true << 50000 << 50000 - int(kLoggedPeerChars) << "p";
    QTest::newRow("path at the bound") << true << int(kLoggedPeerChars) << 0 << "p";
    QTest::newRow("device id of the longest kind taken") << false << 256 << 256 - int(kLoggedPeerChars) << "p";
    QTest::newRow("path of emoji") << true << 1000 << 1000 - int(kLoggedPeerChars) << "😀";
    QTest::newRow("path of emoji at the bound") << true << int(kLoggedPeerChars) << 0 << "😀";
    QTest::newRow("device id of emoji") << false << 256 << 256 - int(kLoggedPeerChars) << "😀";
}

void OperatorPeerTest::longPeerTextIsCutInTheLog()
{
    QFETCH(bool, inPath);
    QFETCH(int, length);
    QFETCH(int, cut);
    QFETCH(QString, unit);
    QStringList log;
    OperatorServer server;
    QVERIFY(server.start());
    connect(&server, &OperatorServer::logLine, this, [&log](const QString &line) { log.append(line); });
    // Letters of no meaning with a Chinese character at the place of the cut, to see it whole; or
    // emoji, each two UTF-16 units.
    QString text = unit.repeated(length);
    if (unit == QLatin1String("p"))
        text[qMin<qsizetype>(kLoggedPeerChars, length) - 1] = QChar(0x8def);

    if (inPath) {
        QVERIFY(postToPath(server, text));
    } else {
        PushPeer device(server.pushPort());
        QCOMPARE(device.registerAs(text), OperatorServer::pushTokenFor(text));
    }

    // Every line naming the text holds its first characters and, when it was longer, how much is left
    // out; the text never shows beyond the bound.
    const QString shown = text.left(kLoggedPeerChars * unit.size());
    const QString marker = cut ? QStringLiteral("…(+%1 chars)").arg(cut) : QString();
    const QStringList naming = log.filter(shown);
    QVERIFY2(naming.size() == (inPath ? 2 : 1), qPrintable(log.join(QLatin1Char('\n'))));
    for (const QString &line : naming) {
        QVERIFY2(line.contains(shown + marker), qPrintable(line));
        QVERIFY2(!line.contains(shown + unit), qPrintable(line));
        QVERIFY2(line.size() < 272 + shown.size(), qPrintable(line));
    }
}

void OperatorPeerTest::pushConnectionsThatStandStillAreClosed()
{
    qint64 now = kStartMs;
    QStringList closures;  // outlives the server
    Options options = Options::forTests();
    OperatorServer server(options);
    server.setTimeSource([&now] { return now; });
    QVERIFY(server.start());
    connect(&server, &OperatorServer::logLine, this, [&closures](const QString &line) {
        if (line.startsWith(QLatin1String("push gateway closed")))
            closures.append(line);
    });

    PushPeer silent(server.pushPort());
    PushPeer halfLine(server.pushPort());
    QVERIFY(silent.socket.waitForConnected(5000) && halfLine.socket.waitForConnected(5000));
    halfLine.socket.write("{\"op\":\"register\",\"dev");
    halfLine.socket.flush();
    // Registered after those two came: its token tells that the gateway has them.
    PushPeer device(server.pushPort());
    const QString token = device.registerAs(QStringLiteral("INSTALL-QUIET"));
    QVERIFY(!token.isEmpty());

    // Half a minute on: the connection that never registered and the line that stands still go, at the
    // latest when the next connection comes. The registered device, silent as well, stays.
    now += options.pushRegisterMs;
    PushPeer next(server.pushPort());
    QVERIFY(!next.registerAs(QStringLiteral("INSTALL-NEXT")).isEmpty());
    QTRY_VERIFY(!silent.open());
    QTRY_VERIFY(!halfLine.open());
    QVERIFY(device.open());
    QVERIFY(server.connectedPushDevices().contains(token));
    const QJsonObject payload{{"msg_type", 3}, {"content", "系统消息"}};
    QVERIFY(server.push(token, payload) > 0);
    QCOMPARE(nextPush(device), payload);

    // Ten minutes later the device, still silent, still gets its pushes.
    now += 10 * 60 * 1000;
    PushPeer later(server.pushPort());
    QVERIFY(!later.registerAs(QStringLiteral("INSTALL-LATER")).isEmpty());
    QVERIFY(server.push(token, payload) > 0);
    QCOMPARE(nextPush(device), payload);

    // A line longer than the bound is refused, the connection closed before it registers anything.
    PushPeer overlong(server.pushPort());
    QVERIFY(overlong.socket.waitForConnected(5000));
    overlong.socket.write("{\"op\":\"register\",\"device\":\"" + QByteArray(options.pushMaxLineBytes, 'x') + "\"}\n");
    QTRY_VERIFY(!overlong.open());
    QCOMPARE(server.connectedPushDevices().size(), 3);

    // The log counts the closures of each second on the operator's clock: the first two in a line of
    // their own, written as the next closure came ten minutes later, and that one as the gateway stops.
    QCOMPARE(closures, QStringList{QStringLiteral("push gateway closed 2 connection(s): 2 not registered within %1 s")
                                       .arg(options.pushRegisterMs / 1000)});
    server.stop();
    QCOMPARE(closures.size(), 2);
    QCOMPARE(closures.last(), QStringLiteral("push gateway closed 1 connection(s): 1 a line over %1 bytes").arg(options.pushMaxLineBytes));
}

void OperatorPeerTest::pushConnectionsAreBounded_data()
{
    // The crowd: connections that say nothing, or that each register a device of their own.
    QTest::addColumn<bool>("registering");
    QTest::newRow("silent crowd") << false;
    QTest::newRow("crowd of registered devices") << true;
}

void OperatorPeerTest::pushConnectionsAreBounded()
{
    QFETCH(bool, registering);
    Options options = Options::forTests();
    options.pushMaxConnections = 8;
    OperatorServer server(options);
    QVERIFY(server.start());
    PushPeer device(server.pushPort());
    const QString token = device.registerAs(QStringLiteral("INSTALL-KEPT"));
    QVERIFY(!token.isEmpty());

    std::vector<std::unique_ptr<PushPeer>> crowd;
    for (int i = 0; i < 20; ++i) {
        PushPeer &member = *crowd.emplace_back(std::make_unique<PushPeer>(server.pushPort()));
        QVERIFY(member.socket.waitForConnected(5000));
        if (registering)
            member.registerAs(QStringLiteral("CROWD-%1").arg(i));
    }
    auto open = [&crowd] { return std::count_if(crowd.cbegin(), crowd.cend(), [](const auto &member) { return member->open(); }); };
    QTRY_COMPARE(open(), 7);
    // Silent connections make room for newer ones, the oldest first; registered devices stay, and
    // newcomers beyond the bound are turned away.
    for (int i = 0; i < 20; ++i)
        QCOMPARE(crowd[i]->open(), registering ? i < 7 : i >= 13);
    QCOMPARE(server.connectedPushDevices().size(), registering ? 8 : 1);

    QVERIFY(device.open());
    const QJsonObject payload{{"msg_type", 6}};
    QVERIFY(server.push(token, payload) > 0);
    QCOMPARE(nextPush(device), payload);
}

void OperatorPeerTest::datagramFloodLeavesTheLogAndTheDriversReports()
{
    qint64 now = kStartMs;
    QStringList log;
    Options options = Options::forTests();
    options.logEntries = 50;
    OperatorServer server(options);
    server.setTimeSource([&now] { return now; });
    QVERIFY(server.start());
    DriverSeed seed;
    seed.mobile = kMobile;
    const qint64 driver = server.seedDriver(seed);
    // The reports tell themselves apart by their cities, cities the operator serves.
    for (int city = 101; city < 220; ++city)
        server.addCompany({{"tc_name", QStringLiteral("C%1").arg(city)}, {"city_id", city}});
    DriverSocket driverSocket(server.locationUdpPort());
    for (int city = 101; city <= 103; ++city) {
        driverSocket.report(driver, city, 1, 116.4, 39.9);
        QTRY_COMPARE(server.reports().size(), city - 100);
    }
    connect(&server, &OperatorServer::logLine, this, [&log](const QString &line) { log.append(line); });

    // The flood: datagrams of no known size or without the header, acknowledgements of nothing sent,
    // and reports from senders the operator does not know, many more than a log keeps. Sent a few at a
    // time, each round closed by a report the test waits for, so that no socket buffer drops any.
    DriverSocket stranger(server.locationUdpPort());
    QUdpSocket junk;
    auto send = [&](const QByteArray &bytes) { junk.writeDatagram(bytes, QHostAddress::LocalHost, server.locationUdpPort()); };
    int refused = 0;
    for (int round = 0; round < 20; ++round) {
        for (int i = 0; i < 10; ++i) {
            send(QByteArray("x\n1999-01-01 stopped"));
            send(QByteArray(26, '\x01'));
            send(QByteArray(18, '\x01'));
            stranger.acknowledge(driver, 12345 + i);
            stranger.report(900000 + i, 131, 1, 116.4, 39.9);
            refused += 4;
        }
        stranger.report(999999, 200 + round, 1, 116.4, 39.9);
        QTRY_COMPARE(server.reports().last().city, 200 + round);
    }
    // Nothing is written while the second lasts; the next refusal after it writes its count.
    QVERIFY2(log.isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
    now += 1000;
    send(QByteArray(3, 'x'));
    QTRY_COMPARE(log.size(), 1);
    QVERIFY2(log.first().contains(QStringLiteral("refused %1 datagram(s)").arg(refused)), qPrintable(log.first()));

    // The drivers' reports are still there; those of unknown senders are kept on their own.
    ControlInterface control(server);
    auto listed = [&control](const QString &query) {
        return control.handle(QStringLiteral("GET"), QStringLiteral("/control/reports"), query, {}).body.array();
    };
    const QJsonArray drivers = listed(QStringLiteral("known_driver=1"));
    QCOMPARE(drivers.size(), 3);
    for (int i = 0; i < 3; ++i) {
        QCOMPARE(drivers.at(i).toObject().value(QStringLiteral("city")).toInt(), 101 + i);
        QCOMPARE(drivers.at(i).toObject().value(QStringLiteral("driver_id")).toInteger(), driver);
    }
    const QJsonArray strangers = listed(QStringLiteral("known_driver=0"));
    QCOMPARE(strangers.size(), options.logEntries);
    QCOMPARE(strangers.last().toObject().value(QStringLiteral("city")).toInt(), 219);
    QVERIFY(!strangers.first().toObject().value(QStringLiteral("known_driver")).toBool(true));
    // All of them, in the order they came.
    const QJsonArray all = listed(QString());
    QCOMPARE(all.size(), 3 + options.logEntries);
    QCOMPARE(all.first().toObject().value(QStringLiteral("city")).toInt(), 101);
    QCOMPARE(all.last().toObject().value(QStringLiteral("city")).toInt(), 219);
}

void OperatorPeerTest::reportsOutsideTheirRangesAreRefused_data()
{
    // A report's position (millionths of a degree), duty state and city, and how the log counts it when
    // refused (empty: taken).
    QTest::addColumn<quint32>("longitude");
    QTest::addColumn<quint32>("latitude");
    QTest::addColumn<int>("duty");
    QTest::addColumn<int>("city");
    QTest::addColumn<QString>("refusal");
    const QString offTheEarth = QStringLiteral("reporting a position off the earth");
    const QString noDuty = QStringLiteral("reporting a duty state other than 1 to 4");
    const QString noCity = QStringLiteral("reporting a city the operator does not know");
    QTest::newRow("every field at its largest") << 0xffffffffu << 0xffffffffu << 65535 << 65535 << offTheEarth;
    QTest::newRow("longitude beyond 180") << 180000001u << 39900000u << 1 << 131 << offTheEarth;
    QTest::newRow("latitude beyond 90") << 116400000u << 90000001u << 1 << 131 << offTheEarth;
    QTest::newRow("duty state 0") << 116410000u << 39910000u << 0 << 131 << noDuty;
    QTest::newRow("duty state 5") << 116410000u << 39910000u << 5 << 131 << noDuty;
    QTest::newRow("duty state 65535") << 116410000u << 39910000u << 65535 << 131 << noDuty;
    QTest::newRow("city 0") << 116410000u << 39910000u << 1 << 0 << noCity;
    QTest::newRow("city 65535") << 116410000u << 39910000u << 1 << 65535 << noCity;
    QTest::newRow("on the ranges' edges, another served city") << 180000000u << 90000000u << 4 << 132 << QString();
    QTest::newRow("off duty and occupied, the driver's city") << 116410000u << 39910000u << 4 << 131 << QString();
}

void OperatorPeerTest::reportsOutsideTheirRangesAreRefused()
{
    QFETCH(quint32, longitude);
    QFETCH(quint32, latitude);
    QFETCH(int, duty);
    QFETCH(int, city);
    QFETCH(QString, refusal);
    qint64 now = kStartMs;
    QStringList log;
    OperatorServer server;
    server.setTimeSource([&now] { return now; });
    QVERIFY(server.start());
    DemoMode::Settings settings;
    settings.intervalMs = 60 * 60 * 1000;
    DemoMode demo(server, settings);
    const qint64 driver = demo.start();
    DriverSocket socket(server.locationUdpPort());
    socket.report(driver, 131, 1, 116.4, 39.9);
    QTRY_COMPARE(server.reports().size(), 1);
    const DriverState placed = *server.driver(driver);
    connect(&server, &OperatorServer::logLine, this, [&log](const QString &line) { log.append(line); });

    QUdpSocket peer;
    peer.writeDatagram(LocationWire::report({quint64(driver), quint16(city), quint16(duty), longitude, latitude}),
                       QHostAddress::LocalHost, server.locationUdpPort());
    if (refusal.isEmpty()) {
        QTRY_COMPARE(server.reports().size(), 2);
        QCOMPARE(server.driver(driver)->longitude, longitude / 1e6);
        QCOMPARE(server.driver(driver)->latitude, latitude / 1e6);
        QCOMPARE(server.driver(driver)->duty, duty);
        return;
    }
    // Counted with the other refused datagrams: once it has been read (a stranger's report after it has
    // been listed), the next refusal a second later writes the line of its second.
    DriverSocket stranger(server.locationUdpPort());
    stranger.report(999999, 131, 1, 116.4, 39.9);
    QTRY_COMPARE(server.reports().size(), 2);
    now += 1000;
    peer.writeDatagram(QByteArray(3, 'x'), QHostAddress::LocalHost, server.locationUdpPort());
    QTRY_COMPARE(log.filter(QStringLiteral("location server refused")).size(), 1);
    const QString line = log.filter(QStringLiteral("location server refused")).first();
    QVERIFY2(line.contains(QStringLiteral("refused 1 datagram(s)")) && line.contains(QStringLiteral("1 ") + refusal),
             qPrintable(line));
    // The driver stays where it was, as it was, and the next order is made there.
    QVERIFY(!server.reports().last().knownDriver);
    const DriverState state = *server.driver(driver);
    QCOMPARE(state.longitude, placed.longitude);
    QCOMPARE(state.latitude, placed.latitude);
    QCOMPARE(state.duty, 1);
    // The demo places it 300 to 1800 m from the driver in any direction (1800 m east or west is more
    // than 0.02 degrees of longitude here): its distance is what holds on every run.
    const QJsonObject order = server.order(demo.makeNextOrder());
    QVERIFY(!order.isEmpty());
    const double meters = OrderBook::distanceMeters(order.value(QStringLiteral("start_lat")).toDouble() / 1e6,
                                                    order.value(QStringLiteral("start_lng")).toDouble() / 1e6, 39.9, 116.4);
    QVERIFY2(meters >= 299.9 && meters <= 1800.1, qPrintable(QString::number(meters)));
}

void OperatorPeerTest::smsCodeIsSpentAfterWrongTries_data()
{
    // Every operation that takes a code goes through the one check; its own error number refuses it.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<int>("refusal");
    QTest::newRow("password reset") << "Tc/forgetPwd" << 2;
    QTest::newRow("code login") << "Tc/validate2" << 1;
    QTest::newRow("certification") << "Tc/Certification" << 2;
    QTest::newRow("bank card") << "Pay/setBankCard" << 2;
    QTest::newRow("withdrawal password") << "Pay/setTcerDrawPwd2" << 2;
}

void OperatorPeerTest::smsCodeIsSpentAfterWrongTries()
{
    QFETCH(QString, operation);
    QFETCH(int, refusal);
    ClockedOperator op;
    QVERIFY(op.start());
    const QString code = op.freshCode();
    QCOMPARE(code.size(), 6);
    const QString wrong = code == QLatin1String("000000") ? QStringLiteral("000001") : QStringLiteral("000000");
    for (int i = 1; i <= AccountService::kSmsCodeTries; ++i) {
        const QJsonObject reply = op.withCode(operation, wrong);
        QCOMPARE(errorOf(reply), refusal);
        QCOMPARE(messageOf(reply), i < AccountService::kSmsCodeTries ? QStringLiteral("验证码错误或已过期")
                                                                      : QStringLiteral("验证码错误次数过多，请重新获取验证码"));
    }
    // Spent: the right code no longer passes either.
    const QJsonObject late = op.withCode(operation, code);
    QCOMPARE(errorOf(late), refusal);
    QCOMPARE(messageOf(late), QStringLiteral("验证码错误次数过多，请重新获取验证码"));
    // A new code, a minute after the last, passes.
    QCOMPARE(errorOf(op.sendCode()), 2);
    QCOMPARE(errorOf(op.withCode(operation, op.freshCode())), 0);
}

void OperatorPeerTest::passwordsLockAfterWrongTries_data()
{
    // The operation, its right password, its refusal of a wrong one, and the refusal while locked.
    QTest::addColumn<QString>("operation");
    QTest::addColumn<QString>("right");
    QTest::addColumn<int>("wrongError");
    QTest::addColumn<int>("lockedError");
    QTest::addColumn<QString>("lockedText");  // %1: minutes left
    const QString login = QStringLiteral("密码错误次数过多，请%1分钟后再试，或使用验证码登录");
    const QString draw = QStringLiteral("提现密码错误次数过多，请%1分钟后再试");
    QTest::newRow("login") << "Tc/login" << "123456" << 2 << AccountService::kPasswordLocked << login;
    QTest::newRow("password change") << "Tc/changePwd" << "123456" << 2 << AccountService::kPasswordLocked
                                     << QStringLiteral("密码错误次数过多，请%1分钟后再试");
    QTest::newRow("withdrawal to Alipay") << "Pay/drawByTcer" << "8888" << 4 << WalletService::kDrawPasswordLocked << draw;
    QTest::newRow("withdrawal to the card") << "Pay/drawByTcerForUnionPay" << "8888" << 4 << WalletService::kDrawPasswordLocked << draw;
}

void OperatorPeerTest::passwordsLockAfterWrongTries()
{
    QFETCH(QString, operation);
    QFETCH(QString, right);
    QFETCH(int, wrongError);
    QFETCH(int, lockedError);
    QFETCH(QString, lockedText);
    ClockedOperator op;
    QVERIFY(op.start());
    // A withdrawal password and a bound card, and money to draw.
    QCOMPARE(errorOf(op.withCode(QStringLiteral("Pay/setTcerDrawPwd2"), op.freshCode())), 0);
    QCOMPARE(errorOf(op.withCode(QStringLiteral("Pay/setBankCard"), op.freshCode())), 0);
    op.server.addWalletEntry(op.driver, 1000, 1, QStringLiteral("收入"));
    const QString wrong = QStringLiteral("111111");

    for (int i = 1; i < AccountService::kPasswordTries; ++i)
        QCOMPARE(errorOf(op.withPassword(operation, wrong)), wrongError);
    const QJsonObject locking = op.withPassword(operation, wrong);
    QCOMPARE(errorOf(locking), lockedError);
    QCOMPARE(messageOf(locking), lockedText.arg(15));
    // Locked: the right password is refused too, until the lock ends on the operator's clock.
    QCOMPARE(messageOf(op.withPassword(operation, right)), lockedText.arg(15));
    op.now += AccountService::kPasswordLockMs - 61 * 1000;
    QCOMPARE(messageOf(op.withPassword(operation, right)), lockedText.arg(2));
    op.now += 60 * 1000;
    const QJsonObject last = op.withPassword(operation, right);
    QCOMPARE(errorOf(last), lockedError);
    QCOMPARE(messageOf(last), lockedText.arg(1));
    op.now += 1000;
    QCOMPARE(errorOf(op.withPassword(operation, right)), 0);
    // The tries count from the last right one.
    for (int i = 1; i < AccountService::kPasswordTries; ++i)
        QCOMPARE(errorOf(op.withPassword(operation, wrong)), wrongError);
    QCOMPARE(errorOf(op.withPassword(operation, right)), 0);
    QCOMPARE(errorOf(op.withPassword(operation, wrong)), wrongError);
}

void OperatorPeerTest::codeResetEndsTheLoginLock()
{
    ClockedOperator op;
    QVERIFY(op.start());
    for (int i = 0; i < AccountService::kPasswordTries; ++i)
        op.withPassword(QStringLiteral("Tc/login"), QStringLiteral("111111"));
    QCOMPARE(errorOf(op.withPassword(QStringLiteral("Tc/login"), QStringLiteral("123456"))), AccountService::kPasswordLocked);
    // The phone proves the driver: the new password logs in at once.
    QCOMPARE(errorOf(op.withCode(QStringLiteral("Tc/forgetPwd"), op.freshCode())), 0);
    QCOMPARE(errorOf(op.withPassword(QStringLiteral("Tc/login"), QStringLiteral("654321"))), 0);
}

void OperatorPeerTest::smsCodesAreLimitedAndExpire()
{
    ClockedOperator op;
    QVERIFY(op.start());
    // One code a minute to a number.
    QCOMPARE(errorOf(op.sendCode()), 0);
    op.now += AccountService::kSmsResendMs - 1000;
    const QJsonObject early = op.sendCode();
    QCOMPARE(errorOf(early), 2);
    QCOMPARE(messageOf(early), QStringLiteral("验证码发送过于频繁，请1秒后再试"));
    op.now += 1000;
    QCOMPARE(errorOf(op.sendCode()), 0);

    // One address asks for a bounded number of codes in a code's lifetime, whatever the numbers.
    for (int i = 2; i < AccountService::kSmsCodesPerPeer; ++i)
        QCOMPARE(errorOf(op.sendCode(QStringLiteral("139%1").arg(i, 8, 10, QLatin1Char('0')))), 0);
    const QString refused = QStringLiteral("13999999999");
    const QJsonObject tooMany = op.sendCode(refused);
    QCOMPARE(errorOf(tooMany), 3);
    QCOMPARE(messageOf(tooMany), QStringLiteral("获取验证码过于频繁，请稍后再试"));
    QVERIFY(op.server.lastSmsCode(refused).isEmpty());
    QCOMPARE(op.server.smsCodesKept(), AccountService::kSmsCodesPerPeer);

    // Expired codes are removed: the store holds what is alive, and the address may ask again.
    op.now += AccountService::kSmsCodeLifetimeMs + 1000;
    QCOMPARE(errorOf(op.sendCode(refused)), 0);
    QCOMPARE(op.server.smsCodesKept(), 1);
}

QTEST_MAIN(OperatorPeerTest)
#include "tst_operator_peer.moc"
