#pragma once

#include "CountsPerSecond.h"
#include "OperatorServer.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace OuxunOperator {

class OperatorClock;
class OperatorStore;

// The remote-push service's stand-in. Devices connect over TCP and speak one JSON object a line:
//
//   device  -> gateway  {"op":"register","device":"<installation id>","types":7}
//   gateway -> device   {"op":"token","token":"<64 lower-case hex digits>"}
//   gateway -> device   {"op":"push","id":<integer>,"payload":{...,"aps":{...}}}
//   device  -> gateway  {"op":"ack","id":<integer>}
//
// An installation id always gets the same token. A payload waits in the queue (SQLite) until the
// device holding its token is connected, and is delivered again at every registration until it is
// acknowledged.
//
// What a peer may hold is bounded (see Options): a connection that does not register in time, whose
// line stands still, or that sends an overlong line is closed, and the connections are counted. The
// times are the operator's clock, looked at every second and whenever a connection comes.
class PushGateway : public QObject {
    Q_OBJECT
public:
    struct Limits {
        int registerMs = Options().pushRegisterMs;
        int stalledLineMs = Options().pushStalledLineMs;
        qsizetype maxLineBytes = Options().pushMaxLineBytes;
        int maxConnections = Options().pushMaxConnections;

        static Limits of(const Options &options)
        {
            return {options.pushRegisterMs, options.pushStalledLineMs, options.pushMaxLineBytes, options.pushMaxConnections};
        }
    };

    PushGateway(OperatorStore &store, OperatorClock &clock, QObject *parent = nullptr);
    ~PushGateway() override;

    void setLimits(const Limits &limits) { limits_ = limits; }
    bool start(const QHostAddress &address, quint16 port, QString *error);
    void stop();
    quint16 port() const;
    int openConnections() const;

    static QString tokenFor(const QString &installationId);
    // Queues a payload for a token and delivers it when that device is connected; the push id, 0 for
    // a token that is not 64 hex digits.
    qint64 push(const QString &token, const QJsonObject &payload);
    QList<PushRecord> pushes() const;
    QStringList connectedTokens() const;

signals:
    void registered(const QString &token, const QString &installationId);
    void delivered(qint64 pushId, const QString &token);
    void acknowledged(qint64 pushId);
    void logLine(const QString &line);

private:
    struct Connection {
        QPointer<QTcpSocket> socket;
        QByteArray buffer;  // the line so far
        QString token;      // empty until it registers
        qint64 openedMs = 0;
        qint64 movedMs = 0;  // bytes last came
    };
    // Why connections were closed, counted for the log's line of the second.
    enum Closure { NotRegistered, StalledLine, LongLine, MadeRoom, TurnedAway, ClosureKinds };
    void accept();
    bool makeRoom();
    void close(QTcpSocket *socket, Closure why);
    // Closes the connections whose time is up by the operator's clock.
    void closeStale();
    void read(QTcpSocket *socket);
    void handleLine(Connection &connection, const QByteArray &line);
    void deliverPending(Connection &connection);
    void deliver(Connection &connection, qint64 id, const QByteArray &payloadJson);
    void writeLine(QTcpSocket *socket, const QJsonObject &object);
    Connection *connectionFor(QTcpSocket *socket);
    Connection *connectionForToken(const QString &token);
    void drop(QTcpSocket *socket);

    OperatorStore &store_;
    OperatorClock &clock_;
    QPointer<QTcpServer> server_;
    QList<Connection> connections_;  // oldest first
    Limits limits_;
    QTimer tick_;
    CountsPerSecond closures_;  // logged as one line a second
};

} // namespace OuxunOperator
