/*
 * Runs the driver's real-time UDP channel as a singleton made on first use. makeSocket binds a
 * socket, connects reading and close handling, and calls resolveServer, which takes a literal
 * address or starts an asynchronous lookup. start keeps a Timer whose ticks call sendDataToHost,
 * which builds a report and queues send. A failed write closes the socket on purpose, and
 * socketDidClose then restarts without an immediate report; an unrequested close rebuilds at once
 * with one. Incoming datagrams go through a sender check, parsing, a duplicate check, an
 * acknowledgement and dispatch, in that order.
 */
#include "MessageUdpSocket.h"

#include "AppSettings.h"
#include "Clock.h"
#include "KJAudioHelper.h"
#include "MessageDatagram.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "ServerMessageDispatch.h"
#include "UDPMessageManager.h"
#include "UserModelInRun.h"
#include "ValueText.h"

#include <QHostInfo>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QUdpSocket>

Q_LOGGING_CATEGORY(lcUdp, "ouxun.udp", QtInfoMsg)

namespace {
// Made by defaultUdpSocket on first use and deleted by resetDefaultUdpSocket.
MessageUdpSocket *instance = nullptr;
// The tag the channel keeps on its socket: 0 by default, 1 once the channel closes it itself.
const char kUserData[] = "userData";

MessageUdpSocket::HostLookup &hostLookup()
{
    // Holds the test lookup for the whole run; while it is empty, lookUp falls back to QHostInfo.
    static MessageUdpSocket::HostLookup lookup;
    return lookup;
}

void lookUp(const QString &name, QObject *context, std::function<void(const QHostInfo &)> done)
{
    if (hostLookup())
        hostLookup()(name, context, std::move(done));
    else
        QHostInfo::lookupHost(name, context, [done = std::move(done)](const QHostInfo &info) { done(info); });
}
} // namespace

void MessageUdpSocket::setHostLookup(HostLookup lookup) { hostLookup() = std::move(lookup); }

MessageUdpSocket &MessageUdpSocket::defaultUdpSocket()
{
    if (!instance)
        instance = new MessageUdpSocket;
    return *instance;
}

void MessageUdpSocket::resetDefaultUdpSocket()
{
    delete instance;
    instance = nullptr;
}

MessageUdpSocket::MessageUdpSocket()
{
    // The period in seconds that start gives the report timer.
    timerRepeatTime_ = 5.0;
    makeSocket();
    audioHelper_ = new KJAudioHelper(this);
}

MessageUdpSocket::~MessageUdpSocket()
{
    // Disconnecting first means that the socket's closing during its deletion queues no
    // socketDidClose for an object that is being destroyed.
    if (udpSocket_) {
        udpSocket_->disconnect(this);
        delete udpSocket_;
    }
}

void MessageUdpSocket::makeSocket()
{
    auto *socket = new QUdpSocket(this);
    ++socketsMade_;
    // Tag 0 marks any later close as unrequested until cutOfUdpSocket sets 1.
    socket->setProperty(kUserData, 0);
    // Port 0 lets the system choose; localPort() reports the port it picked.
    socket->bind(QHostAddress::Any, 0);
    connect(socket, &QUdpSocket::readyRead, this, &MessageUdpSocket::readPending);
    // The close is reported on a later pass of the event loop, as the phone's socket does.
    connect(socket, &QAbstractSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState)
            return;
        // The guard turns a socket deleted before the queued call into null, which socketDidClose
        // ignores.
        QPointer<QUdpSocket> closed(socket);
        QMetaObject::invokeMethod(
            this, [this, closed] { socketDidClose(closed.data()); }, Qt::QueuedConnection);
    });
    udpSocket_ = socket;
    resolveServer();
}

