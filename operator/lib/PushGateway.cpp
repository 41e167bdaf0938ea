#include "PushGateway.h"

#include "OperatorClock.h"
#include "OperatorStore.h"

#include <QCryptographicHash>
#include <QJsonDocument>
#include <QRegularExpression>

namespace OuxunOperator {

PushGateway::PushGateway(OperatorStore &store, OperatorClock &clock, QObject *parent)
    : QObject(parent), store_(store), clock_(clock)
{
}

PushGateway::~PushGateway() { stop(); }

bool PushGateway::start(const QHostAddress &address, quint16 port, QString *error)
{
    stop();
    auto *server = new QTcpServer(this);
    if (!server->listen(address, port)) {
        if (error)
            *error = QStringLiteral("cannot bind the push gateway to %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(server->errorString());
        delete server;
        return false;
    }
    server_ = server;
    connect(server, &QTcpServer::newConnection, this, &PushGateway::accept);
    return true;
}

void PushGateway::stop()
{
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

QString PushGateway::tokenFor(const QString &installationId)
{
    const QByteArray digest =
        QCryptographicHash::hash("ouxun-push-token:" + installationId.toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toHex());
}

void PushGateway::accept()
{
    while (server_ && server_->hasPendingConnections()) {
        QTcpSocket *socket = server_->nextPendingConnection();
        socket->setParent(this);
        connections_.append({socket, {}, {}});
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] { drop(socket); });
    }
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
        socket->deleteLater();
    }
}

void PushGateway::read(QTcpSocket *socket)
{
    Connection *connection = connectionFor(socket);
    if (!connection)
        return;
    connection->buffer.append(socket->readAll());
    while (true) {
        connection = connectionFor(socket);  // a handled line may have changed the list
        if (!connection)
            return;
        const qsizetype newline = connection->buffer.indexOf('\n');
        if (newline < 0)
            break;
        const QByteArray line = connection->buffer.left(newline);
        connection->buffer.remove(0, newline + 1);
        if (line.size() > kMaxLine) {
            emit logLine(QStringLiteral("push connection closed: line of %1 bytes").arg(line.size()));
            socket->abort();
            drop(socket);
            return;
        }
        handleLine(*connection, line.trimmed());
    }
    if (connection->buffer.size() > kMaxLine) {
        emit logLine(QStringLiteral("push connection closed: no line end within %1 bytes").arg(kMaxLine));
        socket->abort();
        drop(socket);
    }
}

void PushGateway::handleLine(Connection &connection, const QByteArray &line)
{
    if (line.isEmpty())
        return;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line, &error);
    if (!document.isObject()) {
        emit logLine(QStringLiteral("push connection sent a line that is no JSON object; ignored"));
        return;
    }
    const QJsonObject message = document.object();
    const QString op = message.value(QStringLiteral("op")).toString();
    if (op == QLatin1String("register")) {
        const QString device = message.value(QStringLiteral("device")).toString();
        if (device.isEmpty() || device.size() > 256) {
            emit logLine(QStringLiteral("push registration without a usable installation id; ignored"));
            return;
        }
        const QString token = tokenFor(device);
        QTcpSocket *socket = connection.socket;
        // One connection per device: a newer registration replaces an older connection.
        QList<QPointer<QTcpSocket>> replaced;
        for (Connection &other : connections_) {
            if (other.socket && other.socket != socket && other.token == token) {
                other.token.clear();
                replaced.append(other.socket);
            }
        }
        for (const QPointer<QTcpSocket> &old : replaced) {
            if (old)
                old->disconnectFromHost();
        }
        Connection *self = connectionFor(socket);
        if (!self)
            return;
        self->token = token;
        writeLine(socket, {{QStringLiteral("op"), QStringLiteral("token")}, {QStringLiteral("token"), token}});
        emit logLine(QStringLiteral("push device registered: installation %1, token %2…").arg(device, token.left(8)));
        emit registered(token, device);
        deliverPending(*self);
    } else if (op == QLatin1String("ack")) {
        const qint64 id = message.value(QStringLiteral("id")).toInteger();
        if (connection.token.isEmpty() || id <= 0)
            return;
        const QVariantMap row = store_.row(QStringLiteral("SELECT token, acked FROM push_queue WHERE id = ?"), {id});
        if (row.value(QStringLiteral("token")).toString() != connection.token)
            return;  // not this device's payload
        if (row.value(QStringLiteral("acked")).toInt() == 0) {
            store_.exec(QStringLiteral("UPDATE push_queue SET acked = 1 WHERE id = ?"), {id});
            emit acknowledged(id);
        }
    } else {
        emit logLine(QStringLiteral("push connection sent an unknown op \"%1\"; ignored").arg(op.left(40)));
    }
}

void PushGateway::deliverPending(Connection &connection)
{
    const QList<QVariantMap> pending =
        store_.rows(QStringLiteral("SELECT id, payload FROM push_queue WHERE token = ? AND acked = 0 ORDER BY id"),
                    {connection.token});
    QTcpSocket *socket = connection.socket;
    for (const QVariantMap &row : pending) {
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
    store_.exec(QStringLiteral("UPDATE push_queue SET deliveries = deliveries + 1 WHERE id = ?"), {id});
    emit delivered(id, connection.token);
}

void PushGateway::writeLine(QTcpSocket *socket, const QJsonObject &object)
{
    if (socket && socket->state() == QAbstractSocket::ConnectedState)
        socket->write(QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n');
}

qint64 PushGateway::push(const QString &token, const QJsonObject &payload)
{
    static const QRegularExpression hex64(QStringLiteral("^[0-9a-f]{64}$"));
    if (!hex64.match(token).hasMatch())
        return 0;
    const QByteArray json = QJsonDocument(payload).toJson(QJsonDocument::Compact);
    if (!store_.exec(QStringLiteral("INSERT INTO push_queue(token, payload, created_ms) VALUES(?, ?, ?)"),
                     {token, QString::fromUtf8(json), clock_.nowMs()}))
        return 0;
    const qint64 id = store_.lastInsertId();
    emit logLine(QStringLiteral("push %1 to %2…: %3").arg(id).arg(token.left(8), QString::fromUtf8(json)));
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
        record.acknowledged = row.value(QStringLiteral("acked")).toInt() == 1;
        result.append(record);
    }
    return result;
}

QStringList PushGateway::connectedTokens() const
{
    QStringList tokens;
    for (const Connection &connection : connections_) {
        if (connection.socket && !connection.token.isEmpty())
            tokens.append(connection.token);
    }
    return tokens;
}

} // namespace OuxunOperator
