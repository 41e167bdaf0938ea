#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <optional>

// The account screens' signed requests, read the way they all read them: a reply that is no JSON
// object is unreadable; "error" not 0 shows "errormsg" as an error; "error" 0 is a success.
class QZAccountRequest {
public:
    struct Handlers {
        // A success, before `succeeded`, whether or not the screen is still there: what must
        // follow it anyway (the driver record the reply carries).
        std::function<void(const QVariantMap &reply)> succeededEvenIfGone;
        std::function<void(const QVariantMap &reply)> succeeded;
        // After "errormsg" was shown.
        std::function<void(const QVariantMap &reply)> rejected;
        // The reply was no JSON object; without a handler nothing happens.
        std::function<void()> unreadable;
    };

    // Signs `signedValues` in their order, adds "timestamp" and "sign" to `parameters` and posts
    // them to the business-API path under the loading overlay. The handlers, and the error message,
    // come only while `context` lives and its screen has not left (ScreenGuard), except
    // `succeededEvenIfGone`. Transport failures show nothing.
    static void post(const QString &path, const QStringList &signedValues, QVariantMap parameters,
                     const QString &loadingTitle, QObject *context, Handlers handlers);

    // The reply body as a JSON object, or nothing when it is not one.
    static std::optional<QVariantMap> replyObject(const QByteArray &body);
};