void MessageUdpSocket::resolveServer()
{
    const QString host = AppSettings::locationHost();
    serverPort_ = quint16(AppSettings::locationUdpPort());
    const QHostAddress literal(host);
    if (!literal.isNull()) {
        serverAddress_ = literal;
        return;
    }
    // One lookup at a time: a slow resolver is not asked again before it answers.
    if (lookingUp_)
        return;
    lookingUp_ = true;
    // An answer that carries an older serial than the latest is dropped.
    const quint64 serial = ++lookupSerial_;
    lookUp(host, this, [this, serial, host](const QHostInfo &info) {
        if (serial != lookupSerial_)
            return;
        lookingUp_ = false;
        serverLookedUp(host, info);
    });
}

void MessageUdpSocket::serverLookedUp(const QString &host, const QHostInfo &info)
{
    QHostAddress found;
    const QList<QHostAddress> addresses = info.addresses();
    for (const QHostAddress &a : addresses) {
        if (a.protocol() == QAbstractSocket::IPv4Protocol) {
            found = a;
            break;
        }
    }
    if (found.isNull() && !addresses.isEmpty())
        found = addresses.first();
    if (found.isNull()) {
        // The warning is logged once per unresolved streak and is reset at the next success.
        // serverAddress_ is left untouched, so a known address is kept.
        if (!unresolvedLogged_) {
            qCWarning(lcUdp).noquote() << "location server" << host << "cannot be resolved:"
                                       << (info.errorString().isEmpty() ? QStringLiteral("no address") : info.errorString())
                                       << (serverAddress_.isNull() ? QStringLiteral("- looking it up again every tick")
                                                                   : QStringLiteral("- keeping ") + serverAddress_.toString());
            unresolvedLogged_ = true;
        }
        return;
    }
    if (unresolvedLogged_)
        qCInfo(lcUdp).noquote() << "location server" << host << "resolved to" << found.toString();
    unresolvedLogged_ = false;
    serverAddress_ = found;
    // What waited for the address: the report of the last tick, and the datagrams already in.
    if (reportDue_) {
        reportDue_ = false;
        sendDataToHost();
    }
    // Datagrams that readPending left queued while the address was null are read now.
    readPending();
}

quint16 MessageUdpSocket::localPort() const { return udpSocket_ ? udpSocket_->localPort() : 0; }

void MessageUdpSocket::connectedToHost(const QString &, quint16, bool) { start(true); }

// A reconnection after a failed send waits for the next tick, so that a network that is down
// costs one attempt every 5 seconds rather than a loop of them.
void MessageUdpSocket::start(bool reportNow)
{
    if (!udpSocket_)
        makeSocket();
    // When a timer already runs, one extra tick is queued instead of making a second timer. The
    // guard skips that tick if the timer was invalidated in the meantime.
    if (connectedTimer_) {
        QPointer<Timer> timer = connectedTimer_;
        QMetaObject::invokeMethod(
            this, [timer] {
                if (timer)
                    timer->fire();
            },
            Qt::QueuedConnection);
        return;
    }
    // Without reportNow, the first report waits for the timer's first tick.
    connectedTimer_ = Timer::start(timerRepeatTime_, true, this, [this] { sendDataToHost(); });
    if (reportNow)
        connectedTimer_->fire();
}

quint64 MessageUdpSocket::driverId() const
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    return driver ? quint64(ValueText::integerValue(driver->user_id)) : 0;
}

void MessageUdpSocket::sendDataToHost()
{
    if (serverAddress_.isNull()) {
        reportDue_ = true;
        resolveServer();
        return;
    }
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    const quint64 id = driverId();
    // With no driver or an id of 0 nothing is sent, and no report is marked as due.
    if (!driver || id == 0)
        return;
    const auto &run = UserModelInRun::SharedModel();
    const QByteArray report = MessageDatagram::report(id, ValueText::integerValue(driver->city_id),
                                                      run.driverState(), run.longitude(), run.latitude());
    // The report is built now, with the position at tick time, and written on a later pass of the
    // event loop.
    QMetaObject::invokeMethod(this, [this, report] { send(report); }, Qt::QueuedConnection);
}

