#include "Clock.h"
#include "E2eOperator.h"
#include "MessageUdpSocket.h"
#include "QZUserInformationTool.h"
#include "TestHome.h"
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
    ManualClock &clock() { return **clock_; }
    // One tick of the report timer; while the network is there, the operator sees its report.
    void tick();
    // A message by datagram only; whether the app acknowledged it.
    bool messageAcknowledged();
    void cutSends(QUdpSocket *socket);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<OperatorServer> op_;
    qint64 driverId_ = 0;
    bool networkUp_ = true;
    int lookups_ = 0;
};

void ChannelSoak::initTestCase()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>(double(QDateTime::currentSecsSinceEpoch()));
    QString error;
    op_ = E2e::startOperator({&clock()}, &error);
    QVERIFY2(op_, qPrintable(error));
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
    driverId_ = op_->seedDriver(seed);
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
    op_.reset();
    clock_.reset();
    home_.reset();
}

void ChannelSoak::tick()
{
    const qsizetype before = op_->reports().size();
    clock().advance(MessageUdpSocket::defaultUdpSocket().timerRepeatTime());
    if (networkUp_ && op_->locationUdpPort() != 0)
        QTRY_VERIFY_WITH_TIMEOUT(op_->reports().size() > before, 10000);
    else
        QCoreApplication::processEvents();
}

bool ChannelSoak::messageAcknowledged()
{
    const quint64 id = op_->sendMessage(driverId_, QJsonObject{{"msg_type", 2}, {"state", 2}, {"order_id", 1}},
                                        OperatorServer::ByDatagram);
    if (id == 0)
        return false;
    auto acknowledged = [this, id] {
        for (const DatagramRecord &d : op_->datagrams())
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
    QTRY_VERIFY(op_->driver(driverId_)->online);
    QVERIFY(messageAcknowledged());

    for (int round = 0; round < 3; ++round) {
        // The location server restarts on the same port and forgets where the driver is.
        op_->stopLocationServer();
        tick();
        tick();
        QString error;
        QVERIFY2(op_->restartLocationServer(&error), qPrintable(error));
        QVERIFY(!op_->driver(driverId_)->online);
        tick();
        QVERIFY(op_->driver(driverId_)->online);
        QVERIFY(messageAcknowledged());

        // The network goes for three ticks: lookups fail and every socket the channel makes can
        // send nothing.
        networkUp_ = false;
        const int reportsBefore = int(op_->reports().size());
        cutSends(channel.udpSocket());
        for (int i = 0; i < 3; ++i) {
            const int socketsBefore = channel.socketsMade();
            tick();
            QTRY_COMPARE(channel.socketsMade(), socketsBefore + 1);
            if (i < 2)
                cutSends(channel.udpSocket());
        }
        QCOMPARE(int(op_->reports().size()), reportsBefore);
        // The network is back: the next tick reports and the server's datagrams are answered.
        networkUp_ = true;
        tick();
        QCOMPARE(int(op_->reports().size()), reportsBefore + 1);
        QVERIFY(messageAcknowledged());
        QCOMPARE(op_->reports().last().driverId, driverId_);
    }
    QVERIFY(lookups_ > 1);
    QVERIFY(channel.connectedTimer());
}

QTEST_MAIN(ChannelSoak)
#include "tst_channel_soak.moc"
