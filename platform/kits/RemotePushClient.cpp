/*
 * Keeps a newline-delimited JSON connection to a push gateway. registerForRemoteNotifications sets
 * wanted_ and connects; once connected, the client sends a register message with the installation
 * id and types, then splits incoming data into lines and dispatches token and push messages. Every
 * refused, failed, timed-out or dropped connection goes through connectionLost, which retries with
 * a doubling delay while wanted_ holds. Pushes are de-duplicated by id and acknowledged after they
 * are handed to the app.
 */
#include "RemotePushClient.h"

#include "AppConfig.h"
#include "AppFolders.h"
#include "Clock.h"
#include "JsonText.h"
#include "OuxunWire.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTcpSocket>
#include <QTimer>
#include <QUuid>
#include <algorithm>
#include <cmath>

namespace {
// Once more ids than this have been seen, the oldest are forgotten first, and a resent push with
// such an id would be delivered again.
constexpr int kRememberedIds = 512;

QString installationIdPath() { return AppFolders::library() + QStringLiteral("/push-installation-id"); }

bool isInstallationId(const QByteArray &text)
{
    // Accepts 8 to 64 letters, digits or hyphens; a UUID without braces, which is 36 characters,
    // fits.
    static const QRegularExpression pattern(QStringLiteral("^[0-9A-Za-z-]{8,64}$"));
    return pattern.match(QString::fromLatin1(text)).hasMatch();
}
} // namespace

RemotePushClient::RemotePushClient(QObject *parent) : QObject(parent) {}

RemotePushClient::~RemotePushClient()
{
    wanted_ = false;
    if (socket_) {
        socket_->disconnect(this);
        socket_->abort();
    }
}

QString RemotePushClient::installationId()
{
    QFile file(installationIdPath());
    if (file.open(QIODevice::ReadOnly)) {
        // At most 128 bytes are read, and trimming drops the newline written below.
        const QByteArray kept = file.read(128).trimmed();
        if (isInstallationId(kept))
            return QString::fromLatin1(kept);
    }
    // First run, or the file was damaged: a new installation.
    const QString id = QUuid::createUuid().toString(QUuid::WithoutBraces);
    // QSaveFile replaces the old file only on commit, so an interrupted write leaves the previous
    // file in place.
    QSaveFile out(installationIdPath());
    if (out.open(QIODevice::WriteOnly)) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        out.write(id.toLatin1() + '\n');
        if (!out.commit())
            qWarning() << "Remote push: cannot keep the installation id:" << out.errorString();
    }
    return id;
}

QString RemotePushClient::tokenDescription(const QByteArray &token)
{
    QString text = QStringLiteral("<");
    const QByteArray hex = token.toHex();
    // A 32-byte token gives 64 hex digits, shown as eight groups of eight between angle brackets,
    // such as "<0123abcd 4567ef01 …>".
    for (int i = 0; i < hex.size(); i += 8) {
        if (i > 0)
            text += QLatin1Char(' ');
        text += QString::fromLatin1(hex.mid(i, 8));
    }
    return text + QLatin1Char('>');
}

void RemotePushClient::registerUserNotificationSettings(int types)
{
    types_ = types;
    // The signal is queued, so a caller that connects right after this call still receives it.
    QTimer::singleShot(0, this, [this, types] { emit didRegisterUserNotificationSettings(types); });
}

void RemotePushClient::registerForRemoteNotifications()
{
    wanted_ = true;
    // Clearing these flags means the next token is announced even if it is unchanged, and one
    // failure may be reported again for this request.
    tokenSinceRequest_ = false;
    failureReported_ = false;
    if (socket_ && socket_->state() == QAbstractSocket::ConnectedState) {
        // Already connected: register again, and the gateway answers with the token.
        send({{QStringLiteral("op"), QString::fromLatin1(OuxunWire::kPushOpRegister)},
              {QStringLiteral("device"), installationId()},
              {QStringLiteral("types"), types_}});
        return;
    }
    // The socket is still looking up the host or connecting, and that attempt registers once it
    // connects.
    if (socket_ && socket_->state() != QAbstractSocket::UnconnectedState)
        return; // a connection is on its way
    cancelTimer();
    retryDelay_ = kFirstRetryDelay;
    connectToGateway();
}

