/*
 * Runs a TCP line-protocol gateway over a SQLite queue of payloads. start() listens; each accepted
 * socket becomes a Connection whose bytes read() splits into lines for handleLine(). A "register"
 * line gives the connection its token and sends that token's unacknowledged payloads; push()
 * stores a payload and sends it at once if its device is connected; an "ack" line marks it done. A
 * one-second tick and every accept() close connections that overstay the limits, and the closures
 * are counted through closures_ rather than logged one by one.
 */
#include "PushGateway.h"

#include "Characters.h"
#include "LogText.h"
#include "OperatorClock.h"
#include "OperatorStore.h"
#include "PeerJson.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>

#include <algorithm>

namespace OuxunOperator {

PushGateway::PushGateway(OperatorStore &store, OperatorClock &clock, QObject *parent)
    : QObject(parent),
      store_(store),
      clock_(clock),
      closures_(clock, ClosureKinds,
                [this](int kind) {
                    // Builds each closure kind's log text from the current limits_, so a later
                    // setLimits() shows up in the log. The seconds are whole: a registerMs of 1500
                    // reads "within 1 s".
                    switch (Closure(kind)) {
                    case NotRegistered: return QStringLiteral("not registered within %1 s").arg(limits_.registerMs / 1000);
                    case StalledLine: return QStringLiteral("a line standing still for %1 s").arg(limits_.stalledLineMs / 1000);
                    case LongLine: return QStringLiteral("a line over %1 bytes").arg(limits_.maxLineBytes);
                    case MadeRoom: return QStringLiteral("closed to make room (%1 open)").arg(limits_.maxConnections);
                    // Only TurnedAway is left to reach the default branch.
                    default: return QStringLiteral("turned away (%1 registered devices connected)").arg(limits_.maxConnections);
                    }
                },
                [this](int total, const QString &counts) {
                    emit logLine(QStringLiteral("push gateway closed %1 connection(s): %2").arg(total).arg(counts));
                })
{
    // Every second, closeStale() looks at the operator's clock even when no socket is active.
    tick_.setInterval(1000);
    connect(&tick_, &QTimer::timeout, this, &PushGateway::closeStale);
}

PushGateway::~PushGateway() { stop(); }

bool PushGateway::start(const QHostAddress &address, quint16 port, QString *error)
{
    // Restarting drops the old server and every connection before binding again.
    stop();
    auto *server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        if (error)
            *error = QStringLiteral("cannot bind the push gateway to %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(server->errorString());
        // On failure server_ stays null, because stop() deleted the old one and the QPointer
        // cleared itself, so port() returns 0.
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QTcpServer::newConnection, this, &PushGateway::accept);
    tick_.start();
    return true;
}

void PushGateway::stop()
{
    tick_.stop();
    closures_.flush();
    // The list is copied and cleared before any socket is aborted. Each socket's signals to this
    // object are cut first, so an abort cannot call drop() on the list while this loop walks it.
    const QList<Connection> connections = connections_;
    connections_.clear();
    for (const Connection &connection : connections) {
        if (connection.socket) {
            connection.socket->disconnect(this);
            connection.socket->abort();
            connection.socket->deleteLater();
        }
    }
    delete server_;
}

quint16 PushGateway::port() const { return server_ ? server_->serverPort() : 0; }

int PushGateway::openConnections() const
{
    // A QPointer turns null when its socket is deleted, so entries whose socket is gone are not
    // counted.
    return int(std::count_if(connections_.cbegin(), connections_.cend(), [](const Connection &c) { return !c.socket.isNull(); }));
}

QString PushGateway::tokenFor(const QString &installationId)
{
    // SHA-256 in hex is always 64 lower-case digits, the form push() checks for. The same
    // installation id always yields the same token.
    const QByteArray digest =
        QCryptographicHash::hash("ouxun-push-token:" + installationId.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

void PushGateway::accept()
{
    // Expired connections are closed first, so their places are free for the newcomers.
    closeStale();
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket *socket = server_->nextPendingConnection();
        // The gateway owns the socket from here on, and stop() or drop() deletes it.
        socket->setParent(this);
        if (!makeRoom()) {
            closures_.count(TurnedAway);
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt reads no more than a line's worth ahead of what was handled.
        socket->setReadBufferSize(limits_.maxLineBytes + 1);
        const qint64 now = clock_.nowMs();
        // openedMs drives the registration deadline and movedMs the stalled-line deadline. Both
        // start at the accept time.
        connections_.append({socket, {}, {}, now, now});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
}

bool PushGateway::makeRoom()
{
    // With maxConnections 2 and one connection open, the newcomer just joins. At two, a connection
    // has to make room.
    if (openConnections() < limits_.maxConnections)
        return true;
    // The unregistered connection open the longest goes; the devices registered stay.
    for (const Connection &connection : std::as_const(connections_)) {
        // connections_ is oldest first, so the first unregistered entry is the one open longest.
        // If every open connection is registered, the newcomer is refused.
        if (connection.socket && connection.token.isEmpty()) {
            QTcpSocket *oldest = connection.socket;
            close(oldest, MadeRoom);
            return true;
        }
    }
    return false;
}

void PushGateway::closeStale()
{
    const qint64 now = clock_.nowMs();
    QList<QPair<QPointer<QTcpSocket>, Closure>> stale;
    for (const Connection &connection : std::as_const(connections_)) {
        if (!connection.socket)
            continue;
        // The registration deadline is checked first. Only a registered connection holding part of
        // a line can be closed as stalled; an empty buffer never stalls.
        if (connection.token.isEmpty() && now - connection.openedMs >= limits_.registerMs)
            stale.append({connection.socket, NotRegistered});
        else if (!connection.buffer.isEmpty() && now - connection.movedMs >= limits_.stalledLineMs)
            stale.append({connection.socket, StalledLine});
    }
    // Closing happens after the scan because close() removes entries from connections_. Each
    // QPointer is checked again in case an earlier close deleted that socket.
    for (const auto &[socket, why] : stale) {
        if (socket)
            close(socket, why);
    }
}

void PushGateway::close(QTcpSocket *socket, Closure why)
{
    closures_.count(why);
    // abort() may emit disconnected, which calls drop() first. The drop() that follows then finds
    // no entry and only cuts signals and schedules deletion.
    socket->abort();
    drop(socket);
}

PushGateway::Connection *PushGateway::connectionFor(QTcpSocket *socket)
{
    for (Connection &connection : connections_) {
        if (connection.socket == socket)
            return &connection;
    }
    return nullptr;
}

PushGateway::Connection *PushGateway::connectionForToken(const QString &token)
{
    for (Connection &connection : connections_) {
        // Entries whose socket is gone are skipped, so a token never matches a dead connection.
        if (connection.socket && connection.token == token)
            return &connection;
    }
    return nullptr;
}

void PushGateway::drop(QTcpSocket *socket)
{
    for (qsizetype i = 0; i < connections_.size(); ++i) {
        if (connections_[i].socket == socket) {
            if (!connections_[i].token.isEmpty())
                emit logLine(QStringLiteral("push device %1… disconnected").arg(connections_[i].token.left(8)));
            connections_.removeAt(i);
            break;
        }
    }
    if (socket) {
        socket->disconnect(this);
        // deleteLater() is used because drop() can run inside the socket's own disconnected
        // signal.
        socket->deleteLater();
    }
}

void PushGateway::read(QTcpSocket *socket)
{
    Connection *connection = connectionFor(socket);
    if (!connection)
        return;
    const QByteArray bytes = socket->readAll();
    if (bytes.isEmpty())
        return;
    connection->buffer.append(bytes);
    // Any arriving bytes reset the stalled-line clock, even if no line is finished yet.
    connection->movedMs = clock_.nowMs();
    while (true) {
        // handleLine() can make sockets disconnect, and removing an entry from the QList can move
        // the Connection this pointer refers to, so the entry is looked up again before each line.
        connection = connectionFor(socket);  // a handled line may have changed the list
        if (!connection)
            return;
        const qsizetype newline = connection->buffer.indexOf('\n');
        if (newline < 0)
            break;
        const QByteArray line = connection->buffer.left(newline);
        connection->buffer.remove(0, newline + 1);
        // A finished line longer than maxLineBytes closes the connection, and no later line in the
        // buffer is handled.
        if (line.size() > limits_.maxLineBytes) {
            close(socket, LongLine);
            return;
        }
        handleLine(*connection, line.trimmed());
    }
    // Bytes without a newline may grow to maxLineBytes. With 4096, a 4097th byte closes the
    // connection; the read buffer of maxLineBytes + 1 lets exactly that byte through.
    if (connection->buffer.size() > limits_.maxLineBytes)
        close(socket, LongLine);
}

void PushGateway::handleLine(Connection &connection, const QByteArray &line)
{
    if (line.isEmpty())
        return;
    QJsonParseError error;
    // Lone surrogate escapes are replaced before parsing so stored text keeps every character.
    const QJsonDocument document = QJsonDocument::fromJson(withLoneSurrogatesReplaced(line), &error);
    if (!document.isObject()) {
        emit logLine(QStringLiteral("push connection sent a line that is no JSON object; ignored"));
        return;
    }
    const QJsonObject message = document.object();
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("register")) {
        const QString device = message.value(QStringLiteral("device")).toString();
        // The installation id must be 1 to 256 characters, counted by Characters::count().
        if (device.isEmpty() || Characters::count(device) > 256) {
            emit logLine(QStringLiteral("push registration without a usable installation id; ignored"));
            return;
        }
        const QString token = tokenFor(device);
        QTcpSocket *socket = connection.socket;
        // One connection per device: a newer registration replaces an older connection.
        QList<QPointer<QTcpSocket>> replaced;
        for (Connection &other : connections_) {
            if (other.socket && other.socket != socket && other.token == token) {
                // The older connection loses its token before it is asked to disconnect.
                // connectionForToken() then finds only this connection, and the older one's drop()
                // logs nothing.
                other.token.clear();
                replaced.append(other.socket);
            }
        }
        for (const QPointer<QTcpSocket> &old : replaced) {
            if (old)
                old->disconnectFromHost();
        }
        // The list may have changed while the others were disconnecting, so this connection is
        // looked up again.
        Connection *self = connectionFor(socket);
        if (!self)
            return;
        self->token = token;
        // The token reply is written before the queued payloads, so the device learns its token
        // before any push arrives.
        writeLine(socket, {{QStringLiteral("op"), QStringLiteral("token")}, {QStringLiteral("token"), token}});
        emit logLine(QStringLiteral("push device registered: installation %1, token %2…").arg(cutForLog(device), token.left(8)));
        emit registered(token, device);
        deliverPending(*self);
    } else if (op == QLatin1String("ack")) {
        const qint64 id = message.value(QStringLiteral("id")).toInteger();
        // Unregistered connections and non-positive ids are ignored.
        if (connection.token.isEmpty() || id <= 0)
            return;
        const QVariantMap row = store_.row(QStringLiteral("SELECT token, acked FROM push_queue WHERE id = ?"), {id});
        // An unknown id gives an empty row, whose empty token never equals a registered
        // connection's token.
        if (row.value(QStringLiteral("token")).toString() != connection.token)
            return;  // not this device's payload
        // acknowledged is emitted only on the first acknowledgement of a push.
        if (row.value(QStringLiteral("acked")).toInt() == 0) {
            store_.exec(QStringLiteral("UPDATE push_queue SET acked = 1 WHERE id = ?"), {id});
            emit acknowledged(id);
        }
    } else {
        emit logLine(QStringLiteral("push connection sent an unknown op \"%1\"; ignored").arg(cutForLog(op)));
    }
}

void PushGateway::deliverPending(Connection &connection)
{
    // Payloads go out oldest first, and each unacknowledged one is sent again at every
    // registration.
    const QList<QVariantMap> pending =
        store_.rows(QStringLiteral("SELECT id, payload FROM push_queue WHERE token = ? AND acked = 0 ORDER BY id"),
                    {connection.token});
    QTcpSocket *socket = connection.socket;
    for (const QVariantMap &row : pending) {
        // Each deliver() writes to the socket, so the connection is looked up again before each
        // payload and the loop stops once it is gone.
        Connection *current = connectionFor(socket);
        if (!current)
            return;
        deliver(*current, row.value(QStringLiteral("id")).toLongLong(), row.value(QStringLiteral("payload")).toByteArray());
    }
}

void PushGateway::deliver(Connection &connection, qint64 id, const QByteArray &payloadJson)
{
    const QJsonObject payload = QJsonDocument::fromJson(payloadJson).object();
    writeLine(connection.socket, {{QStringLiteral("op"), QStringLiteral("push")},
                                  {QStringLiteral("id"), id},
                                  {QStringLiteral("payload"), payload}});
    // The deliveries count rises on every send, resends included.
    store_.exec(QStringLiteral("UPDATE push_queue SET deliveries = deliveries + 1 WHERE id = ?"), {id});
    emit delivered(id, connection.token);
}

void PushGateway::writeLine(QTcpSocket *socket, const QJsonObject &object)
{
    // A socket that is not connected gets nothing. The payload stays unacknowledged in the queue
    // for the next registration.
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

qint64 PushGateway::push(const QString &token, const QJsonObject &payload)
{
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    // The check accepts only the form tokenFor() produces: 64 lower-case hex digits.
    if (!hex64.match(token).hasMatch())
        return 0;
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    if (!store_.exec(QStringLiteral("INSERT INTO push_queue(token, payload, created_ms) VALUES(?, ?, ?)"),
                     {token, QString::fromUtf8(json), clock_.nowMs()}))
        return 0;
    const qint64 id = store_.lastInsertId();
    emit logLine(QStringLiteral("push %1 to %2…: %3").arg(id).arg(token.left(8), QString::fromUtf8(json)));
    // A device that is not connected gets the payload from deliverPending() when it next
    // registers.
    if (Connection *connection = connectionForToken(token))
        deliver(*connection, id, json);
    return id;
}

QList<PushRecord> PushGateway::pushes() const
{
    QList<PushRecord> result;
    for (const QVariantMap &row :
         store_.rows(QStringLiteral("SELECT id, token, payload, deliveries, acked FROM push_queue ORDER BY id"))) {
        PushRecord record;
        record.id = row.value(QStringLiteral("id")).toLongLong();
        record.token = row.value(QStringLiteral("token")).toString();
        record.payload = QJsonDocument::fromJson(row.value(QStringLiteral("payload")).toByteArray()).object();
        record.deliveries = row.value(QStringLiteral("deliveries")).toInt();
        // A push counts as acknowledged only when its acked column holds exactly 1.
        record.acknowledged = row.value(QStringLiteral("acked")).toInt() == 1;
        result.append(record);
    }
    return result;
}

QStringList PushGateway::connectedTokens() const
{
    QStringList tokens;
    for (const Connection &connection : connections_) {
        // Only live, registered connections are listed, oldest first.
        if (connection.socket && !connection.token.isEmpty())
            tokens.append(connection.token);
    }
    return tokens;
}

} // namespace OuxunOperator
