#include "LimitedTcpServer.h"

#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <limits>
#include <utility>

namespace OuxunOperator {

namespace {

// The most a request's head (or a chunked body's trailer) may hold: what the HTTP server's parser takes.
constexpr qsizetype kMaxHeadBytes = 80 * 1024;
// A chunk-size line: hex digits and perhaps extensions.
constexpr qsizetype kMaxChunkLineBytes = 4096;
// The rest of a refused body is read and thrown away, for this long at most, before the connection
// closes: a client still sending when the connection closes may get a reset instead of the answer.
constexpr int kLingerMs = 2000;

QByteArray statusText(int status)
{
    switch (status) {
    case 400: return "400 Bad Request";
    case 413: return "413 Payload Too Large";
    default: return "431 Request Header Fields Too Large";
    }
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Follows the requests of one connection through their framing (a head, then a body of Content-Length
// bytes or in chunks), looking at what the socket received before the HTTP server reads it. Once it
// refuses a request, the connection is its own: it reads the rest of that request's body, throws it
// away and closes.
//
// The HTTP server reads one request each time the socket tells it bytes are there, and tells itself
// again (on the event loop) while more are left. So the requests ahead of a refused one get their
// answers first: the refusal waits until the HTTP server has taken all of them, and then goes before
// it can read the refused one. Positions count the connection's bytes from its start.
class RequestWatch : public QObject {
public:
    RequestWatch(QTcpSocket *socket, LimitedTcpServer *server)
        : QObject(socket), socket_(socket), server_(server), limit_(server->maxBodyBytes())
    {
        // Connected before the HTTP server's own reader, so it sees every arrival first.
        connect(socket, &QTcpSocket::readyRead, this, &RequestWatch::examine);
    }

    // Once the HTTP server has its reader on the socket: this one follows it, to learn what it took.
    void followServer() { connect(socket_, &QTcpSocket::readyRead, this, &RequestWatch::afterServer); }

private:
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Closing };

    void examine()
    {
        // After a refusal is answered the bytes are ours to throw away. Before, the HTTP server reads
        // them: only what came after the bytes already looked at is new.
        const qint64 available = socket_->bytesAvailable();
        QByteArray fresh;
        if (answered_)
            fresh = socket_->readAll();
        else
            fresh = socket_->peek(available).mid(qsizetype(seen_ - front_));
        const QByteArrayView bytes(fresh);
        qsizetype at = 0;
        while (at < bytes.size() && state_ != State::Closing)
            at = step(bytes, at);
        seen_ += fresh.size();
        answerWhenDue();
        if (state_ == State::Closing && answered_)
            socket_->disconnectFromHost();
    }

    // After the HTTP server has read what it takes from this arrival: the rest is what was looked at.
    void afterServer()
    {
        if (answered_)
            return;
        front_ = seen_ - socket_->bytesAvailable();
        answerWhenDue();
    }

    // A refusal goes once the requests ahead of the refused one are all with the HTTP server.
    void answerWhenDue()
    {
        if (status_ && !answered_ && front_ >= refusedStart_)
            answer();
    }

    // Takes the bytes from `at` that the current state wants; returns where the next step begins.
    qsizetype step(QByteArrayView bytes, qsizetype at)
    {
        if (state_ == State::Body || state_ == State::ChunkData) {
            const qint64 taken = qMin<qint64>(remaining_, bytes.size() - at);
            remaining_ -= taken;
            if (remaining_ == 0 && state_ == State::Body)
                endOfRequest(seen_ + at + qsizetype(taken));
            else if (remaining_ == 0)
                state_ = State::ChunkEnd;
            return at + qsizetype(taken);
        }
        // The other states read lines.
        const qsizetype end = bytes.indexOf('\n', at);
        const QByteArrayView piece = bytes.sliced(at, (end < 0 ? bytes.size() : end) - at);
        line_ += piece;
        sectionBytes_ += piece.size() + (end < 0 ? 0 : 1);
        const bool headLine = state_ == State::Head || state_ == State::Trailer;
        if ((headLine && sectionBytes_ > kMaxHeadBytes) || (!headLine && line_.size() > kMaxChunkLineBytes)) {
            refuse(431, 0);
            return bytes.size();
        }
        if (end < 0)
            return bytes.size();
        if (line_.endsWith('\r'))
            line_.chop(1);
        takeLine(std::exchange(line_, QByteArray()), seen_ + end + 1);
        return end + 1;
    }

    // `next`: the position right after the line.
    void takeLine(const QByteArray &line, qint64 next)
    {
        switch (state_) {
        case State::Head:
            if (!line.isEmpty()) {
                if (seenRequestLine_)
                    header(line);
                seenRequestLine_ = true;
            } else if (seenRequestLine_) {
                endOfHead(next);
            } // empty lines before a request line are skipped, as the HTTP server does
            return;
        case State::ChunkSize:
            chunkSize(line);
            return;
        case State::ChunkEnd:
            state_ = State::ChunkSize;
            return;
        case State::Trailer:
            if (line.isEmpty())
                endOfRequest(next);
            return;
        default:
            return;
        }
    }

    void header(const QByteArray &line)
    {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            return;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") {
            bool ok = false;
            qint64 length = value.toLongLong(&ok);
            // Digits too many for a number are a body too large; anything else the HTTP server refuses.
            if (!ok || length < 0) {
                const bool digits = !value.isEmpty()
                    && std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; });
                length = digits ? std::numeric_limits<qint64>::max() : 0;
            }
            contentLength_ = qMax(contentLength_, length);
        } else if (name == "transfer-encoding") {
            transferEncoding_ = true;
            chunked_ = value.toLower().contains("chunked");
        }
    }

