/*
 * Serves the business API and the location server's HTTP port, each a QHttpServer with no routes
 * whose every request reaches dispatch. dispatch numbers the request, classifies its path as an
 * operation, page or media target, decodes its fields and checks the API signature. It then takes
 * any injected fault and appends a RequestRecord to a bounded log before answering. answer builds
 * the Reply and send writes it and completes the record. A delay fault defers both answer and send
 * to a timer while the responder is held. Faults, the signature salt and the log capacity are
 * shared state that later requests see.
 */
#include "HttpFront.h"

#include "BusinessApi.h"
#include "InfoPages.h"
#include "LimitedTcpServer.h"
#include "LogText.h"
#include "MediaLibrary.h"
#include "OperatorClock.h"
#include "OperatorStore.h"
#include "PageStyle.h"
#include "SignatureRules.h"
#include "WalletService.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include <limits>

namespace OuxunOperator {

namespace {

// classify strips this prefix from API paths to get the operation name.
const QString kApiPrefix = QStringLiteral("/taxi/index.php/Mobile/");

QString methodName(QHttpServerRequest::Method method)
{
    switch (method) {
    case QHttpServerRequest::Method::Get: return QStringLiteral("GET");
    case QHttpServerRequest::Method::Post: return QStringLiteral("POST");
    case QHttpServerRequest::Method::Head: return QStringLiteral("HEAD");
    case QHttpServerRequest::Method::Put: return QStringLiteral("PUT");
    case QHttpServerRequest::Method::Delete: return QStringLiteral("DELETE");
    case QHttpServerRequest::Method::Options: return QStringLiteral("OPTIONS");
    // classify then counts the method neither as a read nor as POST, so table operations answer
    // 405.
    default: return QStringLiteral("OTHER");
    }
}

QByteArray header(const QHttpServerRequest &request, const QByteArray &name)
{
    // Names match case-insensitively and the first match wins; an absent header gives an empty
    // array.
    for (const auto &pair : request.headers()) {
        if (pair.first.compare(name, Qt::CaseInsensitive) == 0)
            return pair.second;
    }
    return QByteArray();
}

QByteArray json(const QJsonObject &object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QByteArray errorJson(int code, const QString &message)
{
    return json({{QStringLiteral("error"), code}, {QStringLiteral("errormsg"), message}});
}

// What a log line says about a reply, without its content (replies carry login tokens).
QString summary(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isArray())
        return QStringLiteral("%1 item(s)").arg(document.array().size());
    if (document.isObject())
        return QStringLiteral("error %1").arg(document.object().value(QStringLiteral("error")).toInt());
    return QStringLiteral("%1 bytes").arg(body.size());
}

} // namespace

HttpFront::HttpFront(OperatorClock &clock, BusinessApi &api, MediaLibrary &media, QObject *parent)
    : QObject(parent), clock_(clock), api_(api), media_(media)
{
}

HttpFront::~HttpFront() { stop(); }

// Only requests decoded after this call are checked with the new salt and window.
void HttpFront::setSignature(const QByteArray &salt, int windowSeconds)
{
    salt_ = salt;
    windowSeconds_ = windowSeconds;
}

bool HttpFront::start(const QHostAddress &address, quint16 apiPort, quint16 locationHttpPort, QString *error)
{
    // Calling start again first tears down both servers.
    stop();
    apiServer_ = new QHttpServer(this);
    locationServer_ = new QHttpServer(this);
    // With no routes registered, every request falls to the missing handler, which records which
    // server it arrived on.
    apiServer_->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        dispatch(QStringLiteral("api"), request, std::move(responder));
    });
    locationServer_->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        dispatch(QStringLiteral("location"), request, std::move(responder));
    });
    // listen returns the port actually bound, so asking for 0 gives a free port; 0 back means
    // failure.
    apiPort_ = listen(apiServer_, address, apiPort);
    if (!apiPort_) {
        if (error)
            *error = QStringLiteral("cannot bind the business API server to %1:%2").arg(address.toString()).arg(apiPort);
        // stop deletes both servers, so a failed start leaves nothing listening.
        stop();
        return false;
    }
    locationHttpPort_ = listen(locationServer_, address, locationHttpPort);
    if (!locationHttpPort_) {
        if (error)
            *error = QStringLiteral("cannot bind the location server's HTTP port to %1:%2")
                         .arg(address.toString())
                         .arg(locationHttpPort);
        stop();
        return false;
    }
    return true;
}

