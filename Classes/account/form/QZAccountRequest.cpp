/*
 * Posts a signed form to the business API and sorts each reply into one of four outcomes for the
 * caller's handlers. post signs the values, adds timestamp and sign to the parameters, and gives
 * RequestClass a reply callback that branches on what replyObject makes of the body. A ScreenGuard
 * on the context is captured by value in that callback. The outcome that must happen regardless
 * runs before the guard is checked, and everything else runs after it.
 */
#include "QZAccountRequest.h"

#include "Public.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "ValueText.h"

#include <QJsonDocument>
#include <QJsonObject>

// Valid JSON that is not an object still counts as unreadable. For example, the body "[1]" parses,
// but isObject is false, so the result is nullopt.
std::optional<QVariantMap> QZAccountRequest::replyObject(const QByteArray &body)
{
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

void QZAccountRequest::post(const QString &path, const QStringList &signedValues, QVariantMap parameters,
                            const QString &loadingTitle, QObject *context, Handlers handlers)
{
    // The timestamp is the one the signature has just stored.
    const QString sign = Public::getSign(signedValues);
    parameters.insert(QStringLiteral("timestamp"), Public::getTimestamp());
    parameters.insert(QStringLiteral("sign"), sign);
    const ScreenGuard guard(context);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(path), parameters,
        [guard, handlers = std::move(handlers)](const QByteArray &body, const HttpResponse &) {
            const auto reply = replyObject(body);
            // This is the only handler reached without the guard check, so a success still reaches
            // it after the screen has gone.
            if (reply && ValueText::intValue(reply->value(QStringLiteral("error"))) == 0 && handlers.succeededEvenIfGone)
                handlers.succeededEvenIfGone(*reply);
            if (!guard)
                return;
            if (!reply) {
                if (handlers.unreadable)
                    handlers.unreadable();
                return;
            }
            if (ValueText::intValue(reply->value(QStringLiteral("error"))) != 0) {
                Public::showErrorMessage(ValueText::describe(*reply, QStringLiteral("errormsg")));
                if (handlers.rejected)
                    handlers.rejected(*reply);
                return;
            }
            if (handlers.succeeded)
                handlers.succeeded(*reply);
        },
        [](const RequestError &, const HttpResponse &) {}, true, loadingTitle);
}
