// The remote-push client against a gateway written here from the protocol notes in OuxunWire.h.
#include "Clock.h"
#include "RemotePushClient.h"
#include "TestHome.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

// One JSON object a line; the same installation gets the same token (its id's SHA-256).
class Gateway : public QObject {
    Q_OBJECT
public:
    // Runs a local line-based JSON gateway and drives RemotePushClient against it. Each test
    // points the client at the gateway through the push host and port environment variables before
    // it creates the client. Gateway accepts connections on a loopback port and records every line
    // it reads in received. It answers each register with a token derived from the device id, and
    // lets a test push, send raw bytes or cut the connection. init and cleanup give every test a
    // fresh home folder and a clock driven by hand, so retry waits are reached by advancing that
    // clock, not by real time.
    bool answerRegister = true;
    // Counts every accepted socket; tests compare it to see whether the client connected again.
    int connections = 0;
    // Every line read from any connection, parsed as a JSON object; a line that is not an object
    // is stored as an empty map.
    QList<QVariantMap> received;

    // Port 0 lets the system choose a free loopback port, read back through port().
    // UniqueConnection keeps repeated calls from connecting accept twice.
    bool listen(quint16 port = 0)
    {
        connect(&server_, &QTcpServer::newConnection, this, &Gateway::accept, Qt::UniqueConnection);
        return server_.listen(QHostAddress::LocalHost, port);
    }
    quint16 port() const { return server_.serverPort(); }
    // Raw 32-byte SHA-256 of the id's UTF-8; the wire carries it as 64 hex characters, which the
    // client must decode back to these 32 bytes.
    static QByteArray tokenOf(const QString &device) { return QCryptographicHash::hash(device.toUtf8(), QCryptographicHash::Sha256); }

    // client_ is a QPointer, so it turns null once the socket's deleteLater has run after a
    // disconnect.
    bool connected() const { return client_ && client_->state() == QAbstractSocket::ConnectedState; }
    // Writes to the latest connection only; callers wait for a connection or a registration first,
    // as client_ is null before any connection.
    void sendRaw(const QByteArray &bytes)
    {
        client_->write(bytes);
        client_->flush();
    }
    // Compact JSON keeps a message on one line, which the newline then ends, matching the
    // one-object-a-line framing.
    void send(const QVariantMap &message) { sendRaw(QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact) + '\n'); }
    void push(qint64 id, const QVariantMap &payload) { send({{"op", "push"}, {"id", id}, {"payload", payload}}); }
    // abort cuts the connection at once without flushing; the client sees a lost gateway and
    // answers with its retry wait.
    void drop()
    {
        if (client_)
            client_->abort();
    }
    // Ack ids in arrival order with repeats kept: a push sent twice and acked twice yields its id
    // twice.
    QList<qint64> acks() const
    {
        QList<qint64> ids;
        for (const QVariantMap &m : received)
            if (m.value("op") == "ack")
                ids << m.value("id").toLongLong();
        return ids;
    }

private:
    void accept()
    {
        // Drains every pending connection; the newest becomes client_, so send and drop act on the
        // client's current connection.
        while (QTcpSocket *socket = server_.nextPendingConnection()) {
            ++connections;
            client_ = socket;
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                // Only whole lines are read; a partial line stays buffered until its newline
                // arrives.
                while (socket->canReadLine()) {
                    const QVariantMap message = QJsonDocument::fromJson(socket->readLine()).object().toVariantMap();
                    received << message;
                    // With answerRegister false the gateway still records register but never sends
                    // a token.
                    if (message.value("op") == "register" && answerRegister)
                        send({{"op", "token"}, {"token", QString::fromLatin1(tokenOf(message.value("device").toString()).toHex())}});
                }
            });
            // Deleting on disconnect is what nulls client_ and turns connected() false.
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }
    QTcpServer server_;
    QPointer<QTcpSocket> client_;
};

class RemotePushTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void tokenText_data();
    void tokenText();
    void registersAndGetsTheTokenOfItsInstallation();
    void pushesAreDeliveredOnceAndAcknowledged();
    void badMessagesFromTheGateway_data();
    void badMessagesFromTheGateway();
    void overlongMessageDropsTheConnection();
    void reconnectsWithABoundedBackOff();
    void unreachableGatewayIsReportedOnceAndTriedAgain();

private:
    void point(quint16 port);
    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
};

// Each test gets its own home folder, where the installation id file is kept, and a clock advanced
// by hand.
void RemotePushTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
}