quint16 HttpFront::listen(QHttpServer *server, const QHostAddress &address, quint16 port)
{
    // The TCP server is a child of the QHttpServer, so deleting that server in stop deletes it
    // too.
    auto *tcp = new LimitedTcpServer(limits_, server);
    if (!tcp->listen(address, port))
        return 0;
    connect(tcp, &LimitedTcpServer::refused, this, [this, tcp](int status, qint64 bodyBytes, const QHostAddress &peer) {
        const QString from = QStringLiteral("a request from %1 on port %2 refused (%3)").arg(peer.toString()).arg(tcp->serverPort()).arg(status);
        switch (status) {
        case 413:
            // The maximum qint64 marks a body whose size could not be counted.
            if (bodyBytes == std::numeric_limits<qint64>::max())
                emit logLine(from + QStringLiteral(": a body too large to count, above the limit of %1 bytes").arg(limits_.maxBodyBytes));
            else
                emit logLine(from + QStringLiteral(": a body of %1 bytes, above the limit of %2").arg(bodyBytes).arg(limits_.maxBodyBytes));
            break;
        case 408:
            emit logLine(from + QStringLiteral(": it stood still for %1 ms").arg(limits_.stalledRequestMs));
            break;
        case 503:
            emit logLine(from + QStringLiteral(": %1 connections open already").arg(limits_.maxConnections));
            break;
        case 431:
            emit logLine(from + QStringLiteral(": a head too large"));
            break;
        default:
            emit logLine(from + QStringLiteral(": invalid framing"));
            break;
        }
    });
    server->bind(tcp);
    return tcp->serverPort();
}

void HttpFront::setLogCapacity(qsizetype entries, qint64 bytes)
{
    // A record has to fit both the entry count and the byte count.
    records_.setCapacity(entries);
    records_.setByteCapacity(bytes);
}

qint64 HttpFront::footprint(const RequestRecord &record)
{
    // Texts count two bytes a character; the fixed part of a record counts as well.
    qint64 bytes = qint64(sizeof(RequestRecord)) + record.contentType.size() + record.rawBody.size()
        + record.replyBody.size()
        + 2 * (record.server.size() + record.operation.size() + record.method.size() + record.expectedSign.size()
               + record.fault.size());
    for (const auto &field : record.fields)
        bytes += 2 * (field.first.size() + field.second.size()) + qint64(sizeof(field));
    for (const UploadedFile &file : record.files)
        bytes += file.data.size() + 2 * (file.fieldName.size() + file.fileName.size() + file.contentType.size())
            + qint64(sizeof(file));
    return bytes;
}

void HttpFront::fitIntoLog(RequestRecord &record) const
{
    // A byte capacity of 0 or less means no byte limit; a record that fits is kept whole.
    if (records_.byteCapacity() <= 0 || footprint(record) <= records_.byteCapacity())
        return;
    // The first step drops contents but keeps the field names; the second drops the names as well.
    record.contentDropped = true;
    record.rawBody.clear();
    record.replyBody.clear();
    for (UploadedFile &file : record.files)
        file.data.clear();
    for (auto &field : record.fields)
        field.second.clear();
    // Still too many names: the log keeps how the request went, without its parameters.
    if (footprint(record) > records_.byteCapacity()) {
        record.fields.clear();
        record.files.clear();
    }
}

void HttpFront::stop()
{
    // Deleting the servers deletes their listeners as children, so the ports close.
    delete apiServer_;
    delete locationServer_;
    apiServer_ = nullptr;
    locationServer_ = nullptr;
    apiPort_ = 0;
    locationHttpPort_ = 0;
}

void HttpFront::setFault(const QString &operation, const Fault &fault) { faults_.insert(operation, fault); }
void HttpFront::clearFault(const QString &operation) { faults_.remove(operation); }
void HttpFront::clearFaults() { faults_.clear(); }

