#include "LimitedTcpServer.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

#include <sys/ioctl.h>

#include <algorithm>
#include <limits>
#include <optional>
#include <utility>

namespace OuxunOperator {

namespace {

// The most a request's head may hold, and the most header fields: what the HTTP server's parser
// takes (it drops every field of a head with more than 100).
constexpr qsizetype kMaxHeadBytes = 80 * 1024;
constexpr int kMaxHeaderFields = 100;
// A chunk-size line: hex digits and perhaps extensions.
constexpr qsizetype kMaxChunkLineBytes = 4096;
// The rest of a refused body is read and thrown away, for this long at most, before the connection
// closes: a client still sending when the connection closes may get a reset instead of the answer.
constexpr int kLingerMs = 2000;
// A size too large to count.
constexpr qint64 kTooLarge = std::numeric_limits<qint64>::max();
// What the socket takes from a peer whose answers wait unsent, beyond what it holds already.
constexpr qint64 kHeldReadBytes = 64 * 1024;

QByteArray refusalAnswer(int status)
{
    QByteArray text;
    switch (status) {
    case 400: text = "400 Bad Request"; break;
    case 408: text = "408 Request Timeout"; break;
    case 413: text = "413 Payload Too Large"; break;
    case 503: text = "503 Service Unavailable"; break;
    default: text = "431 Request Header Fields Too Large"; break;
    }
    return "HTTP/1.1 " + text + "\r\nContent-Type: text/plain;charset=utf-8\r\nContent-Length: "
        + QByteArray::number(text.size() + 1) + "\r\nConnection: close\r\n\r\n" + text + "\n";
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

bool isWhitespace(char c) { return c == ' ' || c == '\t'; }

// A control character, which no header value holds but a tab.
bool isControl(char c) { return (uchar(c) < 0x20 && c != '\t') || uchar(c) == 0x7f; }

// A character of a token (a header name, a coding, a chunk extension's name).
bool isTokenChar(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')
        || QByteArrayView("!#$%&'*+-.^_`|~").contains(c);
}

QByteArrayView trimmedWhitespace(QByteArrayView text)
{
    while (!text.isEmpty() && isWhitespace(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && isWhitespace(text.back()))
        text.chop(1);
    return text;
}

// The items of a list header ("Transfer-Encoding: gzip, chunked"), in lower case.
QByteArrayList listItems(QByteArrayView value)
{
    QByteArrayList items;
    for (const QByteArray &item : value.toByteArray().split(',')) {
        const QByteArrayView trimmed = trimmedWhitespace(item);
        if (!trimmed.isEmpty())
            items.append(trimmed.toByteArray().toLower());
    }
    return items;
}

// A Content-Length value: decimal digits only (a sign, a blank inside or a list is no length);
// kTooLarge when there are more than a number holds.
std::optional<qint64> decimalLength(QByteArrayView value)
{
    if (value.isEmpty())
        return std::nullopt;
    qint64 length = 0;
    for (const char c : value) {
        if (c < '0' || c > '9')
            return std::nullopt;
        if (length != kTooLarge)
            length = length > (kTooLarge - 9) / 10 ? kTooLarge : length * 10 + (c - '0');
    }
    return length;
}

// What may follow a chunk size: extensions, each "; name" or "; name=value" (a token or a quoted
// string), with blanks around the separators.
bool validChunkExtensions(QByteArrayView rest)
{
    qsizetype at = 0;
    auto skipBlanks = [&] {
        while (at < rest.size() && isWhitespace(rest[at]))
            ++at;
    };
    auto token = [&] {
        const qsizetype from = at;
        while (at < rest.size() && isTokenChar(rest[at]))
            ++at;
        return at > from;
    };
    auto textChar = [](uchar c) { return c == '\t' || (c >= 0x20 && c != 0x7f); };
    auto quoted = [&] {
        if (at >= rest.size() || rest[at] != '"')
            return false;
        for (++at; at < rest.size(); ++at) {
            const uchar c = uchar(rest[at]);
            if (c == '"') {
                ++at;
                return true;
            }
            if (c == '\\' && ++at >= rest.size())
                return false;
            if (!textChar(uchar(rest[at])))
                return false;
        }
        return false;
    };
    while (at < rest.size()) {
        skipBlanks();
        if (at >= rest.size() || rest[at] != ';')
            return false;
        ++at;
        skipBlanks();
        if (!token())
            return false;
        skipBlanks();
        if (at < rest.size() && rest[at] == '=') {
            ++at;
            skipBlanks();
            if (!token() && !quoted())
                return false;
        }
    }
    return true;
}

} // namespace

// Follows the requests of one connection through their framing (a head, then a body of Content-Length
// bytes or in chunks), looking at what the socket received before the HTTP server reads it. Once it
// refuses a request, the connection is its own: it reads the rest of that request's body, throws it
// away and closes. It also keeps the connection's time: a request that stands still, or a connection
// idle between requests, is closed.
//
// The HTTP server reads one request each time the socket tells it bytes are there, and tells itself
// again (on the event loop) while more are left. So the requests ahead of a refused one get their
// answers first: the refusal waits until the HTTP server has taken all of them, and then goes before
// it can read the refused one. Positions count the connection's bytes from its start.
//
// The HTTP server writes each answer to the socket as it reads the request, whether or not the peer
// takes it. While too much is unsent, this watch holds the next requests back: it reads them itself
// in a transaction right before the HTTP server looks, so the server finds nothing to read, and gives
// them back right after; once the peer has taken enough, the socket tells the server again.
class RequestWatch : public QObject {
public:
    RequestWatch(QTcpSocket *socket, LimitedTcpServer *server)
        : QObject(socket), socket_(socket), server_(server), limits_(server->limits())
    {
        // Connected before the HTTP server's own reader, so it sees every arrival first.
        connect(socket, &QTcpSocket::readyRead, this, &RequestWatch::examine);
        connect(socket, &QTcpSocket::bytesWritten, this, [this] {
            resumeWhenTaken();
            touch();
        });
        timer_.setSingleShot(true);
        connect(&timer_, &QTimer::timeout, this, &RequestWatch::expire);
        touch();
    }
    ~RequestWatch() override
    {
        if (server_)
            server_->watches_.removeOne(this);
    }

    // Once the HTTP server has its reader on the socket: this one follows it, to learn what it took.
    void followServer() { connect(socket_, &QTcpSocket::readyRead, this, &RequestWatch::afterServer); }

    bool isOpen() const { return !answered_ && !closing_ && socket_->state() == QAbstractSocket::ConnectedState; }
    // Some bytes of a request have come, not all of it.
    bool begun() const { return (state_ != State::Head && state_ != State::Last) || sectionBytes_ > 0; }
    // The HTTP server has read and answered everything that came, and nothing more is coming.
    bool idle() const { return !begun() && !busy() && socket_->bytesToWrite() == 0; }
    // Not a byte has come yet: a client that connects sends its request right after.
    bool fresh() const { return seen_ == 0; }
    // Bytes have come that nobody has looked at yet: in the socket's buffer, or still with the system
    // (a connection just accepted, whose request the event loop has not read). Its request is about
    // to be served.
    bool unreadBytesWait() const
    {
        if (socket_->bytesAvailable() > qint64(seen_ - front_))
            return true;
        int pending = 0;
        return ::ioctl(int(socket_->socketDescriptor()), FIONREAD, &pending) == 0 && pending > 0;
    }
    bool busy() const { return pendingAnswers_ > 0 || front_ < seen_; }
    qint64 quietMs() const { return activity_.elapsed(); }

    void holdAnswer(int count)
    {
        pendingAnswers_ += count;
        closeAfterLast();
        touch();
    }

    // Closed to make room for another connection.
    void evict()
    {
        if (begun())
            refuseNow(503);
        else
            close(false);
    }

private:
    // Last: the request that ends the connection has been looked at; nothing after it is served.
    enum class State { Head, Body, ChunkSize, ChunkData, ChunkEnd, Trailer, Last, Closing };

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
        while (at < bytes.size() && state_ != State::Closing && state_ != State::Last)
            at = step(bytes, at);
        seen_ += fresh.size();
        answerWhenDue();
        if (state_ == State::Closing && answered_)
            socket_->disconnectFromHost();
        holdBack();
        touch();
    }

    // After the HTTP server has read what it takes from this arrival: the rest is what was looked at.
    void afterServer()
    {
        if (answered_)
            return;
        if (hidden_) {
            hidden_ = false;
            if (socket_->isTransactionStarted())
                socket_->rollbackTransaction();
        }
        front_ = seen_ - socket_->bytesAvailable();
        if (servedLast())
            endServing();
        answerWhenDue();
    }

    // The HTTP server has read the request that ends the connection.
    bool servedLast() const { return lastEnd_ >= 0 && front_ >= lastEnd_; }

    // The HTTP server hears of nothing more on this connection: whatever comes after the last request
    // goes unread, and the connection closes once the answer is out.
    void endServing()
    {
        disconnect(socket_, &QTcpSocket::readyRead, nullptr, nullptr);
        auto dropUnread = [this] {
            if (socket_->bytesAvailable() > 0)
                socket_->skip(socket_->bytesAvailable());
        };
        connect(socket_, &QTcpSocket::readyRead, this, dropUnread);
        dropUnread();
        front_ = seen_;
        closeAfterLast();
    }

    // Closes once the last request's answer has been given (it leaves before the connection closes).
    void closeAfterLast()
    {
        if (servedLast() && pendingAnswers_ == 0 && !closing_)
            close(false);
    }

    // Holds the next requests back from the HTTP server while too much of the answers is unsent. Only
    // between requests: one the server has begun to read (in its own transaction) it reads to the end.
    void holdBack()
    {
        if (answered_ || closing_ || socket_->isTransactionStarted()
            || socket_->bytesToWrite() <= limits_.maxUnsentAnswerBytes)
            return;
        if (!holding_) {
            holding_ = true;
            socket_->setReadBufferSize(kHeldReadBytes);
        }
        socket_->startTransaction();
        socket_->skip(socket_->bytesAvailable());
        hidden_ = true;
    }

    // The peer has taken enough of the answers: the HTTP server hears again of what waits.
    void resumeWhenTaken()
    {
        if (!holding_ || socket_->bytesToWrite() > limits_.maxUnsentAnswerBytes)
            return;
        holding_ = false;
        socket_->setReadBufferSize(0);
        if (socket_->bytesAvailable() > 0)
            QMetaObject::invokeMethod(socket_, &QIODevice::readyRead, Qt::QueuedConnection);
    }

    // Bytes moved: the time a request may stand still (or a connection stay idle) counts from now.
    void touch()
    {
        activity_.start();
        if (answered_ || closing_)
            return;
        const bool waiting = begun() || socket_->bytesToWrite() > 0;
        timer_.start(waiting ? limits_.stalledRequestMs : limits_.idleConnectionMs);
    }

    void expire()
    {
        if (!isOpen())
            return;
        if (holding_) {
            // Its client has stopped taking the answers.
            close(true);
        } else if (busy()) {
            // An answer is still to come: the HTTP server's, or one a handler gives later.
            touch();
        } else if (begun()) {
            refuseNow(408);
        } else {
            // Idle, or its client has stopped taking the answer.
            close(socket_->bytesToWrite() > 0);
        }
    }

    void close(bool abort)
    {
        closing_ = true;
        timer_.stop();
        if (abort)
            socket_->abort();
        else
            socket_->disconnectFromHost();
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
        const bool crlf = line_.endsWith('\r');
        if (crlf)
            line_.chop(1);
        takeLine(std::exchange(line_, QByteArray()), crlf, seen_ + end + 1);
        return end + 1;
    }

    // `crlf`: the line ended in CR LF, not in a bare LF; `next`: the position right after the line.
    void takeLine(const QByteArray &line, bool crlf, qint64 next)
    {
        switch (state_) {
        case State::Head:
            // Head lines may end in a bare LF, as the HTTP server takes them; empty lines before a
            // request line are skipped, as it does.
            if (!line.isEmpty()) {
                if (seenRequestLine_)
                    header(line);
                else
                    requestLine(line);
                seenRequestLine_ = true;
            } else if (seenRequestLine_) {
                endOfHead(next);
            }
            return;
        case State::ChunkSize:
            if (crlf)
                chunkSize(line);
            else
                refuse(400, 0);
            return;
        case State::ChunkEnd:
            // Chunk data ends in CR LF and nothing else.
            if (crlf && line.isEmpty())
                state_ = State::ChunkSize;
            else
                refuse(400, 0);
            return;
        case State::Trailer:
            // The HTTP server takes no trailer fields: it would read them as the next request.
            if (crlf && line.isEmpty())
                endOfRequest(next);
            else
                refuse(400, 0);
            return;
        default:
            return;
        }
    }

    void requestLine(const QByteArray &line)
    {
        // The HTTP server takes a request line with a CR inside for no request and drops the
        // connection without a word.
        if (line.contains('\r')) {
            refuse(400, 0);
            return;
        }
        http10_ = line.endsWith(" HTTP/1.0");
    }

    void header(const QByteArray &line)
    {
        if (++fields_ > kMaxHeaderFields) {
            refuse(431, 0);
            return;
        }
        // "name: value", the name a token right before the colon. The HTTP server would skip a line
        // folded onto the one before, one with blanks before the colon or none at all (and every
        // field after it), where it must count.
        const qsizetype colon = line.indexOf(':');
        const QByteArrayView name = QByteArrayView(line).first(qMax<qsizetype>(colon, 0));
        const QByteArrayView value = trimmedWhitespace(QByteArrayView(line).sliced(colon + 1));
        if (colon <= 0 || !std::all_of(name.begin(), name.end(), isTokenChar)
            || std::any_of(value.begin(), value.end(), isControl)) {
            refuse(400, 0);
            return;
        }
        if (name.compare("content-length", Qt::CaseInsensitive) == 0) {
            // Repeated, it must say the same each time: the HTTP server reads the first.
            const std::optional<qint64> length = decimalLength(value);
            if (!length || (contentLength_ >= 0 && *length != contentLength_))
                refuse(400, 0);
            else
                contentLength_ = *length;
        } else if (name.compare("transfer-encoding", Qt::CaseInsensitive) == 0) {
            codings_ += listItems(value);
            transferEncoding_ = true;
        } else if (name.compare("host", Qt::CaseInsensitive) == 0) {
            // Two hosts: which one the request is for is anybody's guess.
            if (++hosts_ > 1)
                refuse(400, 0);
        } else if (name.compare("connection", Qt::CaseInsensitive) == 0) {
            const QByteArrayList options = listItems(value);
            keepAlive_ = keepAlive_ || options.contains("keep-alive");
            closeAsked_ = closeAsked_ || options.contains("close");
        }
    }

    void endOfHead(qint64 next)
    {
        sectionBytes_ = 0;
        if (transferEncoding_) {
            // Chunked alone. Another coding would leave a body whose end only the closing connection
            // tells (and which nobody here decodes); a length beside it says two things at once. HTTP/1.0
            // has no codings: its framing cannot be trusted.
            if (http10_ || codings_ != QByteArrayList{"chunked"} || contentLength_ >= 0) {
                refuse(400, 0);
                return;
            }
            state_ = State::ChunkSize;
            bodyBytes_ = 0;
        } else if (contentLength_ > 0) {
            if (contentLength_ > limits_.maxBodyBytes)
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
        qsizetype digits = 0;
        while (digits < line.size() && hexValue(line.at(digits)) >= 0)
            ++digits;
        // Hex digits, then nothing but extensions: no "0x", no sign, no blank alone.
        if (digits == 0 || !validChunkExtensions(QByteArrayView(line).sliced(digits))) {
            refuse(400, 0);
            return;
        }
        qint64 size = 0;
        int significant = 0;
        for (qsizetype i = 0; i < digits; ++i) {
            const int value = hexValue(line.at(i));
            // Leading zeros add nothing to the size.
            if (significant == 0 && value == 0)
                continue;
            // More significant hex digits than any limit needs: too large, whatever follows.
            if (++significant > 15) {
                refuse(413, kTooLarge);
                return;
            }
            size = size * 16 + value;
        }
        if (size == 0) {
            state_ = State::Trailer;
            sectionBytes_ = 0;
            return;
        }
        bodyBytes_ += size;
        if (bodyBytes_ > limits_.maxBodyBytes && !status_)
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
        // HTTP/1.0 closes after each answer unless asked to keep the connection; HTTP/1.1 when asked to.
        const bool last = closeAsked_ || (http10_ && !keepAlive_);
        requestStart_ = next;
        state_ = last ? State::Last : State::Head;
        if (last)
            lastEnd_ = next;
        seenRequestLine_ = false;
        transferEncoding_ = false;
        codings_.clear();
        contentLength_ = -1;
        fields_ = 0;
        sectionBytes_ = 0;
        http10_ = false;
        keepAlive_ = false;
        closeAsked_ = false;
        hosts_ = 0;
    }

    // 413 follows the rest of the body to its end; the other refusals close at once, and so does
    // anything wrong in the rest of a body refused already.
    void refuse(int status, qint64 bodyBytes)
    {
        if (!status_) {
            status_ = status;
            refusedBytes_ = bodyBytes;
            refusedStart_ = requestStart_;
        }
        if (status != 413 || status_ != 413 || bodyBytes == kTooLarge)
            state_ = State::Closing;
    }

    // Refuses the request under way now, whatever the HTTP server still holds of it.
    void refuseNow(int status)
    {
        if (answered_)
            return;
        refuse(status, 0);
        state_ = State::Closing;
        answer();
    }

    // Takes the connection from the HTTP server: its reader goes, and what it kept of the refused
    // request is thrown away; this watch reads the rest itself.
    void takeOver()
    {
        if (server_)
            emit server_->refused(status_, refusedBytes_, socket_->peerAddress());
        holding_ = false;
        socket_->setReadBufferSize(0);
        disconnect(socket_, &QTcpSocket::readyRead, nullptr, nullptr);
        connect(socket_, &QTcpSocket::readyRead, this, &RequestWatch::examine);
        if (socket_->isTransactionStarted())
            socket_->commitTransaction();
        socket_->skip(socket_->bytesAvailable());
    }

    void answer()
    {
        answered_ = true;
        timer_.stop();
        takeOver();
        socket_->write(refusalAnswer(status_));
        if (state_ == State::Closing)
            socket_->disconnectFromHost();
        else
            QTimer::singleShot(kLingerMs, this, [this] { socket_->disconnectFromHost(); });
    }

    QTcpSocket *socket_;
    QPointer<LimitedTcpServer> server_;
    const HttpLimits limits_;
    State state_ = State::Head;
    QByteArray line_;             // the line read so far
    qsizetype sectionBytes_ = 0;  // bytes of the current head or trailer
    bool seenRequestLine_ = false;
    int fields_ = 0;              // header fields of the current head
    bool transferEncoding_ = false;
    QByteArrayList codings_;      // the transfer codings named, in lower case
    qint64 contentLength_ = -1;   // -1 while none is given
    bool http10_ = false;         // the request line says HTTP/1.0
    bool keepAlive_ = false;      // "Connection: keep-alive"
    bool closeAsked_ = false;     // "Connection: close"
    int hosts_ = 0;               // Host headers of the current head
    qint64 lastEnd_ = -1;         // where the request that ends the connection ends, -1 while none did
    qint64 remaining_ = 0;        // bytes of the body or of the chunk still to come
    qint64 bodyBytes_ = 0;        // chunked: the chunks' sizes so far
    qint64 seen_ = 0;             // the position up to which the bytes were looked at
    qint64 front_ = 0;            // the position of the first byte the HTTP server has not read
    qint64 requestStart_ = 0;     // the position where the current request begins
    int status_ = 0;              // the refusal, 0 while none
    qint64 refusedBytes_ = 0;
    qint64 refusedStart_ = 0;     // where the refused request begins
    bool answered_ = false;
    bool closing_ = false;        // closed for its time, or to make room
    int pendingAnswers_ = 0;      // answers handlers give later
    bool holding_ = false;        // the next requests wait for the peer to take the answers
    bool hidden_ = false;         // they are read in a transaction the HTTP server cannot see past
    QTimer timer_;
    QElapsedTimer activity_;      // since bytes last moved
};

LimitedTcpServer::LimitedTcpServer(const HttpLimits &limits, QObject *parent) : QTcpServer(parent), limits_(limits) {}

int LimitedTcpServer::openConnections() const
{
    return int(std::count_if(watches_.cbegin(), watches_.cend(), [](const RequestWatch *watch) { return watch->isOpen(); }));
}

std::shared_ptr<void> LimitedTcpServer::answerLater(QTcpSocket *socket)
{
    const QObjectList children = socket ? socket->children() : QObjectList();
    for (QObject *child : children) {
        if (auto *watch = dynamic_cast<RequestWatch *>(child)) {
            watch->holdAnswer(1);
            return std::shared_ptr<void>(nullptr, [guard = QPointer<RequestWatch>(watch)](void *) {
                if (guard)
                    guard->holdAnswer(-1);
            });
        }
    }
    return {};
}

bool LimitedTcpServer::makeRoom()
{
    if (openConnections() < limits_.maxConnections)
        return true;
    // The one idle the longest after its requests goes; without one idle, the one that has stood still
    // the longest (a request under way, or a connection that has sent nothing since it came).
    // Connections whose answers are on their way stay, and so do those whose request has come but is
    // not read yet. Among equals the oldest goes.
    RequestWatch *idle = nullptr;
    RequestWatch *still = nullptr;
    for (RequestWatch *watch : std::as_const(watches_)) {
        if (!watch->isOpen() || watch->unreadBytesWait())
            continue;
        RequestWatch **pick = nullptr;
        if (watch->idle())
            pick = watch->fresh() ? &still : &idle;
        else if (watch->begun() && !watch->busy())
            pick = &still;
        else
            continue;
        if (!*pick || watch->quietMs() > (*pick)->quietMs())
            *pick = watch;
    }
    RequestWatch *victim = idle ? idle : still;
    if (!victim)
        return false;
    victim->evict();
    return true;
}

void LimitedTcpServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this);
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    if (!makeRoom()) {
        // Every connection has an answer on its way: this one goes without reaching the HTTP server.
        emit refused(503, 0, socket->peerAddress());
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        socket->write(refusalAnswer(503));
        socket->disconnectFromHost();
        return;
    }
    auto *watch = new RequestWatch(socket, this);
    watches_.append(watch);
    // The HTTP server takes the connection (and puts its reader on it) as it is added.
    addPendingConnection(socket);
    watch->followServer();
}

} // namespace OuxunOperator