void RemotePushTest::cleanup()
{
    clock_.reset();
    home_.reset();
    // Unset so no test starts with the gateway address of the one before.
    qunsetenv("OUXUN_PUSH_HOST");
    qunsetenv("OUXUN_PUSH_PORT");
}

// Each test calls this before creating its RemotePushClient.
void RemotePushTest::point(quint16 port)
{
    qputenv("OUXUN_PUSH_HOST", "127.0.0.1");
    qputenv("OUXUN_PUSH_PORT", QByteArray::number(port));
}

// The rows show the format: the bytes as lower-case hex in angle brackets, with a space after
// every four bytes; two bytes stay one group, and eight bytes make "<00010203 04050607>".
void RemotePushTest::tokenText_data()
{
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<QString>("text");
    QTest::newRow("two bytes") << QByteArray::fromHex("0abc") << "<0abc>";
    QTest::newRow("two groups") << QByteArray::fromHex("0001020304050607") << "<00010203 04050607>";
    QTest::newRow("32 bytes") << QByteArray::fromHex("0abc0000ffffffff000000000000000000000000000000000000000000000001")
                              << "<0abc0000 ffffffff 00000000 00000000 00000000 00000000 00000000 00000001>";
}

void RemotePushTest::tokenText()
{
    QFETCH(QByteArray, token);
    QFETCH(QString, text);
    QCOMPARE(RemotePushClient::tokenDescription(token), text);
}

void RemotePushTest::registersAndGetsTheTokenOfItsInstallation()
{
    Gateway gateway;
    QVERIFY(gateway.listen());
    point(gateway.port());

    RemotePushClient client;
    QSignalSpy settings(&client, &RemotePushClient::didRegisterUserNotificationSettings);
    QSignalSpy tokens(&client, &RemotePushClient::didRegisterForRemoteNotificationsWithDeviceToken);
    // Badge, sound and alert together give 7, the value the settings signal carries and the
    // register message later sends as types.
    client.registerUserNotificationSettings(RemotePushClient::TypeBadge | RemotePushClient::TypeSound | RemotePushClient::TypeAlert);
    // Zero straight after the call: the settings answer comes later from the event loop, never
    // inside the call.
    QCOMPARE(settings.size(), 0);
    QTRY_COMPARE(settings.size(), 1);
    QCOMPARE(settings[0][0].toInt(), 7);

    client.registerForRemoteNotifications();
    QTRY_COMPARE(tokens.size(), 1);
    const QString id = RemotePushClient::installationId();
    // The first line the gateway got must be exactly this register, carrying the types chosen in
    // the earlier settings call.
    QCOMPARE(gateway.received.first(), (QVariantMap{{"op", "register"}, {"device", id}, {"types", 7}}));
    const QByteArray token = tokens[0][0].toByteArray();
    // 32 bytes: the gateway's hex token decoded back to the SHA-256 of the installation id.
    QCOMPARE(token.size(), 32);
    QCOMPARE(token, Gateway::tokenOf(id));
    QVERIFY(client.isRegisteredForRemoteNotifications());

    // The id is this installation's: kept privately in the app's folder, the same for a later run.
    QFile kept(home_->path() + QStringLiteral("/Library/push-installation-id"));
    QVERIFY(kept.exists());
    // None of the group or other read and write bits may be set on the id file.
    QCOMPARE(kept.permissions() & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther), QFile::Permissions());
    // A second client in the same home reads the same id, so the gateway hands back the identical
    // token.
    RemotePushClient later;
    QSignalSpy laterTokens(&later, &RemotePushClient::didRegisterForRemoteNotificationsWithDeviceToken);
    later.registerForRemoteNotifications();
    QTRY_COMPARE(laterTokens.size(), 1);
    QCOMPARE(laterTokens[0][0].toByteArray(), token);

    // A damaged id file means a new installation.
    QVERIFY(kept.open(QIODevice::WriteOnly));
    kept.write("../../etc/passwd\n");
    kept.close();
    const QString fresh = RemotePushClient::installationId();
    QVERIFY(fresh != id);
    QCOMPARE(RemotePushClient::installationId(), fresh);
}

