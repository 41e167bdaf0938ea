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
MessageUdpSocket *instance = nullptr;
// The tag the channel keeps on its socket: 0 by default, 1 once the channel closes it itself.
const char kUserData[] = "userData";
} // namespace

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
    timerRepeatTime_ = 5.0;
    makeSocket();
    audioHelper_ = new KJAudioHelper(this);
}

MessageUdpSocket::~MessageUdpSocket()
{
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    if (udpSocket_) {
        udpSocket_->disconnect(this);
        delete udpSocket_;
    }
}

void MessageUdpSocket::makeSocket()
{
    auto *socket = new QUdpSocket(this);
    ++socketsMade_;
    socket->setProperty(kUserData, 0);
    socket->bind(QHostAddress::Any, 0);
    connect(socket, &QUdpSocket::readyRead, this, &MessageUdpSocket::readPending);
    // The close is reported on a later pass of the event loop, as the phone's socket does.
    connect(socket, &QAbstractSocket::stateChanged, this, [this, socket](QAbstractSocket::SocketState state) {
        if (state != QAbstractSocket::UnconnectedState)
            return;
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
    serverAddress_ = QHostAddress(host);
    if (!serverAddress_.isNull())
        return;
    if (lookupId_ >= 0)
        QHostInfo::abortHostLookup(lookupId_);
    lookupId_ = QHostInfo::lookupHost(host, this, [this](const QHostInfo &info) {
        lookupId_ = -1;
        const QList<QHostAddress> addresses = info.addresses();
        for (const QHostAddress &a : addresses) {
            if (a.protocol() == QAbstractSocket::IPv4Protocol) {
                serverAddress_ = a;
                return;
            }
        }
        if (!addresses.isEmpty())
            serverAddress_ = addresses.first();
    });
}

quint16 MessageUdpSocket::localPort() const { return udpSocket_ ? udpSocket_->localPort() : 0; }

void MessageUdpSocket::connectedToHost(const QString &, quint16, bool) { start(true); }

// A reconnection after a failed send waits for the next tick, so that a network that is down
// costs one attempt every 5 seconds rather than a loop of them.
void MessageUdpSocket::start(bool reportNow)
{
    if (!udpSocket_)
        makeSocket();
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
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    const quint64 id = driverId();
    if (!driver || id == 0)
        return;
    const auto &run = UserModelInRun::SharedModel();
    const QByteArray report = MessageDatagram::report(id, ValueText::integerValue(driver->city_id),
                                                      run.driverState(), run.longitude(), run.latitude());
    QMetaObject::invokeMethod(this, [this, report] { send(report); }, Qt::QueuedConnection);
}

void MessageUdpSocket::send(const QByteArray &datagram)
{
    if (!udpSocket_ || udpSocket_->property(kUserData).toInt() != 0 || serverAddress_.isNull())
        return;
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
    if (connectedTimer_) {
        connectedTimer_->invalidate();
        connectedTimer_ = nullptr;
    }
    if (udpSocket_) {
        udpSocket_->setProperty(kUserData, 1);
        udpSocket_->close();
    }
}

void MessageUdpSocket::socketDidClose(QUdpSocket *socket)
{
    if (!socket || socket != udpSocket_)
        return;
    const int tag = socket->property(kUserData).toInt();
    if (tag != 0 && tag != 1)
        return;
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
    if (shouldReConnected_) {
        shouldReConnected_ = false;
        start(false);
    }
}

void MessageUdpSocket::readPending()
{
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
    const QString messageId = incoming->messageIdText();
    auto &seen = UDPMessageManager::sharedInstance();
    if (seen.isMsgIdInMessageManager(messageId))
        return;
    seen.addMessageIdToMessageManager(messageId);
    send(MessageDatagram::acknowledgement(driverId(), incoming->messageId));
    const QVariant body = Public::convertJsonStringToDictionary(QString::fromUtf8(incoming->body));
    ServerMessageDispatch::dispatchRealTimeMessage(body, messageId, audioHelper_);
}
