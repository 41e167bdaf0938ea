/*
 * Tests the UDP channel between the app and a location server: the layout of reports and
 * acknowledgements, reports every five seconds, reading and acknowledging server messages, and
 * reconnecting or looking the server's name up again after failures. Each test points the channel
 * at a loopback Peer through environment variables set in init, starts it with startChannel and
 * drives its timer with a manual clock. Server messages that the channel reads come out as
 * notifications, which are collected in posted_. Resolver takes over host name lookups so a test
 * can answer them when it chooses. A message handler collects the channel's log lines so tests can
 * count them.
 */
#include "Clock.h"
#include "MessageDatagram.h"
#include "MessageUdpSocket.h"
#include "NotificationCenter.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"
#include "UDPMessageManager.h"
#include "UserModelInRun.h"

#include <QNetworkDatagram>
#include <QUdpSocket>
#include <QtTest>
#include <sys/socket.h>

namespace {
// Turns spaced hex text into raw bytes so expected datagrams can be written byte by byte.
QByteArray hex(const char *spaced) { return QByteArray::fromHex(QByteArray(spaced).replace(' ', "")); }

// Every field gets a non-empty placeholder first; then the id and city the test needs replace
// theirs before the account is saved.
void storeDriver(const QString &userId, const QString &cityId = "131")
{
    QZUserInformationModel driver;
    for (const QString &f : QZUserInformationModel::fieldNames())
        driver.setValue(f, "x");
    driver.user_id = userId;
    driver.city_id = cityId;
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

// The location server as the channel sees it: a socket on loopback that records what reaches it.
class Peer {
public:
    // Port 0 lets the system choose a port; init then hands that port to the channel through the
    // environment.
    Peer() { socket.bind(QHostAddress::LocalHost, 0); }
    // got only grows, so the result holds every datagram received since the Peer was made. Tests
    // compare cumulative sizes and read the newest entry with last().
    QList<QByteArray> received()
    {
        while (socket.hasPendingDatagrams())
            got << socket.receiveDatagram().data();
        return got;
    }
    void sendToChannel(const QByteArray &datagram)
    {
        // Sends from the Peer's own bound port, so the channel sees the server's address and port
        // as the sender.
        socket.writeDatagram(datagram, QHostAddress::LocalHost, MessageUdpSocket::defaultUdpSocket().localPort());
    }
    QUdpSocket socket;
    QList<QByteArray> got;
};

// Lookups of the location server's name, answered when the test says.
class Resolver {
public:
    // Replaces the channel's lookup. It records each name asked for and keeps the callback and its
    // context, so nothing is answered until answer is called.
    Resolver()
    {
        MessageUdpSocket::setHostLookup([this](const QString &name, QObject *context, auto done) {
            asked << name;
            context_ = context;
            pending_ = std::move(done);
        });
    }
    // Passing an empty function removes the test's lookup when the Resolver goes out of scope.
    ~Resolver() { MessageUdpSocket::setHostLookup({}); }
    // An address, or nothing for a name that cannot be resolved now.
    void answer(const QString &address)
    {
        QHostInfo info;
        if (address.isEmpty()) {
            info.setError(QHostInfo::HostNotFound);
            info.setErrorString("Host not found");
        } else {
            info.setAddresses({QHostAddress(address)});
        }
        // Fails the test if no lookup is waiting. The callback is taken out of pending_ before it
        // runs, so a lookup started from inside it is recorded afresh.
        QVERIFY(pending_);
        auto done = std::exchange(pending_, {});
        // The context is a QPointer: if that object has been destroyed, the answer is dropped
        // instead of calling into it.
        if (context_)
            done(info);
    }
    QStringList asked;

private:
    QPointer<QObject> context_;
    std::function<void(const QHostInfo &)> pending_;
};

// The channel's log lines, kept while the test runs.
QStringList udpLog;
QtMessageHandler previousHandler = nullptr;
// Only lines in the ouxun.udp category are kept. Every message is still passed to the handler
// installed before, so QTest::ignoreMessage keeps working.
void captureUdpLog(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (context.category && QByteArray(context.category) == "ouxun.udp")
        udpLog << text;
    if (previousHandler)
        previousHandler(type, context, text);
}
// Counts kept log lines that contain the given text anywhere.
int logged(const QString &part) { return int(udpLog.filter(part).size()); }
} // namespace

class UdpChannelTest : public QObject {
    Q_OBJECT
private slots:
    // The handler is installed once for the whole run; init only empties the kept lines.
    void initTestCase() { previousHandler = qInstallMessageHandler(captureUdpLog); }
    void cleanupTestCase() { qInstallMessageHandler(previousHandler); }
    void init();
    void cleanup();