void RemotePushTest::pushesAreDeliveredOnceAndAcknowledged()
{
    Gateway gateway;
    QVERIFY(gateway.listen());
    point(gateway.port());
    RemotePushClient client;
    QList<QVariantMap> payloads;
    connect(&client, &RemotePushClient::didReceiveRemoteNotification, this,
            [&](const QVariantMap &payload, const RemotePushClient::FetchCompletionHandler &done) {
                payloads << payload;
                done(RemotePushClient::FetchResult::NewData);
            });
    client.registerForRemoteNotifications();
    QTRY_VERIFY(client.isRegisteredForRemoteNotifications());

    // The handler must receive this nested map unchanged.
    const QVariantMap payload{{"msg_type", 6}, {"aps", QVariantMap{{"alert", "您的账号在其他设备登录"}, {"badge", 1}}}};
    gateway.push(5, payload);
    // The ack follows the handler calling done with NewData, which lastFetchResult then reports as
    // an int.
    QTRY_COMPARE(gateway.acks(), QList<qint64>{5});
    QCOMPARE(payloads, QList<QVariantMap>{payload});
    QCOMPARE(client.lastFetchResult(), int(RemotePushClient::FetchResult::NewData));

    gateway.push(5, payload); // sent again, e.g. after our acknowledgement was lost
    gateway.push(6, {{"msg_type", 3}});
    // Id 5 is acked again but its payload is not handed on again, so only id 6 adds a payload, two
    // in all.
    QTRY_COMPARE(gateway.acks(), (QList<qint64>{5, 5, 6}));
    QCOMPARE(payloads.size(), 2);
    QCOMPARE(payloads.last().value("msg_type").toInt(), 3);

    // A text cut inside an emoji comes with a lone escape of its half: it reads "�", the "3" kept.
    gateway.push(7, {{"msg_type", 3}, {"content", QString("中关村") + QChar(0xd83d) + "3号楼"}});
    QTRY_COMPARE(payloads.size(), 3);
    // U+FFFD stands where the lone high surrogate was, and the characters after it survive.
    QCOMPARE(payloads.last().value("content").toString(), QString("中关村") + QChar(0xfffd) + "3号楼");
}

// acked says whether the client still acknowledges id 9: a missing, text, fractional or negative
// id gets no ack, while a usable id with a missing or non-object payload is acked but delivers
// nothing.
void RemotePushTest::badMessagesFromTheGateway_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<bool>("acked");
    QTest::newRow("no JSON") << QByteArray("hello gateway") << false;
    QTest::newRow("JSON array") << QByteArray("[1,2,3]") << false;
    QTest::newRow("unknown kind") << QByteArray(R"({"op":"reboot"})") << false;
    QTest::newRow("token not hex") << QByteArray(R"({"op":"token","token":"zz"})") << false;
    QTest::newRow("token too short") << QByteArray(R"({"op":"token","token":"0abc"})") << false;
    QTest::newRow("push without id") << QByteArray(R"({"op":"push","payload":{"msg_type":1}})") << false;
    QTest::newRow("push with text id") << QByteArray(R"({"op":"push","id":"9","payload":{"msg_type":1}})") << false;
    QTest::newRow("push with fraction id") << QByteArray(R"({"op":"push","id":9.5,"payload":{"msg_type":1}})") << false;
    QTest::newRow("push with negative id") << QByteArray(R"({"op":"push","id":-9,"payload":{"msg_type":1}})") << false;
    QTest::newRow("push without payload") << QByteArray(R"({"op":"push","id":9})") << true;
    QTest::newRow("push with array payload") << QByteArray(R"({"op":"push","id":9,"payload":[1]})") << true;
}

void RemotePushTest::badMessagesFromTheGateway()
{
    QFETCH(QByteArray, line);
    QFETCH(bool, acked);
    Gateway gateway;
    QVERIFY(gateway.listen());
    point(gateway.port());
    RemotePushClient client;
    QSignalSpy payloads(&client, &RemotePushClient::didReceiveRemoteNotification);
    QSignalSpy tokens(&client, &RemotePushClient::didRegisterForRemoteNotificationsWithDeviceToken);
    client.registerForRemoteNotifications();
    QTRY_COMPARE(tokens.size(), 1);
    const QByteArray token = client.deviceToken();

    // Each bad line must log a warning starting with "Remote push: "; QtTest fails the row if the
    // expected message never appears.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Remote push: ")));
    gateway.sendRaw(line + '\n');
    gateway.push(10, {{"msg_type", 2}}); // the connection still works afterwards
    QTRY_COMPARE(payloads.size(), 1);
    QCOMPARE(payloads[0][0].toMap().value("msg_type").toInt(), 2);
    // For the acked rows 9 comes before 10 because the lines are read in order.
    QTRY_COMPARE(gateway.acks(), acked ? (QList<qint64>{9, 10}) : QList<qint64>{10});
    QCOMPARE(tokens.size(), 1);
    QCOMPARE(client.deviceToken(), token);
    // Still one connection: no bad line makes the client reconnect, and no bad token replaces the
    // first one.
    QCOMPARE(gateway.connections, 1);
}