QAbstractSocket::SocketState RemotePushClient::connectionState() const
{
    return socket_ ? socket_->state() : QAbstractSocket::UnconnectedState;
}

void RemotePushClient::cancelTimer()
{
    if (timer_)
        timer_->invalidate();
    timer_.clear();
}

void RemotePushClient::connectToGateway()
{
    if (!wanted_)
        return;
    if (socket_) {
        // The old socket's signals are cut before the abort, so its disconnect or error cannot end
        // the new attempt.
        socket_->disconnect(this);
        socket_->abort();
        socket_->deleteLater();
    }
    buffer_.clear();
    socket_ = new QTcpSocket(this);
    const QString host = AppConfig::text(QStringLiteral("PUSH_HOST"), QString::fromLatin1(OuxunWire::kDefaultPushHost));
    const int port = AppConfig::integer(QStringLiteral("PUSH_PORT"), OuxunWire::kDefaultPushPort);

    connect(socket_, &QTcpSocket::connected, this, [this] {
        cancelTimer();
        socket_->setSocketOption(QAbstractSocket::KeepAliveOption, 1);
        send({{QStringLiteral("op"), QString::fromLatin1(OuxunWire::kPushOpRegister)},
              {QStringLiteral("device"), installationId()},
              {QStringLiteral("types"), types_}});
    });
    connect(socket_, &QTcpSocket::readyRead, this, &RemotePushClient::readLines);
    connect(socket_, &QTcpSocket::disconnected, this, [this] { connectionLost(QStringLiteral("the gateway closed the connection")); });
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        connectionLost(socket_ ? socket_->errorString() : QString());
    });

    // An invalid port is handled like a lost connection, so it is retried on the usual schedule.
    if (port <= 0 || port > 65535) {
        connectionLost(QStringLiteral("no valid push gateway port"));
        return;
    }
    cancelTimer();
    timer_ = after(kConnectTimeout, this, [this] { connectionLost(QStringLiteral("connecting to the gateway timed out")); });
    socket_->connectToHost(host, static_cast<quint16>(port));
}

// Called on a refused, failed, timed-out or dropped connection; retries after the current delay,
// which doubles up to its bound.
void RemotePushClient::connectionLost(const QString &why)
{
    if (!socket_)
        return;
    // socket_ is cleared first, so a second error or disconnect for the same socket returns at the
    // check above.
    QTcpSocket *lost = socket_;
    socket_ = nullptr;
    lost->disconnect(this);
    lost->abort();
    lost->deleteLater();
    buffer_.clear();
    if (!wanted_)
        return;

    qInfo().noquote() << "Remote push:" << why << "- trying again in" << retryDelay_ << "s";
    // Only the first failure since the request or since the last token is reported; later retries
    // stay silent.
    if (!tokenSinceRequest_ && !failureReported_) {
        failureReported_ = true;
        emit didFailToRegisterForRemoteNotificationsWithError(why);
    }
    cancelTimer();
    timer_ = after(retryDelay_, this, [this] { connectToGateway(); });
    // After each failed attempt the next wait doubles, up to kMaxRetryDelay; a received token
    // resets it.
    retryDelay_ = std::min(retryDelay_ * 2, kMaxRetryDelay);
}

void RemotePushClient::readLines()
{
    if (!socket_)
        return;
    QPointer<RemotePushClient> self(this);
    QTcpSocket *socket = socket_;
    buffer_ += socket->readAll();
    for (;;) {
        const int end = buffer_.indexOf('\n');
        if (end < 0)
            break;
        const QByteArray line = buffer_.left(end).trimmed();
        buffer_.remove(0, end + 1);
        if (!line.isEmpty())
            handleLine(line);
        // handleLine may emit a signal whose slot deletes this client or reconnects it, so the
        // loop stops as soon as either has happened.
        if (!self || socket_ != socket)
            return; // the app dropped the client, or the connection went, while handling the line
    }
    // A partial line longer than kMaxLineLength with no newline drops the connection instead of
    // being buffered further.
    if (buffer_.size() > kMaxLineLength)
        connectionLost(QStringLiteral("a message from the gateway is too long"));
}