    void reportLayout_data();
    void reportLayout();
    void messageIdIsReadAsSigned();
    void reportEveryFiveSecondsToTheLocationServer();
    void noReportWithoutANumericDriverId_data();
    void noReportWithoutANumericDriverId();
    void newMessageIsAcknowledgedAndDispatchedOnce();
    void malformedDatagramsAreDroppedAndReceivingGoesOn_data();
    void malformedDatagramsAreDroppedAndReceivingGoesOn();
    void datagramsFromAnotherSenderAreIgnored();
    void failedSendReconnectsWithoutABusyLoop();
    void unaskedCloseReconnectsAndReportsAtOnce();
    void cutChannelStaysClosed();
    void namedHostIsReportedToAtOnce();
    void unresolvedNameIsLookedUpEveryTick();
    void failedSendLooksTheNameUpAgain();

private:
    void startChannel();
    QList<QByteArray> reports();

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<Peer> peer_;
    QList<Notification> posted_;
    QObject observer_;
};

// Each test gets a fresh home, clock and Peer. The channel's host and port come from the
// environment pointing at the Peer, and the shared singletons are reset so no state carries over
// between tests.
void UdpChannelTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    peer_ = std::make_unique<Peer>();
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(peer_->socket.localPort()));
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
    UserModelInRun::SharedModel().reset();
    UDPMessageManager::sharedInstance().clear();
    MessageUdpSocket::resetDefaultUdpSocket();
    posted_.clear();
    udpLog.clear();
    // Every notification the observer receives is recorded, so tests can count dispatches and read
    // their names and contents.
    NotificationCenter::defaultCenter().addObserver(&observer_, QString(), nullptr,
                                                    [this](const Notification &n) { posted_ << n; });
    storeDriver("12345");
}

void UdpChannelTest::cleanup()
{
    NotificationCenter::defaultCenter().removeObserver(&observer_);
    // The socket is reset before the Peer and clock go, which keeps the channel from outliving the
    // Peer it was sending to.
    MessageUdpSocket::resetDefaultUdpSocket();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    qunsetenv("OUXUN_LOCATION_HOST");
    qunsetenv("OUXUN_LOCATION_UDP_PORT");
    peer_.reset();
    clock_.reset();
    home_.reset();
}

void UdpChannelTest::startChannel()
{
    // The tests below expect reports to reach the Peer whatever host and port are passed here.
    MessageUdpSocket::defaultUdpSocket().connectedToHost("ignored", 1, true);
}

// Keeps only datagrams of report size, so acknowledgements sent to the same Peer are left out.
QList<QByteArray> UdpChannelTest::reports()
{
    QList<QByteArray> out;
    for (const QByteArray &d : peer_->received())
        if (d.size() == MessageDatagram::kReportSize)
            out << d;
    return out;
}

