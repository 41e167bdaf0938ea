#pragma once

#include "OperatorServer.h"

#include <QHostAddress>
#include <QList>
#include <QTcpServer>

#include <memory>

class QTcpSocket;

namespace OuxunOperator {

class RequestWatch;

// What one HTTP server of the operator takes from its connections (see Options).
struct HttpLimits {
    qint64 maxBodyBytes = Options().maxBodyBytes;
    int stalledRequestMs = Options().stalledRequestMs;
    int idleConnectionMs = Options().idleConnectionMs;
    int maxConnections = Options().maxConnections;
    qint64 maxUnsentAnswerBytes = Options().maxUnsentAnswerBytes;

    static HttpLimits of(const Options &options)
    {
        return {options.maxBodyBytes, options.stalledRequestMs, options.idleConnectionMs, options.maxConnections,
                options.maxUnsentAnswerBytes};
    }
};

// The listening socket of one of the operator's HTTP servers, with limits on request bodies, on time
// and on connections.
//
// Qt HTTP Server (6.4) keeps a request's whole body in memory before a handler sees it and sets no
// limit of its own. This server follows the requests on each connection as their bytes arrive, before
// the HTTP server reads them: a request whose body is larger than the limit (by its Content-Length, or
// by its chunks as they come) never reaches the HTTP server; it is answered 413 and its connection
// closed once the declared body has been read and thrown away. Head lines longer than the HTTP server
// takes, or more of them, are answered 431; framing that HTTP/1.1 calls invalid 400 (a chunk size that
// is not hex digits, anything but CRLF around chunks, trailer fields, Content-Length values that
// differ or are not digits, Content-Length beside Transfer-Encoding, a coding other than chunked or any
// coding on an HTTP/1.0 request, a header line without a name and colon, a control character other
// than a tab in a header value or a CR in the request line, a second Host header): the HTTP server
// reads such requests otherwise than their sender meant, so what it reads is always what was looked
// at here. Requests sent ahead of a refused one on the same connection are answered first, in order.
// A request that ends its connection (HTTP/1.0 without "Connection: keep-alive", or
// "Connection: close") is the last one served on it: the connection closes after its answer.
//
// A request that stands still for stalledRequestMs is answered 408 and its connection closed; a
// connection idle between requests is closed after idleConnectionMs; a new connection beyond
// maxConnections makes room by closing the one idle the longest. While more than
// maxUnsentAnswerBytes of a connection's answers wait to be sent, the HTTP server reads none of its
// next requests (and the socket takes little more from the peer); it goes on once the peer has read
// enough of them.
//
// Listen first, then hand the server to QAbstractHttpServer::bind().
class LimitedTcpServer : public QTcpServer {
    Q_OBJECT
public:
    explicit LimitedTcpServer(const HttpLimits &limits, QObject *parent = nullptr);

    const HttpLimits &limits() const { return limits_; }
    // Connections open now, not counting those closing after a refusal.
    int openConnections() const;

    // A handler that answers a request later keeps this while it waits: until then the request's
    // connection is neither idle nor stalled. Null for a socket of no LimitedTcpServer.
    static std::shared_ptr<void> answerLater(QTcpSocket *socket);

signals:
    // A request was refused with that status; bodyBytes is its declared (or counted) body size.
    void refused(int status, qint64 bodyBytes, const QHostAddress &peer);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    friend class RequestWatch;
    // Closes a connection, when the bound is reached, so that one more fits; false when none can go.
    bool makeRoom();

    HttpLimits limits_;
    QList<RequestWatch *> watches_;  // one a connection, oldest first
};

} // namespace OuxunOperator