std::optional<Fault> HttpFront::takeFault(const QString &operation)
{
    auto it = faults_.find(operation);
    if (it == faults_.end())
        return std::nullopt;
    const Fault fault = *it;
    // times 0 keeps the fault until it is cleared; times 3 serves three requests and then erases
    // it. The copy taken before the decrement is what gets returned.
    if (it->times > 0 && --it->times == 0)
        faults_.erase(it);
    return fault;
}

RequestRecord *HttpFront::record(int id)
{
    // Ids count from 1 in the order the log's sequence numbers count from 0.
    RequestRecord *entry = records_.find(id - 1);
    // The id check returns null when the log no longer holds the request, or its slot holds
    // another one.
    return entry && entry->id == id ? entry : nullptr;
}

QString HttpFront::hostOf(const QHttpServerRequest &request) const
{
    // The Host header ends up in addresses of replies and pages: only a plain host[:port] is taken.
    static const QRegularExpression plain(QStringLiteral("^([A-Za-z0-9.-]+|\\[[0-9A-Fa-f:.]+\\])(:\\d{1,5})?$"));
    const QString host = QString::fromLatin1(header(request, "host"));
    if (plain.match(host).hasMatch())
        return host;
    return QStringLiteral("127.0.0.1:%1").arg(apiPort_);
}

HttpFront::Target HttpFront::classify(const QString &server, const QString &path, const QString &method) const
{
    Target target;
    target.operation = path;
    // On the API server, paths outside the prefix, including info pages and files, are logged
    // under "media".
    target.server = server == QLatin1String("location") || path.startsWith(kApiPrefix) ? server : QStringLiteral("media");
    const bool read = method == QLatin1String("GET") || method == QLatin1String("HEAD");
    // Every path of the location server and every path under the API prefix names an operation;
    // one the table does not hold still gets a JSON reply.
    const bool location = server == QLatin1String("location");
    if (location || path.startsWith(kApiPrefix)) {
        // The location server drops only the leading slash; "/taxi/index.php/Mobile/login" gives
        // "login".
        target.operation = path.mid(location ? 1 : kApiPrefix.size());
        target.entry = Operations::find(location ? Operation::Location : Operation::Api, target.operation);
        // Page operations answer only GET and HEAD, and every other table operation only POST.
        if (!target.entry)
            target.kind = Kind::UnknownOperation;
        else if (target.entry->page)
            target.kind = read ? Kind::Operation : Kind::WrongMethod; // a page, its parameters in the query
        else
            target.kind = method == QLatin1String("POST") ? Kind::Operation : Kind::WrongMethod;
        return target;
    }
    // This matches /answer/index.html, /answer/ followed by 1 to 3 digits and .html, and
    // /driver_agreement.html.
    static const QRegularExpression infoPage(QStringLiteral("^/(answer/(index|\\d{1,3})\\.html|driver_agreement\\.html)$"));
    if (infoPage.match(path).hasMatch()) {
        target.kind = read ? Kind::InfoPage : Kind::WrongMethod;
        target.path = path;
        return target;
    }
    static const QRegularExpression sharePage(QStringLiteral("^/taxi/share/(\\d{1,12})\\.html$"));
    if (const auto match = sharePage.match(path); match.hasMatch()) {
        target.kind = read ? Kind::SharePage : Kind::WrongMethod;
        // path keeps only the captured digits, up to 12 of them.
        target.path = match.captured(1);
        return target;
    }
    static const QRegularExpression adPage(QStringLiteral("^/taxi/ad/(\\d{1,12})\\.html$"));
    if (const auto match = adPage.match(path); match.hasMatch()) {
        target.kind = read ? Kind::AdPage : Kind::WrongMethod;
        target.path = match.captured(1);
        return target;
    }
    if (path == QLatin1String("/help/union_draw_help.html")) {
        target.kind = read ? Kind::WithdrawalHelpPage : Kind::WrongMethod;
        return target;
    }
    if (path == QLatin1String("/taxi/download.html")) {
        target.kind = read ? Kind::DownloadPage : Kind::WrongMethod;
        return target;
    }
    // taxi_admin is tried before taxi, and something has to follow the prefix.
    for (const QString &area : {QStringLiteral("taxi_admin"), QStringLiteral("taxi")}) {
        const QString prefix = QLatin1Char('/') + area + QLatin1Char('/');
        if (path.startsWith(prefix) && path.size() > prefix.size()) {
            target.kind = read ? Kind::Media : Kind::WrongMethod;
            target.area = area;
            target.path = path.mid(prefix.size());
            return target;
        }
    }
    // No match leaves the target with its default kind and the whole path as operation.
    return target;
}