void UdpChannelTest::reportLayout_data()
{
    QTest::addColumn<quint64>("driver");
    QTest::addColumn<qint64>("city");
    QTest::addColumn<int>("state");
    QTest::addColumn<double>("longitude");
    QTest::addColumn<double>("latitude");
    QTest::addColumn<QByteArray>("bytes");
    // The single-precision step turns 39.916527 into 39916528.
    QTest::newRow("Beijing, state never set") << quint64(12345) << qint64(131) << 0 << 116.397128 << 39.916527
        << hex("00 09 00 0A 00 00 00 00 00 00 30 39 00 83 00 02 00 00 06 F0 14 48 02 61 13 F0");
    QTest::newRow("city 70000 keeps its low 16 bits") << quint64(12345) << qint64(70000) << 1 << 0.0 << 0.0
        << hex("00 09 00 0A 00 00 00 00 00 00 30 39 11 70 00 01 00 00 00 00 00 00 00 00 00 00");
    QTest::newRow("negative longitude is 0") << quint64(12345) << qint64(131) << 3 << -0.5 << 39.916527
        << hex("00 09 00 0A 00 00 00 00 00 00 30 39 00 83 00 03 00 00 00 00 00 00 02 61 13 F0");
    QTest::newRow("off duty and occupied") << quint64(0x0102030405060708) << qint64(1) << 4 << 1.0 << 2.0
        << hex("00 09 00 0A 01 02 03 04 05 06 07 08 00 01 00 04 00 00 00 0F 42 40 00 1E 84 80");
}

void UdpChannelTest::reportLayout()
{
    QFETCH(quint64, driver);
    QFETCH(qint64, city);
    QFETCH(int, state);
    QFETCH(double, longitude);
    QFETCH(double, latitude);
    QFETCH(QByteArray, bytes);
    // Compares as spaced hex so a failure shows which byte differs.
    QCOMPARE(MessageDatagram::report(driver, city, qint16(state), longitude, latitude).toHex(' '), bytes.toHex(' '));
}

void UdpChannelTest::messageIdIsReadAsSigned()
{
    const auto in = MessageDatagram::parse(hex("FF FF 80 00 00 00 00 00 00 01 00 00 00 02") + "{}");
    QVERIFY(in);
    // The id bytes have the top bit set, and the text must show them as a negative signed 64-bit
    // number.
    QCOMPARE(in->messageIdText(), QString("-9223372036854775807"));
    QCOMPARE(in->body, QByteArray("{}"));
    // The driver id 12345 is 0x3039 and the message id 77 is 0x4D; both appear at the end of their
    // fields.
    QCOMPARE(MessageDatagram::acknowledgement(12345, 77).toHex(' '),
             hex("00 02 00 00 00 00 00 00 30 39 00 00 00 00 00 00 00 4D").toHex(' '));
}

void UdpChannelTest::reportEveryFiveSecondsToTheLocationServer()
{
    UserModelInRun::SharedModel().setLongitude(116.397128);
    UserModelInRun::SharedModel().setLatitude(39.916527);
    startChannel();
    // The first report goes out when the channel starts, before any time has passed.
    QTRY_COMPARE(reports().size(), 1); // the timer fires at once
    QCOMPARE(reports().first().toHex(' '),
             hex("00 09 00 0A 00 00 00 00 00 00 30 39 00 83 00 02 00 00 06 F0 14 48 02 61 13 F0").toHex(' '));

    UserModelInRun::SharedModel().setDriverState(1);
    (*clock_)->advance(4.9);
    QCoreApplication::processEvents();
    // At 4.9 seconds no second report has gone out yet.
    QCOMPARE(reports().size(), 1);
    (*clock_)->advance(0.1);
    QTRY_COMPARE(reports().size(), 2);
    // The report after setDriverState(1) carries the new state in byte 15.
    QCOMPARE(quint8(reports().last().at(15)), quint8(1));
    (*clock_)->advance(10);
    // Ten more seconds bring two more ticks, at 10 and 15 seconds, for four reports in all.
    QTRY_COMPARE(reports().size(), 4);
}

void UdpChannelTest::noReportWithoutANumericDriverId_data()
{
    QTest::addColumn<QString>("userId");
    QTest::newRow("no driver stored") << QString();
    QTest::newRow("id 0") << "0";
    QTest::newRow("not a number") << "abc";
}

void UdpChannelTest::noReportWithoutANumericDriverId()
{
    QFETCH(QString, userId);
    if (userId.isNull())
        QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    else
        storeDriver(userId);
    startChannel();
    (*clock_)->advance(5);
    QCoreApplication::processEvents();
    // The ticks at 0 and 5 seconds sent nothing, so the tick at 10 seconds sends the only report.
    storeDriver("12345"); // the timer kept running: the next tick reports
    (*clock_)->advance(5);
    QTRY_COMPARE(reports().size(), 1);
    // Bytes 4 to 11 hold the driver id: 0x3039 is 12345.
    QCOMPARE(reports().first().mid(4, 8).toHex(), QByteArray("0000000000003039"));
}

