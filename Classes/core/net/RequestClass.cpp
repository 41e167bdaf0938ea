#include "RequestClass.h"

#include "Clock.h"
#include "JsonText.h"
#include "OuxunWire.h"
#include "StatusOverlay.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>

namespace {
int pending = 0;

void queueOnMain(std::function<void()> block)
{
    QMetaObject::invokeMethod(QCoreApplication::instance(), std::move(block), Qt::QueuedConnection);
}

// Hands one finished reply to exactly one of the caller's blocks.
void watch(QNetworkReply *reply, RequestClass::Success success, RequestClass::Failure failed, bool showLoading)
{
    ++pending;
    auto timedOut = std::make_shared<bool>(false);
    QPointer<QNetworkReply> guard(reply);
    after(RequestClass::kTimeoutSeconds, reply, [guard, timedOut] {
        if (guard && guard->isRunning()) {
            *timedOut = true;
            guard->abort();
        }
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [=] {
        // A request stays pending until its block runs: the block is queued, and whoever waits for
        // no request to be out (the tests, among others) must see what the reply did.
        const auto handOver = [](std::function<void()> block) {
            queueOnMain([block = std::move(block)] {
                --pending;
                if (block)
                    block();
            });
        };
        reply->deleteLater();
        if (showLoading)
            StatusOverlay::shared().dismissLoading();
        HttpResponse response;
        response.url = reply->url();
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        response.statusCode = status.isValid() ? status.toInt() : 0;
        response.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
        // The status code is not examined: an error page still reaches the success block. A reply that
        // broke off (the connection lost after the status line) is a transport failure, as on the phone.
        const QNetworkReply::NetworkError code = reply->error();
        const bool brokenOff = code != QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
        if (status.isValid() && !*timedOut && !brokenOff) {
            // Every reader of a reply (all of them JSON) gets it with its broken characters made "�".
            const QByteArray body = JsonText::withLoneSurrogatesReplaced(reply->readAll());
            handOver(success ? std::function<void()>([success, body, response] { success(body, response); }) : nullptr);
            return;
        }
        RequestError error;
        error.code = *timedOut ? int(QNetworkReply::TimeoutError) : int(reply->error());
        error.message = *timedOut ? QStringLiteral("The request timed out.") : reply->errorString();
        error.timedOut = *timedOut;
        handOver(failed ? std::function<void()>([failed, error, response] { failed(error, response); }) : nullptr);
    });
}

// The network stack starts a request on the event loop's next pass, after whatever the caller
// does next: it starts now.
void startNow(QNetworkReply *reply)
{
    QCoreApplication::sendPostedEvents(reply, QEvent::MetaCall);
}

void startLoading(bool showLoading, const QString &title)
{
    if (showLoading)
        StatusOverlay::shared().showLoading(title.isNull() ? QStringLiteral("正在加载...") : title);
}
} // namespace

QNetworkAccessManager &RequestClass::network()
{
    static QNetworkAccessManager *manager = [] {
        auto *m = new QNetworkAccessManager(QCoreApplication::instance());
        m->setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
        return m;
    }();
    return *manager;
}

int RequestClass::pendingRequests() { return pending; }

QByteArray RequestClass::formBody(const QVariantMap &parameters)
{
    if (parameters.isEmpty())
        return {};
    QString text;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        QString value = it.value().toString();
        value.replace(QLatin1Char('&'), QLatin1String("%26"));
        value.replace(QLatin1Char('='), QLatin1String("%3D"));
        text += it.key() + QLatin1Char('=') + value + QLatin1Char('&');
    }
    text.chop(1);
    QByteArray escaped = QUrl::toPercentEncoding(text, "!$&'()*+,/:;=?@");
    escaped.replace('+', "%2B");
    escaped.replace('/', "%2F");
    escaped.replace('?', "%3F");
    return escaped;
}

QByteArray RequestClass::multipartContentType()
{
    return QByteArray("multipart/form-data;charset=utf-8;boundary=") + OuxunWire::kMultipartBoundary;
}

QByteArray RequestClass::setBodyDataWithParams(const QVariantMap &parameters, const QList<KJUploadFile> &files)
{
    const QString boundary = QString::fromLatin1(OuxunWire::kMultipartBoundary);
    QString head;
    for (auto it = parameters.begin(); it != parameters.end(); ++it) {
        head += QStringLiteral("--%1\r\n").arg(boundary);
        head += QStringLiteral("Content-Disposition:form-data;name=\"%1\"\r\n\r\n").arg(it.key());
        head += it.value().toString() + QStringLiteral("\r\n");
    }
    QByteArray body = head.toUtf8();
    for (qsizetype i = 0; i < files.size(); ++i) {
        const KJUploadFile &file = files.at(i);
        // A part's bytes end before the CR LF that leads into the next boundary line.
        if (i > 0)
            body += "\r\n";
        QString part = QStringLiteral("--%1\r\n").arg(boundary);
        part += QStringLiteral("Content-Disposition:form-data;name=\"%1\";filename=\"%2\"")
                    .arg(file.parameterName, file.fileName);
        part += QStringLiteral("\r\nContent-Type:application/octet-stream\r\n\r\n");
        body += part.toUtf8();
        body += file.fileData;
    }
    body += QStringLiteral("\r\n--%1--\r\n").arg(boundary).toUtf8();
    return body;
}

void RequestClass::RequestWithURL(const QUrl &url, const QVariantMap &parameters, Success success, Failure failed,
                                  bool showLoading, const QString &loadingTitle)
{
    QNetworkRequest request(url);
    const QByteArray body = formBody(parameters);
    // The phone's HTTP stack sends a bodied POST as a form without being told.
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    startLoading(showLoading, loadingTitle);
    QNetworkReply *reply = network().post(request, body);
    watch(reply, std::move(success), std::move(failed), showLoading);
    startNow(reply);
}

void RequestClass::RequestWithURL(const QUrl &url, const QVariantMap &parameters, const QList<KJUploadFile> &files,
                                  Success success, Failure failed, bool showLoading, const QString &loadingTitle)
{
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", multipartContentType());
    const QByteArray body = setBodyDataWithParams(parameters, files);
    startLoading(showLoading, loadingTitle);
    QNetworkReply *reply = network().post(request, body);
    watch(reply, std::move(success), std::move(failed), showLoading);
    startNow(reply);
}