void MessageUdpSocket::send(const QByteArray &datagram)
{
    // A nonzero tag means the channel closed this socket itself, so nothing more goes out on it.
    if (!udpSocket_ || udpSocket_->property(kUserData).toInt() != 0 || serverAddress_.isNull())
        return;
    // Closing here raises stateChanged, and the queued socketDidClose then sees tag 1 and
    // shouldReConnected_ and calls start(false). That makes a new socket, resolves the host again
    // and waits for a tick before reporting.
    if (udpSocket_->writeDatagram(datagram, serverAddress_, serverPort_) < 0) {
        qCWarning(lcUdp) << "UDP send failed:" << udpSocket_->errorString();
        cutOfUdpSocket();
        shouldReConnected_ = true;
        return;
    }
    qCDebug(lcUdp) << "UDP did send data";
    emit datagramSent(datagram);
}

void MessageUdpSocket::cutOfUdpSocket()
{
    // Invalidating stops the ticks, and clearing the pointer makes the next start build a fresh
    // timer.
    if (connectedTimer_) {
        connectedTimer_->invalidate();
        connectedTimer_ = nullptr;
    }
    if (udpSocket_) {
        // The tag is set before close so that socketDidClose treats this as a requested close.
        udpSocket_->setProperty(kUserData, 1);
        udpSocket_->close();
    }
}

void MessageUdpSocket::socketDidClose(QUdpSocket *socket)
{
    // A socket that has already been replaced, or deleted, is ignored.
    if (!socket || socket != udpSocket_)
        return;
    const int tag = socket->property(kUserData).toInt();
    if (tag != 0 && tag != 1)
        return;
    // The pointer is cleared before start so that start's makeSocket builds a new socket.
    udpSocket_ = nullptr;
    socket->disconnect(this);
    socket->deleteLater();
    if (tag == 0) {
        // A close the channel did not ask for: a new socket and a report now.
        if (connectedTimer_) {
            connectedTimer_->invalidate();
            connectedTimer_ = nullptr;
        }
        start(true);
        return;
    }
    // A requested close without a failed send leaves the channel shut until connectedToHost is
    // called.
    if (shouldReConnected_) {
        shouldReConnected_ = false;
        start(false);
    }
}

void MessageUdpSocket::readPending()
{
    // Until the server's address is known nobody can be told apart from it: the datagrams wait.
    if (serverAddress_.isNull())
        return;
    // The guard ends the loop if the socket is deleted while a datagram is being handled.
    QPointer<QUdpSocket> socket = udpSocket_;
    while (socket && socket->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket->receiveDatagram();
        receiveDatagram(datagram.data(), datagram.senderAddress(), quint16(datagram.senderPort()));
    }
}

void MessageUdpSocket::receiveDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort)
{
    // Anyone could send to this port; only the location server may log the driver out or push orders.
    if (serverAddress_.isNull() || senderPort != serverPort_
        || !sender.isEqual(serverAddress_, QHostAddress::TolerantConversion))
        return;
    // Too short for the header, or a body length that does not fit: dropped, receiving goes on.
    const auto incoming = MessageDatagram::parse(datagram);
    if (!incoming)
        return;
    // The id is shown as signed text, so 2^64-1 becomes "-1"; that text is the key in the
    // seen-message store.
    const QString messageId = incoming->messageIdText();
    auto &seen = UDPMessageManager::sharedInstance();
    // A repeated id is neither acknowledged again nor dispatched a second time.
    if (seen.isMsgIdInMessageManager(messageId))
        return;
    seen.addMessageIdToMessageManager(messageId);
    // The acknowledgement goes out before the body is decoded, so a body that is not valid JSON is
    // still recorded and acknowledged.
    send(MessageDatagram::acknowledgement(driverId(), incoming->messageId));
    const QVariant body = Public::convertJsonStringToDictionary(QString::fromUtf8(incoming->body));
    ServerMessageDispatch::dispatchRealTimeMessage(body, messageId, audioHelper_);
}