void UdpChannelTest::newMessageIsAcknowledgedAndDispatchedOnce()
{
    startChannel();
    QTRY_COMPARE(reports().size(), 1);
    const QByteArray datagram = MessageDatagram::serverDatagram(77, R"({"msg_type":2,"state":2,"order_id":9})");
    peer_->sendToChannel(datagram);
    // The Peer now holds the first report plus the acknowledgement for message 77.
    QTRY_COMPARE(peer_->received().size(), 2);
    QCOMPARE(peer_->received().last().toHex(' '), hex("00 02 00 00 00 00 00 00 30 39 00 00 00 00 00 00 00 4D").toHex(' '));
    QCOMPARE(posted_.size(), 1);
    QCOMPARE(posted_.first().name, QString("theOrderStateHasBeenChanged"));
    QCOMPARE(posted_.first().userInfo.value("order_id").toInt(), 9);

    // The repeat gets no acknowledgement and no dispatch; the next new id does.
    peer_->sendToChannel(datagram);
    // Bytes after the message body do not stop id 78 being read and acknowledged. Together with
    // the repeat of 77 this gives one new acknowledgement (3 datagrams) and one more dispatch.
    peer_->sendToChannel(MessageDatagram::serverDatagram(78, R"({"msg_type":2,"state":2})") + "trailing bytes");
    QTRY_COMPARE(peer_->received().size(), 3);
    // 0x4E is 78: the newest acknowledgement is for the new id, not the repeat.
    QCOMPARE(peer_->received().last().right(8).toHex(), QByteArray("000000000000004e"));
    QCOMPARE(posted_.size(), 2);

    // A body that is no JSON object is acknowledged and leads to nothing.
    peer_->sendToChannel(MessageDatagram::serverDatagram(79, "not json"));
    // The body that is not JSON still gets an acknowledgement, but nothing is posted.
    QTRY_COMPARE(peer_->received().size(), 4);
    QCOMPARE(posted_.size(), 2);
}

void UdpChannelTest::malformedDatagramsAreDroppedAndReceivingGoesOn_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::newRow("1 byte") << hex("01");
    QTest::newRow("2 bytes") << hex("00 01");
    // 13 bytes fall one short of the 14-byte header that a sound datagram starts with in
    // messageIdIsReadAsSigned.
    QTest::newRow("13 bytes") << hex("00 00 00 00 00 00 00 00 00 05 00 00 00");
    QTest::newRow("negative length") << hex("00 00 00 00 00 00 00 00 00 05 FF FF FF FE") + "{}";
    QTest::newRow("length past the end") << hex("00 00 00 00 00 00 00 00 00 05 00 00 00 40") + R"({"msg_type":2})";
    QTest::newRow("huge length") << hex("00 00 00 00 00 00 00 00 00 05 7F FF FF FF") + R"({"msg_type":2})";
}

void UdpChannelTest::malformedDatagramsAreDroppedAndReceivingGoesOn()
{
    QFETCH(QByteArray, datagram);
    startChannel();
    QTRY_COMPARE(peer_->received().size(), 1);
    peer_->sendToChannel(datagram);
    // Id 5 was not taken by the malformed datagram: a sound one with the same id is read.
    peer_->sendToChannel(MessageDatagram::serverDatagram(5, R"({"msg_type":2,"state":2})"));
    // Two datagrams means the first report plus a single acknowledgement, the one for the sound
    // datagram; the malformed one got none.
    QTRY_COMPARE(peer_->received().size(), 2);
    // Letting events run once more confirms that no late acknowledgement follows.
    QCoreApplication::processEvents();
    QCOMPARE(peer_->received().size(), 2);
    // The only acknowledgement carries id 5.
    QCOMPARE(peer_->received().last().right(8).toHex(), QByteArray("0000000000000005"));
    QCOMPARE(posted_.size(), 1);
}

