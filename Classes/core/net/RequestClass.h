#pragma once

#include "KJUploadFile.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <functional>

class QNetworkAccessManager;

// What the HTTP stack tells about a reply besides its body.
struct HttpResponse {
    QUrl url;
    int statusCode = 0; // 0 when no HTTP status came (transport failure)
    QByteArray contentType;
};

struct RequestError {
    int code = 0; // QNetworkReply::NetworkError
    QString message;
    bool timedOut = false;
};

// The business API client: signed form or multipart posts, replies handed to the caller's blocks
// on the main thread. Every reply is a JSON text (or an error page that its caller drops as no JSON):
// each caller parses its own, and gets it with every lone surrogate escape already made "\ufffd"
// (JsonText). Bytes that are no JSON text (voice clips, images) are never fetched through it.
class RequestClass {
public:
    using Success = std::function<void(const QByteArray &body, const HttpResponse &response)>;
    using Failure = std::function<void(const RequestError &error, const HttpResponse &response)>;

    // Requests that never complete end here, like the phone's HTTP stack.
    static constexpr double kTimeoutSeconds = 60.0;

    static void RequestWithURL(const QUrl &url, const QVariantMap &parameters, Success success, Failure failed,
                               bool showLoading, const QString &loadingTitle = QString());
    static void RequestWithURL(const QUrl &url, const QVariantMap &parameters, const QList<KJUploadFile> &files,
                               Success success, Failure failed, bool showLoading,
                               const QString &loadingTitle = QString());

    // The form body: values with "&" and "=" pre-escaped, then the URL percent escape, then "+",
    // "/" and "?" escaped. Empty for no parameters.
    static QByteArray formBody(const QVariantMap &parameters);
    static QByteArray setBodyDataWithParams(const QVariantMap &parameters, const QList<KJUploadFile> &files);
    static QByteArray multipartContentType();

    // The connection pool; a download of bytes (a voice clip) gets from it directly, so its body is
    // handed on untouched.
    static QNetworkAccessManager &network();
    // Requests still waiting for their reply.
    static int pendingRequests();
};
