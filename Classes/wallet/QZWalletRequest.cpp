/*
 * Builds and posts the wallet's signed requests and reads the error fields of their replies. post
 * collects the signed values in order for Public::getSign, merges them with the unsigned ones into
 * one parameter map, and then adds the timestamp and the sign. Its reply callbacks parse the body
 * and check a ScreenGuard on the context before handing the reply on.
 */
#include "QZWalletRequest.h"

#include "Public.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "ValueText.h"

#include <QJsonObject>

namespace QZWalletRequest {

QString drivingLicence()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // With no stored user this is an empty string, which rememberAccount treats as having no
    // owner.
    return driver ? driver->driving_licence : QString();
}

void post(const QString &interface, const Params &signedParams, const Params &otherParams, QObject *context,
          bool showLoading, const QString &loadingTitle, std::function<void(const QJsonDocument &)> done,
          std::function<void()> failed, std::function<void(const QJsonDocument &)> evenIfGone)
{
    QStringList values;
    QVariantMap params;
    // The signed values keep their list order in values, and the signature depends on that order.
    // A repeated key keeps only its last value in params but both values in the signature.
    for (const auto &[key, value] : signedParams) {
        values.append(value);
        params.insert(key, value);
    }
    for (const auto &[key, value] : otherParams)
        params.insert(key, value);
    // The timestamp is the one the signature has just stored.
    const QString sign = Public::getSign(values);
    params.insert(QStringLiteral("timestamp"), Public::getTimestamp());
    params.insert(QStringLiteral("sign"), sign);
    const ScreenGuard guard(context);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(interface), params,
        [guard, done = std::move(done), evenIfGone = std::move(evenIfGone)](const QByteArray &body, const HttpResponse &) {
            // A body that is not JSON parses to a null document, which errorOf reads as -1.
            const QJsonDocument reply = QJsonDocument::fromJson(body);
            if (evenIfGone)
                evenIfGone(reply);
            // done is skipped once the screen is gone, while evenIfGone has already run above.
            if (guard && done)
                done(reply);
        },
        [guard, failed = std::move(failed)](const RequestError &, const HttpResponse &) {
            if (guard && failed)
                failed();
        },
        showLoading, loadingTitle);
}

int errorOf(const QJsonDocument &reply, int missing)
{
    // A non-object gives -1 whatever `missing` is, and that includes the null document from an
    // unparsable body.
    if (!reply.isObject())
        return -1;
    if (!reply.object().contains(QStringLiteral("error")))
        return missing;
    return ValueText::intValue(reply.object().value(QStringLiteral("error")).toVariant());
}

QString errorMessageOf(const QJsonDocument &reply)
{
    return ValueText::describe(reply.object().value(QStringLiteral("errormsg")));
}

} // namespace QZWalletRequest