void UdpChannelTest::datagramsFromAnotherSenderAreIgnored()
{
    startChannel();
    QTRY_COMPARE(peer_->received().size(), 1);
    QUdpSocket stranger;
    stranger.bind(QHostAddress::LocalHost, 0);
    // Sent from a port other than the server's.
    stranger.writeDatagram(MessageDatagram::serverDatagram(6, R"({"msg_type":6})"), QHostAddress::LocalHost,
                           MessageUdpSocket::defaultUdpSocket().localPort());
    // The same id from the server afterwards is still new: the stranger's datagram was never read.
    peer_->sendToChannel(MessageDatagram::serverDatagram(6, R"({"msg_type":2,"state":2})"));
    QTRY_COMPARE(peer_->received().size(), 2);
    QCoreApplication::processEvents();
    // The channel sent nothing back to the stranger.
    QVERIFY(!stranger.hasPendingDatagrams());
    QCOMPARE(posted_.size(), 1);
    QCOMPARE(posted_.first().name, QString("theOrderStateHasBeenChanged"));
}

void UdpChannelTest::failedSendReconnectsWithoutABusyLoop()
{
    qputenv("OUXUN_LOCATION_UDP_PORT", "0"); // the kernel refuses to send to port 0
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UDP send failed"));
    startChannel();
    // The failed send cuts the socket and one new socket is made, two in all.
    QTRY_COMPARE(channel.socketsMade(), 2); // cut, closed, made again
    // Twenty rounds of events make no further sockets, so the channel waits for its timer instead
    // of retrying at once.
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    QCOMPARE(channel.socketsMade(), 2);
    QVERIFY(channel.connectedTimer());
    QVERIFY(!channel.shouldReConnected());

    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UDP send failed"));
    (*clock_)->advance(5);
    // The next tick fails the same way and makes the third socket.
    QTRY_COMPARE(channel.socketsMade(), 3);

    // Once the network is back, the next tick reports.
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(peer_->socket.localPort()));
    (*clock_)->advance(5); // this tick still goes to the old address and fails
    QTRY_COMPARE(channel.socketsMade(), 4);
    (*clock_)->advance(5);
    // Reports resume once the port is restored, one tick after the failing tick shown above.
    QTRY_COMPARE(reports().size(), 1);
}

void UdpChannelTest::unaskedCloseReconnectsAndReportsAtOnce()
{
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    startChannel();
    QTRY_COMPARE(reports().size(), 1);
    // Closing the socket from outside makes the channel build a new one, which reports at once
    // without waiting for a tick and still receives server messages.
    channel.udpSocket()->close();
    QTRY_COMPARE(channel.socketsMade(), 2);
    QTRY_COMPARE(reports().size(), 2);
    peer_->sendToChannel(MessageDatagram::serverDatagram(31, R"({"msg_type":2,"state":2})"));
    QTRY_COMPARE(posted_.size(), 1);
}

void UdpChannelTest::cutChannelStaysClosed()
{
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    startChannel();
    QTRY_COMPARE(reports().size(), 1);
    // After cutOfUdpSocket no socket is made again, even after 30 seconds of ticks, and no further
    // report goes out.
    channel.cutOfUdpSocket();
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    (*clock_)->advance(30);
    QCoreApplication::processEvents();
    QCOMPARE(channel.socketsMade(), 1);
    QVERIFY(!channel.udpSocket());
    QCOMPARE(reports().size(), 1);
}

void UdpChannelTest::namedHostIsReportedToAtOnce()
{
    qputenv("OUXUN_LOCATION_HOST", "localhost");
    startChannel();
    // The report due at once leaves as the name resolves, not a tick later.
    QTRY_COMPARE(reports().size(), 1);
    // The name is resolved through the normal lookup, and the address found is kept as the
    // server's.
    QCOMPARE(MessageUdpSocket::defaultUdpSocket().serverAddress(), QHostAddress(QHostAddress::LocalHost));
    peer_->sendToChannel(MessageDatagram::serverDatagram(51, R"({"msg_type":2,"state":2})"));
    QTRY_COMPARE(posted_.size(), 1);
    // 0x33 is 51: the acknowledgement answers the message sent after the lookup.
    QCOMPARE(peer_->received().last().right(8).toHex(), QByteArray("0000000000000033"));
}