void RemotePushClient::handleLine(const QByteArray &line)
{
    QJsonParseError error{};
    // Lone UTF-16 surrogate escapes are replaced first so that such lines still parse.
    const QJsonDocument doc = QJsonDocument::fromJson(JsonText::withLoneSurrogatesReplaced(line), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
        qWarning().noquote() << "Remote push: ignored a line that is no JSON object:" << line.left(200);
        return;
    }
    const QVariantMap message = doc.object().toVariantMap();
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String(OuxunWire::kPushOpToken))
        handleToken(message);
    else if (op == QLatin1String(OuxunWire::kPushOpPush))
        handlePush(message);
    else
        qWarning().noquote() << "Remote push: ignored a message of unknown kind:" << op.left(40);
}

void RemotePushClient::handleToken(const QVariantMap &message)
{
    static const QRegularExpression hex(QStringLiteral("^[0-9a-fA-F]{64}$"));
    const QVariant value = message.value(QStringLiteral("token"));
    const QString text = value.typeId() == QMetaType::QString ? value.toString() : QString();
    if (!hex.match(text).hasMatch()) {
        qWarning() << "Remote push: ignored a token that is not 64 hexadecimal digits";
        return;
    }
    const QByteArray token = QByteArray::fromHex(text.toLatin1());
    retryDelay_ = kFirstRetryDelay; // the gateway works: the next drop is retried quickly
    // A token is announced when it is the first since the request or differs from the last one;
    // the same token sent again after a reconnect stays quiet.
    const bool news = !tokenSinceRequest_ || token != token_;
    token_ = token;
    tokenSinceRequest_ = true;
    failureReported_ = false;
    if (news)
        emit didRegisterForRemoteNotificationsWithDeviceToken(token);
}

void RemotePushClient::handlePush(const QVariantMap &message)
{
    const QVariant idValue = message.value(QStringLiteral("id"));
    const double idNumber = idValue.toDouble();
    const bool numeric = idValue.typeId() == QMetaType::Double || idValue.typeId() == QMetaType::LongLong
        || idValue.typeId() == QMetaType::Int;
    // Ids must be whole, non-negative JSON numbers no larger than 2^53, the point above which
    // doubles stop holding every integer, so the qint64 cast below is exact.
    if (!numeric || idNumber < 0 || idNumber > 9007199254740992.0 || std::floor(idNumber) != idNumber) {
        qWarning() << "Remote push: ignored a push without a valid id";
        return;
    }
    const qint64 id = static_cast<qint64>(idNumber);
    const QVariant payload = message.value(QStringLiteral("payload"));
    const bool deliverable = payload.typeId() == QMetaType::QVariantMap;
    // A repeated id is still acknowledged below, but it is not delivered again.
    const bool seen = seenIds_.contains(id);

    if (!seen) {
        seenIds_.insert(id);
        seenOrder_.append(id);
        if (seenOrder_.size() > kRememberedIds)
            seenIds_.remove(seenOrder_.takeFirst());
    }
    if (!deliverable)
        qWarning() << "Remote push: push" << id << "carries no payload object; acknowledged and dropped";
    if (deliverable && !seen) {
        QPointer<RemotePushClient> self(this);
        // The completion only records the fetch result, and because it holds a weak pointer,
        // calling it after the client is gone does nothing.
        FetchCompletionHandler completion = [self](FetchResult result) {
            if (self)
                self->lastFetchResult_ = static_cast<int>(result);
        };
        emit didReceiveRemoteNotification(payload.toMap(), completion);
        // A slot may delete the client while handling the push, and in that case no
        // acknowledgement is sent.
        if (!self)
            return;
    }
    // Acknowledged once handed over (or when it cannot be), so the gateway does not send it again.
    send({{QStringLiteral("op"), QString::fromLatin1(OuxunWire::kPushOpAck)}, {QStringLiteral("id"), id}});
}

void RemotePushClient::send(const QVariantMap &message)
{
    // Messages are dropped while not connected; the register message is sent again when a
    // connection is made.
    if (!socket_ || socket_->state() != QAbstractSocket::ConnectedState)
        return;
    socket_->write(QJsonDocument(QJsonObject::fromVariantMap(message)).toJson(QJsonDocument::Compact) + '\n');
}