void HttpFront::dispatch(const QString &server, const QHttpServerRequest &request, QHttpServerResponder &&responder)
{
    RequestRecord entry;
    // Both a monotonic time and the operator clock's time are recorded.
    entry.receivedUs = OperatorClock::monotonicUs();
    // Ids start at 1 and follow arrival order, which record() relies on to find an entry.
    entry.id = ++lastId_;
    entry.receivedMs = clock_.nowMs();
    entry.method = methodName(request.method());
    entry.contentType = header(request, "content-type");
    entry.rawBody = request.body();
    const Target target = classify(server, request.url().path(), entry.method);
    entry.server = target.server;
    entry.operation = target.operation;

    DecodedForm form;
    SignatureCheck check = SignatureCheck::NotRequired;
    // A page's parameters come in its address, those of every other operation in the body.
    const bool queryParameters = (target.entry && target.entry->page) || target.kind == Kind::SharePage;
    // Query parameters are decoded as a URL-encoded form, whatever the content type says.
    if (queryParameters)
        form = WireForm::decode("application/x-www-form-urlencoded", request.url().query(QUrl::FullyEncoded).toUtf8());
    if (target.kind == Kind::Operation || target.kind == Kind::UnknownOperation) {
        // Unknown operations are decoded as well, so the log shows what the peer sent.
        if (!queryParameters)
            form = WireForm::decode(entry.contentType, entry.rawBody);
        // A peer may send any number of fields; the log keeps the first ones and counts the rest.
        entry.fields = form.fields.first(qMin<qsizetype>(form.fields.size(), RequestRecord::kLoggedFields));
        entry.fieldsDropped = int(form.fields.size() - entry.fields.size());
        entry.files = form.files;
        // Only API table operations are checked; location and unknown operations stay NotRequired.
        if (target.entry && target.entry->server == Operation::Api) {
            const auto result = SignatureRules::check(*target.entry, form, salt_, clock_.nowMs(), windowSeconds_);
            check = result.check;
            entry.expectedSign = result.expected;
        }
    }
    entry.signature = check;
    // A fault is taken by operation name, so for a media request it is keyed by the full path.
    const std::optional<Fault> fault = takeFault(target.operation);
    if (fault) {
        // The names are indexed by fault->kind, so their order has to follow the Fault kinds'
        // values.
        static const char *const names[] = {"delay", "error reply", "non-JSON body", "HTTP 500", "dropped connection",
                                            "fixed reply"};
        entry.fault = QString::fromLatin1(names[fault->kind]);
        if (fault->delayMs > 0)
            entry.fault += QStringLiteral(" after %1 ms").arg(fault->delayMs);
    }
    const int id = entry.id;
    // The record is fitted before it enters the log, and fitted again in send once the reply is
    // added.
    fitIntoLog(entry);
    records_.append(std::move(entry));
    if (target.kind == Kind::UnknownOperation)
        emit logLine(QStringLiteral("request %1: the %2 server has no operation \"%3\"").arg(id).arg(target.server, cutForLog(target.operation)));
    // Listeners get requestReceived before any reply exists in the record.
    emit requestReceived(id);

    const QString host = hostOf(request);
    const QString peer = request.remoteAddress().toString();
    if (fault && fault->delayMs > 0) {
        // The responder can only be moved, so a shared_ptr lets the copyable timer lambda own it.
        auto held = std::make_shared<QHttpServerResponder>(std::move(responder));
        // The QPointer becomes null if the socket is destroyed during the delay.
        QPointer<QTcpSocket> socket = held->socket();
        // Until the answer goes, the connection is not idle.
        const std::shared_ptr<void> waiting = LimitedTcpServer::answerLater(socket);
        // The lambda copies everything it needs, since the request object does not outlive
        // dispatch.
        QTimer::singleShot(fault->delayMs, this, [this, held, socket, waiting, id, target, form, check, host, peer, fault] {
            if (!socket || socket->state() != QAbstractSocket::ConnectedState) {
                emit logLine(QStringLiteral("request %1 (%2): the client left before the delayed answer").arg(id).arg(cutForLog(target.operation)));
                return;
            }
            // The answer is built only when the timer fires, so state changes made during the
            // delay show in the reply.
            send(id, *held, answer(target, form, check, host, peer, fault));
        });
        return;
    }
    send(id, responder, answer(target, form, check, host, peer, fault));
}