void UdpChannelTest::unresolvedNameIsLookedUpEveryTick()
{
    Resolver resolver;
    qputenv("OUXUN_LOCATION_HOST", "location.test");
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    startChannel();
    // No network at start: the lookup fails, and says so once.
    QCOMPARE(resolver.asked, QStringList{"location.test"});
    resolver.answer(QString());
    QCOMPARE(logged("location.test cannot be resolved"), 1);
    // The server's datagram waits in the socket while nobody can tell it is the server's.
    peer_->sendToChannel(MessageDatagram::serverDatagram(41, R"({"msg_type":2,"state":2})"));
    // The datagram stays unread in the socket; the channel reads from its sender only once the
    // server's address is known.
    QTRY_VERIFY(channel.udpSocket()->hasPendingDatagrams());

    for (int tick = 2; tick <= 3; ++tick) {
        (*clock_)->advance(5);
        // Each tick, at 5 and 10 seconds, asks for the name again and adds one lookup.
        QCOMPARE(resolver.asked.size(), tick);
        resolver.answer(QString());
    }
    QCoreApplication::processEvents();
    // Three failed lookups, yet the failure is logged only once.
    QCOMPARE(logged("cannot be resolved"), 1);
    QVERIFY(reports().isEmpty());
    QVERIFY(posted_.isEmpty());

    // The answer comes between two ticks: the report leaves and the waiting datagram is read at once.
    (*clock_)->advance(5);
    (*clock_)->advance(2);
    // The tick at 15 seconds made the fourth lookup; its answer comes at 17 seconds, between
    // ticks.
    resolver.answer("127.0.0.1");
    QTRY_COMPARE(reports().size(), 1);
    QTRY_COMPARE(posted_.size(), 1);
    QVERIFY(peer_->received().contains(MessageDatagram::acknowledgement(12345, 41)));
    QCOMPARE(logged("location.test resolved to 127.0.0.1"), 1);
    // Resolved: ticks report and look nothing up.
    (*clock_)->advance(3);
    // At 20 seconds the tick reports without a new lookup, so the count stays at 4.
    QTRY_COMPARE(reports().size(), 2);
    QCOMPARE(resolver.asked.size(), 4);
}

void UdpChannelTest::failedSendLooksTheNameUpAgain()
{
    Resolver resolver;
    qputenv("OUXUN_LOCATION_HOST", "location.test");
    auto &channel = MessageUdpSocket::defaultUdpSocket();
    startChannel();
    resolver.answer("127.0.0.1");
    QTRY_COMPARE(reports().size(), 1);

    // The network goes: the socket can send no more.
    ::shutdown(int(channel.udpSocket()->socketDescriptor()), SHUT_WR);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("UDP send failed"));
    (*clock_)->advance(5);
    QTRY_COMPARE(channel.socketsMade(), 2);
    // The failed send makes a new socket and asks for the name again.
    QCOMPARE(resolver.asked.size(), 2);

    // While the name is looked up again, and when that fails, the address last known serves.
    (*clock_)->advance(5);
    // The tick at 10 seconds reports to the address already known while that lookup is still open.
    QTRY_COMPARE(reports().size(), 2);
    resolver.answer(QString());
    QCOMPARE(logged("cannot be resolved"), 1);
    // The failed lookup logs once and keeps the old address.
    QCOMPARE(logged("keeping 127.0.0.1"), 1);
    (*clock_)->advance(5);
    QTRY_COMPARE(reports().size(), 3);
    // The tick at 15 seconds reports without another lookup: a known address is kept rather than
    // looked up each tick.
    QCOMPARE(resolver.asked.size(), 2);
}

QTEST_MAIN(UdpChannelTest)
#include "tst_udpchannel.moc"
