/*
 * Asks the server to send an SMS code to a phone number and reports the outcome to the user. The
 * phone number, a timestamp and a sign built from the number are posted to the send-message
 * interface. The reply body must parse as a JSON object whose "error" field is zero. Otherwise an
 * error message is shown and the caller's callback is skipped. On success the callback runs only
 * while the context object still exists.
 */
#include "QZSendVcodeRequest.h"

#include "Public.h"
#include "RequestClass.h"
#include "ValueText.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

std::optional<QVariantMap> QZSendVcodeRequest::replyObject(const QByteArray &body)
{
    // Any body that is not a JSON object, such as an array or malformed text, yields nullopt.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    return document.object().toVariantMap();
}

void QZSendVcodeRequest::sendVcodeToMobile(const QString &mobile, QObject *context, std::function<void()> sent)
{
    const QString sign = Public::getSign({mobile});
    const QVariantMap params{{QStringLiteral("mobile"), mobile},
                             {QStringLiteral("timestamp"), Public::getTimestamp()},
                             {QStringLiteral("sign"), sign}};
    // The QPointer becomes null if the context is destroyed before the reply arrives, so `sent` is
    // never invoked on a dead screen.
    QPointer<QObject> guard(context);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Yc/sendMsg")), params,
        [guard, sent = std::move(sent)](const QByteArray &body, const HttpResponse &) {
            const auto reply = replyObject(body);
            if (!reply) {
                Public::showErrorMessage(failureText());
                return;
            }
            // A reply without "error" also has to pass this check. For example,
            // {"error":"3","errormsg":"…"} shows the server's own errormsg.
            if (ValueText::intValue(reply->value(QStringLiteral("error"))) != 0) {
                Public::showErrorMessage(ValueText::describe(*reply, QStringLiteral("errormsg")));
                return;
            }
            Public::showSuccessMessage(successText());
            if (guard && sent)
                sent();
        },
        [](const RequestError &, const HttpResponse &) {}, true, loadingTitle());
}