HttpFront::Reply HttpFront::answer(const Target &target, const DecodedForm &form, SignatureCheck check,
                                   const QString &host, const QString &peer, const std::optional<Fault> &fault)
{
    Reply reply;
    reply.contentType = "application/json;charset=utf-8";
    if (fault) {
        // Every kind except Delay replaces the reply without reaching the API or looking at the
        // signature.
        switch (fault->kind) {
        case Fault::Drop:
            reply.drop = true;
            return reply;
        case Fault::Http500:
            reply.status = 500;
            reply.contentType = "text/html;charset=utf-8";
            reply.body = "<html><head><title>500 Internal Server Error</title></head>"
                         "<body><h1>500 Internal Server Error</h1></body></html>";
            return reply;
        case Fault::NonJson:
            reply.contentType = "text/html;charset=utf-8";
            reply.body = "<html><body>系统维护中，请稍后再试</body></html>";
            return reply;
        case Fault::ErrorReply:
            reply.status = fault->httpStatus;
            reply.body = errorJson(fault->errorCode, fault->errorMessage);
            return reply;
        case Fault::Reply:
            reply.status = fault->httpStatus;
            reply.body = QJsonDocument(fault->replyBody).toJson(QJsonDocument::Compact);
            return reply;
        case Fault::Delay:
            break;
        }
    }
    switch (target.kind) {
    case Kind::Operation:
        if (target.entry->page) {
            reply.contentType = "text/html;charset=utf-8";
            // Any result other than Valid gives the expired-link page with status 403.
            if (check != SignatureCheck::Valid) {
                reply.status = 403;
                reply.body = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"></head>"
                                            "<body style='font-family: %1'><h3>链接已失效，请返回后重新打开</h3></body></html>")
                                 .arg(QLatin1String(kPageFontFamily))
                                 .toUtf8();
            } else if (reply.body = api_.handlePage(target.entry, form, host, peer); reply.body.isEmpty()) {
                // An empty body from handlePage means no such page.
                reply.status = 404;
                reply.body = "<!DOCTYPE html><html><body>404 Not Found</body></html>";
            }
            return reply;
        }
        // The checks run in order: the signature gives 9001, then staleness gives 9002, then a
        // malformed form gives 9003.
        if (check == SignatureCheck::Missing || check == SignatureCheck::Mismatch) {
            reply.body = errorJson(9001, QStringLiteral("签名错误"));
        } else if (check == SignatureCheck::Stale) {
            reply.body = errorJson(9002, QStringLiteral("请求已过期，请检查手机时间"));
        } else if (!form.ok) {
            reply.body = errorJson(9003, QStringLiteral("请求格式不正确"));
        } else {
            reply.body = api_.handle(target.entry, form, host, peer).toJson(QJsonDocument::Compact);
        }
        return reply;
    case Kind::UnknownOperation:
        // A null entry lets the API build its reply for an unknown operation; no peer is passed.
        reply.body = api_.handle(nullptr, form, host).toJson(QJsonDocument::Compact);
        return reply;
    case Kind::Media:
        // A missing file falls through to the 404 below.
        if (const auto file = media_.file(target.area, target.path)) {
            reply.contentType = file->mimeType;
            reply.body = file->data;
            return reply;
        }
        break;
    case Kind::AdPage:
        if (const QJsonObject ad = api_.advertisement(target.path.toLongLong(), host); !ad.isEmpty()) {
            reply.contentType = "text/html;charset=utf-8";
            reply.body = MediaLibrary::advertisementPage(ad, host);
            return reply;
        }
        break;
    case Kind::DownloadPage:
        reply.contentType = "text/html;charset=utf-8";
        reply.body = api_.downloadPageHtml();
        return reply;
    case Kind::WithdrawalHelpPage:
        reply.contentType = "text/html;charset=utf-8";
        reply.body = WalletService::bankCardHelpPage();
        return reply;
    case Kind::InfoPage: {
        std::optional<QByteArray> page;
        if (target.path == QLatin1String("/driver_agreement.html"))
            page = InfoPages::agreementPage();
        else if (target.path == QLatin1String("/answer/index.html"))
            page = InfoPages::questionsPage();
        else
            page = InfoPages::answerPage(target.path.mid(8).chopped(5).toInt());
        if (page) {
            reply.contentType = "text/html;charset=utf-8";
            reply.body = *page;
            return reply;
        }
        break;
    }
    case Kind::SharePage:
        // pop_code comes from the query, decoded in dispatch.
        if (QByteArray page = api_.sharePageHtml(target.path.toLongLong(), form.value(QStringLiteral("pop_code")), host);
            !page.isEmpty()) {
            reply.contentType = "text/html;charset=utf-8";
            reply.body = page;
            return reply;
        }
        break;
    case Kind::WrongMethod:
        reply.status = 405;
        reply.contentType = "text/plain;charset=utf-8";
        reply.body = "405 Method Not Allowed";
        return reply;
    case Kind::NotFound:
        break;
    }
    // Every case that breaks out of the switch ends here.
    reply.status = 404;
    reply.contentType = "text/plain;charset=utf-8";
    reply.body = "404 Not Found";
    return reply;
}