    void endOfHead(qint64 next)
    {
        sectionBytes_ = 0;
        if (transferEncoding_ && !chunked_) {
            // A body whose end only the closing connection would tell.
            refuse(400, 0);
        } else if (chunked_) {
            state_ = State::ChunkSize;
            bodyBytes_ = 0;
        } else if (contentLength_ > 0) {
            if (contentLength_ > limit_)
                refuse(413, contentLength_);
            // A refused body is read all the same, and thrown away (unless it cannot be).
            if (state_ != State::Closing) {
                remaining_ = contentLength_;
                state_ = State::Body;
            }
        } else {
            endOfRequest(next);
        }
    }

    void chunkSize(const QByteArray &line)
    {
        qint64 size = 0;
        int digits = 0;
        int significant = 0;
        for (const char c : line) {
            const int value = hexValue(c);
            if (value < 0)
                break;
            ++digits;
            // Leading zeros add nothing to the size.
            if (significant == 0 && value == 0)
                continue;
            // More significant hex digits than any limit needs: too large, whatever follows.
            if (++significant > 15) {
                refuse(413, std::numeric_limits<qint64>::max());
                return;
            }
            size = size * 16 + value;
        }
        if (digits == 0) {
            refuse(400, 0);
            return;
        }
        if (size == 0) {
            state_ = State::Trailer;
            sectionBytes_ = 0;
            return;
        }
        bodyBytes_ += size;
        if (bodyBytes_ > limit_ && !status_)
            refuse(413, bodyBytes_);
        remaining_ = size;
        state_ = State::ChunkData;
    }

    // `next`: the position right after the request, where the next one begins.
    void endOfRequest(qint64 next)
    {
        if (status_) {
            // The refused request has been read to its end.
            state_ = State::Closing;
            return;
        }
        requestStart_ = next;
        state_ = State::Head;
        seenRequestLine_ = false;
        transferEncoding_ = false;
        chunked_ = false;
        contentLength_ = 0;
        sectionBytes_ = 0;
    }

    // 413 follows the rest of the body to its end; the other refusals close at once.
    void refuse(int status, qint64 bodyBytes)
    {
        status_ = status;
        refusedBytes_ = bodyBytes;
        refusedStart_ = requestStart_;
        if (status != 413 || bodyBytes == std::numeric_limits<qint64>::max())
            state_ = State::Closing;
    }

    // Takes the connection from the HTTP server: its reader goes, and what it kept of the refused
    // request is thrown away; this watch reads the rest itself.
    void takeOver()
    {
        if (server_)
            emit server_->refused(status_, refusedBytes_, socket_->peerAddress());
        disconnect(socket_, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(socket_, &QTcpSocket::readyRead, this, &RequestWatch::examine);
        if (socket_->isTransactionStarted())
            socket_->commitTransaction();
        socket_->skip(socket_->bytesAvailable());
    }

    void answer()
    {
        answered_ = true;
        takeOver();
        const QByteArray text = statusText(status_);
        socket_->write("HTTP/1.1 " + text + "\r\nContent-Type: text/plain;charset=utf-8\r\nContent-Length: "
                       + QByteArray::number(text.size() + 1) + "\r\nConnection: close\r\n\r\n" + text + "\n");
        if (state_ == State::Closing)
            socket_->disconnectFromHost();
        else
            QTimer::singleShot(kLingerMs, this, [this] { socket_->disconnectFromHost(); });
    }

    QTcpSocket *socket_;
    QPointer<LimitedTcpServer> server_;
    const qint64 limit_;
    State state_ = State::Head;
    QByteArray line_;             // the line read so far
    qsizetype sectionBytes_ = 0;  // bytes of the current head or trailer
    bool seenRequestLine_ = false;
    bool transferEncoding_ = false;
    bool chunked_ = false;
    qint64 contentLength_ = 0;
    qint64 remaining_ = 0;        // bytes of the body or of the chunk still to come
    qint64 bodyBytes_ = 0;        // chunked: the chunks' sizes so far
    qint64 seen_ = 0;             // the position up to which the bytes were looked at
    qint64 front_ = 0;            // the position of the first byte the HTTP server has not read
    qint64 requestStart_ = 0;     // the position where the current request begins
    int status_ = 0;              // the refusal, 0 while none
    qint64 refusedBytes_ = 0;
    qint64 refusedStart_ = 0;     // where the refused request begins
    bool answered_ = false;
};

} // namespace

LimitedTcpServer::LimitedTcpServer(qint64 maxBodyBytes, QObject *parent)
    : QTcpServer(parent), maxBodyBytes_(maxBodyBytes)
{
}

void LimitedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    auto *watch = new RequestWatch(socket, this);
    // The HTTP server takes the connection (and puts its reader on it) as it is added.
    addPendingConnection(socket);
    watch->followServer();
}

} // namespace OuxunOperator
