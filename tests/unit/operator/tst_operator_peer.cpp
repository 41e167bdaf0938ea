// What a peer sends the operator, as a stranger on the network would: text that the log shows.
#include "OperatorServer.h"
#include "OperatorTestClient.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTest>
#include <QUrl>

using namespace OuxunOperator;

namespace {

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
        QTcpSocket peer;
        peer.connectToHost(QHostAddress::LocalHost, server.apiPort());
        QVERIFY(peer.waitForConnected(5000));
        peer.write("POST /taxi/index.php/Mobile/" + QUrl::toPercentEncoding(text)
                   + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/x-www-form-urlencoded\r\n"
                     "Content-Length: 0\r\n\r\n");
        QTRY_VERIFY(server.requests().size() == 1 && server.requests().first().answered);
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

QTEST_MAIN(OperatorPeerTest)
#include "tst_operator_peer.moc"