void HttpFront::send(int id, QHttpServerResponder &responder, const Reply &reply)
{
    // The reply is still sent when the log no longer holds the record.
    RequestRecord *entry = record(id);
    // The operation's name is the peer's path for one the table does not hold.
    const QString operation = entry ? cutForLog(entry->operation) : QString();
    if (reply.drop) {
        // The answer breaks off after its first bytes: the client sees the connection close in the middle
        // of a reply (an HTTP client retries a request whose connection closed before any answer, which
        // would hide the failure). Closed from the event loop, once the server is done with the request.
        QPointer<QTcpSocket> socket = responder.socket();
        responder.writeStatusLine(QHttpServerResponder::StatusCode::Ok);
        responder.writeHeader("Content-Type", "application/json;charset=utf-8");
        // The header promises 64 bytes but only 9 are written, so the client sees a cut body when
        // the socket closes.
        responder.writeHeader("Content-Length", "64");
        responder.writeBody("{\"error\":");
        // With a zero delay, the close comes after the server has returned from handling the
        // request.
        QTimer::singleShot(0, this, [socket] {
            if (socket)
                socket->disconnectFromHost();
        });
        if (entry)
            entry->answered = true;
        emit logLine(QStringLiteral("request %1 %2: connection dropped").arg(id).arg(operation));
        emit requestAnswered(id);
        return;
    }
    responder.write(reply.body, {{"Content-Type", reply.contentType}},
                    static_cast<QHttpServerResponder::StatusCode>(reply.status));
    // The socket would send the answer on the event loop's next pass, after the log line and
    // whatever else waits: it goes now.
    if (QTcpSocket *socket = responder.socket())
        socket->flush();
    if (entry) {
        entry->answered = true;
        entry->status = reply.status;
        // A record whose content was already dropped keeps no reply body.
        if (!entry->contentDropped)
            entry->replyBody = reply.body;
        fitIntoLog(*entry);
        // Requests counted as media get no line of their own in the log.
        if (entry->server != QLatin1String("media")) {
            emit logLine(QStringLiteral("request %1 %2 (signature %3)%4 -> %5 %6")
                             .arg(id)
                             .arg(operation, signatureCheckName(entry->signature),
                                  entry->fault.isEmpty() ? QString() : QStringLiteral(" [fault: %1]").arg(entry->fault))
                             .arg(reply.status)
                             .arg(summary(reply.body)));
        }
        // Reports the changed entry to the log by its sequence number, id - 1, the same one
        // record() looks up.
        records_.resized(id - 1);
    }
    // requestAnswered is emitted even when the record has left the log.
    emit requestAnswered(id);
}

} // namespace OuxunOperator
