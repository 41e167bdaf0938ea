#include "Clock.h"
#include "E2eFixture.h"
#include "E2eOperator.h"
#include "MessageUdpSocket.h"
#include "QZUserInformationTool.h"
#include "UserModelInRun.h"

#include <QHostInfo>
#include <QJsonObject>
#include <QtTest>
#include <cerrno>
#include <sys/socket.h>

using namespace OuxunOperator;

// The real-time channel against ouxun-operator through what a driver's day brings: the location
// server restarts on the same port, and the network goes away for a while (no name lookups, every
// send fails) and comes back. Each time the reports resume within one tick and the server's
// datagrams are acknowledged again, with the same channel object, never restarted by hand.
class ChannelSoak : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void channelComesBackByItself();

private:
    // One tick of the report timer; while the network is there, the operator sees its report.
    void tick();
    // A message by datagram only; whether the app acknowledged it.
    bool messageAcknowledged();
    void cutSends(QUdpSocket *socket);

    E2e::Fixture e2e_;
    qint64 driverId_ = 0;
    bool networkUp_ = true;
    int lookups_ = 0;
};

void ChannelSoak::initTestCase()
{
    QVERIFY2(e2e_.start(), qPrintable(e2e_.error()));
    E2e::resetRunState();
    // The location server by name, answered by the resolver while the network is there.
    qputenv("OUXUN_LOCATION_HOST", "location.ouxun.test");
    MessageUdpSocket::setHostLookup([this](const QString &name, QObject *context, auto done) {
        ++lookups_;
        QHostInfo info;
        if (networkUp_ && name == "location.ouxun.test") {
            info.setAddresses({QHostAddress(QHostAddress::LocalHost)});
        } else {
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString("Temporary failure in name resolution");
        }
        QMetaObject::invokeMethod(context, [done, info] { done(info); }, Qt::QueuedConnection);
    });

    DriverSeed seed;
    seed.mobile = "13800000000";
    seed.password = "123456";
    seed.cityId = 131;
    driverId_ = e2e_.op().seedDriver(seed);
    QVERIFY(driverId_ > 0);
    QZUserInformationModel driver;
    driver.user_id = QString::number(driverId_);
    driver.mobile = seed.mobile;
    driver.city_id = "131";
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    UserModelInRun::SharedModel().setDriverState(1);
}

void ChannelSoak::cleanupTestCase()
{
    MessageUdpSocket::resetDefaultUdpSocket();
    MessageUdpSocket::setHostLookup({});
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    e2e_.stop();
}

void ChannelSoak::tick()
{
    const qsizetype before = e2e_.op().reports().size();
    e2e_.clock().advance(MessageUdpSocket::defaultUdpSocket().timerRepeatTime());
    if (networkUp_ && e2e_.op().locationUdpPort() != 0)
        QTRY_VERIFY_WITH_TIMEOUT(e2e_.op().reports().size() > before, 10000);
    else
        QCoreApplication::processEvents();
}

bool ChannelSoak::messageAcknowledged()
{
    const quint64 id = e2e_.op().sendMessage(driverId_, QJsonObject{{"msg_type", 2}, {"state", 2}, {"order_id", 1}},
                                        OperatorServer::ByDatagram);
    if (id == 0)
        return false;
    auto acknowledged = [this, id] {
        for (const DatagramRecord &d : e2e_.op().datagrams())
            if (d.messageId == id)
                return d.acknowledged;
        return false;
    };
    return QTest::qWaitFor(acknowledged, 10000);
}

// Sends on this socket fail from now on, as they do with no network.
void ChannelSoak::cutSends(QUdpSocket *socket)
{
    QVERIFY(socket);
    QCOMPARE(::shutdown(int(socket->socketDescriptor()), SHUT_WR) == 0 || errno == ENOTCONN, true);
}

void ChannelSoak::channelComesBackByItself()
{
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    channel.connectedToHost(QString(), 0, true);
    QTRY_VERIFY(e2e_.op().driver(driverId_)->online);
    QVERIFY(messageAcknowledged());

    for (int round = 0; round < 3; ++round) {
        // The location server restarts on the same port and forgets where the driver is.
        e2e_.op().stopLocationServer();
        tick();
        tick();
        QString error;
        QVERIFY2(e2e_.op().restartLocationServer(&error), qPrintable(error));
        QVERIFY(!e2e_.op().driver(driverId_)->online);
        tick();
        QVERIFY(e2e_.op().driver(driverId_)->online);
        QVERIFY(messageAcknowledged());

        // The network goes for three ticks: lookups fail and every socket the channel makes can
        // send nothing.
        networkUp_ = false;
        const int reportsBefore = int(e2e_.op().reports().size());
        cutSends(channel.udpSocket());
        for (int i = 0; i < 3; ++i) {
            const int socketsBefore = channel.socketsMade();
            tick();
            QTRY_COMPARE(channel.socketsMade(), socketsBefore + 1);
            if (i < 2)
                cutSends(channel.udpSocket());
        }
        QCOMPARE(int(e2e_.op().reports().size()), reportsBefore);
        // The network is back: the next tick reports and the server's datagrams are answered.
        networkUp_ = true;
        tick();
        QCOMPARE(int(e2e_.op().reports().size()), reportsBefore + 1);
        QVERIFY(messageAcknowledged());
        QCOMPARE(e2e_.op().reports().last().driverId, driverId_);
    }
    QVERIFY(lookups_ > 1);
    QVERIFY(channel.connectedTimer());
}

QTEST_MAIN(ChannelSoak)
#include "tst_channel_soak.moc"
