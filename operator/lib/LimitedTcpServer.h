#pragma once

#include <QHostAddress>
#include <QTcpServer>

namespace OuxunOperator {

// The listening socket of one of the operator's HTTP servers, with a limit on request bodies.
//
// Qt HTTP Server (6.4) keeps a request's whole body in memory before a handler sees it and sets no
// limit of its own. This server follows the requests on each connection as their bytes arrive, before
// the HTTP server reads them: a request whose body is larger than the limit (by its Content-Length, or
// by its chunks as they come) never reaches the HTTP server; it is answered 413 and its connection
// closed once the declared body has been read and thrown away. Head lines longer than the HTTP
// server takes are answered 431, unreadable chunk sizes 400. Requests sent ahead of a refused one on
// the same connection are answered first, in order.
//
// Listen first, then hand the server to QAbstractHttpServer::bind().
class LimitedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LimitedTcpServer(qint64 maxBodyBytes, QObject *parent = nullptr);

    qint64 maxBodyBytes() const { return maxBodyBytes_; }

signals:
    // A request was refused with that status; bodyBytes is its declared (or counted) body size.
    void refused(int status, qint64 bodyBytes, const QHostAddress &peer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    qint64 maxBodyBytes_;
};

} // namespace OuxunOperator