void RemotePushTest::overlongMessageDropsTheConnection()
{
    Gateway gateway;
    QVERIFY(gateway.listen());
    point(gateway.port());
    RemotePushClient client;
    client.registerForRemoteNotifications();
    QTRY_VERIFY(client.isRegisteredForRemoteNotifications());
    // Bytes with no newline, ten past the client's line limit, make the client drop the
    // connection.
    gateway.sendRaw(QByteArray(RemotePushClient::kMaxLineLength + 10, 'x'));
    QTRY_COMPARE(client.connectionState(), QAbstractSocket::UnconnectedState);
    (*clock_)->advance(1.0);
    QTRY_COMPARE(gateway.connections, 2);
    QTRY_COMPARE(client.connectionState(), QAbstractSocket::ConnectedState);
}

void RemotePushTest::reconnectsWithABoundedBackOff()
{
    Gateway gateway;
    gateway.answerRegister = false; // connects, but no token: the gateway is not working yet
    QVERIFY(gateway.listen());
    point(gateway.port());
    RemotePushClient client;
    QSignalSpy failures(&client, &RemotePushClient::didFailToRegisterForRemoteNotificationsWithError);
    client.registerForRemoteNotifications();
    QTRY_VERIFY(gateway.connected());

    // The waits double from one second after each drop without a token and stop at 60: 1, 2, 4, 8,
    // 16, 32, then 60, 60.
    const QList<double> delays{1, 2, 4, 8, 16, 32, 60, 60};
    for (int i = 0; i < delays.size(); ++i) {
        QTRY_COMPARE(gateway.received.size(), i + 1); // registered on every connection
        gateway.drop();
        QTRY_COMPARE(client.connectionState(), QAbstractSocket::UnconnectedState);
        (*clock_)->advance(delays[i] - 0.01);
        // Ten milliseconds short of the wait the client must still be unconnected; the last 10 ms
        // then starts the retry, pinning the wait exactly.
        QCOMPARE(client.connectionState(), QAbstractSocket::UnconnectedState);
        (*clock_)->advance(0.01);
        QTRY_COMPARE(gateway.connections, i + 2);
    }
    // Eight connections without a token still report the failure only once.
    QCOMPARE(failures.size(), 1);

    // Once the gateway gives a token, the next drop is retried after the first delay again.
    gateway.answerRegister = true;
    gateway.drop();
    QTRY_COMPARE(client.connectionState(), QAbstractSocket::UnconnectedState);
    (*clock_)->advance(60);
    QTRY_VERIFY(client.isRegisteredForRemoteNotifications());
    const int connections = gateway.connections;
    gateway.drop();
    QTRY_COMPARE(client.connectionState(), QAbstractSocket::UnconnectedState);
    (*clock_)->advance(1.0);
    // One second now suffices: the token reset the back-off to its first step.
    QTRY_COMPARE(gateway.connections, connections + 1);
    QCOMPARE(failures.size(), 1);
}

void RemotePushTest::unreachableGatewayIsReportedOnceAndTriedAgain()
{
    quint16 port = 0;
    {
        QTcpServer probe; // a port nobody listens on
        QVERIFY(probe.listen(QHostAddress::LocalHost));
        // The probe closes at the end of this block, leaving a loopback port with nothing
        // listening, so connecting is refused.
        port = probe.serverPort();
    }
    point(port);
    RemotePushClient client;
    QSignalSpy failures(&client, &RemotePushClient::didFailToRegisterForRemoteNotificationsWithError);
    QSignalSpy tokens(&client, &RemotePushClient::didRegisterForRemoteNotificationsWithDeviceToken);
    client.registerForRemoteNotifications();
    // The first refusal reports the failure; later refusals stay silent.
    QTRY_COMPARE(failures.size(), 1);
    (*clock_)->advance(1.0);
    QTRY_COMPARE(client.connectionState(), QAbstractSocket::UnconnectedState);
    // The first refusal waited 1 s and the second was refused, so 2 s is the wait now scheduled
    // and 4 s the one that would follow it.
    QCOMPARE(client.nextRetryDelay(), 4.0); // refused twice
    QCOMPARE(failures.size(), 1);

    Gateway gateway; // the operator comes up
    QVERIFY(gateway.listen(port));
    (*clock_)->advance(2.0);
    QTRY_COMPARE(tokens.size(), 1);
    QCOMPARE(failures.size(), 1);
}

QTEST_GUILESS_MAIN(RemotePushTest)
#include "tst_remotepush.moc"
