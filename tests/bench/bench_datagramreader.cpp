/*
 * Measures the UDP channel's datagram handling under QtTest. initTestCase builds a test home,
 * installs the recording audio player, binds a loopback socket and points the location settings at
 * it, saves a driver account, seeds the message manager with ids 1 to 100000 and creates the
 * default channel. newMessage and repeatedMessage both feed that channel. Only the ids differ:
 * fresh ones in the first and a seeded one in the second. decodeOnly times parse alone.
 * cleanupTestCase undoes the channel, the account and the home, in that order.
 */
#include "MessageDatagram.h"
#include "MessageUdpSocket.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "TestHome.h"
#include "UDPMessageManager.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>

// The real-time channel's datagram reader, per datagram, with 100,000 message ids already seen:
// a new message (decode, repeat check, record, acknowledgement sent on loopback, dispatch of a
// type that does nothing) and a repeat (decode and repeat check only).
class DatagramReaderBench : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void newMessage();
    void repeatedMessage();
    void decodeOnly();

private:
    std::unique_ptr<TestHome> home_;
    QUdpSocket server_;
    // Starts above the seeded 1 to 100000 and rises each iteration, so every datagram in
    // newMessage carries an unseen id.
    quint64 nextId_ = 1000000;
};

void DatagramReaderBench::initTestCase()
{
    home_ = std::make_unique<TestHome>();
    RecordingAudioPlayer::install();
    // Port 0 lets the system choose; localPort() then gives the port the settings name.
    server_.bind(QHostAddress::LocalHost, 0);
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(server_.localPort()));
    QZUserInformationModel driver;
    // Every field gets "x"; user_id alone is then given its own value.
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = "12345";
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    auto &seen = UDPMessageManager::sharedInstance();
    // Cleared first, so the count checked below is exactly the 100000 added.
    seen.clear();
    for (quint64 id = 1; id <= 100000; ++id)
        seen.addMessageIdToMessageManager(QString::number(qint64(id)));
    QCOMPARE(seen.count(), 100000);
    MessageUdpSocket::defaultUdpSocket();
}

void DatagramReaderBench::cleanupTestCase()
{
    MessageUdpSocket::resetDefaultUdpSocket();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    home_.reset();
}

void DatagramReaderBench::newMessage()
{
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    const QByteArray body = R"({"msg_type":4,"order_id":812})";
    QBENCHMARK {
        channel.receiveDatagram(MessageDatagram::serverDatagram(nextId_++, body), QHostAddress::LocalHost,
                                server_.localPort());
    }
    // Drains the acknowledgements the channel sent to server_ during the benchmark.
    while (server_.hasPendingDatagrams())
        server_.receiveDatagram();
}

void DatagramReaderBench::repeatedMessage()
{
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    // Id 50000 lies within the seeded range, so every iteration takes the repeat path.
    const QByteArray datagram = MessageDatagram::serverDatagram(50000, R"({"msg_type":4})");
    QBENCHMARK {
        channel.receiveDatagram(datagram, QHostAddress::LocalHost, server_.localPort());
    }
}

void DatagramReaderBench::decodeOnly()
{
    const QByteArray datagram = MessageDatagram::serverDatagram(77, R"({"msg_type":2,"state":1,"order_id":812})");
    QBENCHMARK {
        const auto in = MessageDatagram::parse(datagram);
        QVERIFY(in && !in->messageIdText().isEmpty());
    }
}

QTEST_MAIN(DatagramReaderBench)
#include "bench_datagramreader.moc"
