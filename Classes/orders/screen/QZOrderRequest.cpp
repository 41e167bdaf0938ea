/*
 * Builds the signed order requests, posts them, and turns each raw reply body into a QZOrderReply.
 * post merges the caller's parameters with "timestamp" and "sign", takes a ScreenGuard of the
 * context, and in the reply callback classifies the body, runs evenIfGone and then done only if
 * the guard still holds. postStep sits on top of post and splits replies into accepted, rejected
 * and unreadable under the querying overlay. evalOrderByTcer is one such step.
 */
#include "QZOrderRequest.h"

#include "OrderRecord.h"
#include "Public.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "ValueText.h"

QString QZOrderReply::orderId(const QString &fallbackId) const
{
    // A reply without "order_id" speaks about the order the screen asked for.
    const QString id = OrderRecord(object).text(QStringLiteral("order_id"));
    // An "order_id" that is present but reads as empty text also falls back to `fallbackId`.
    return id.isEmpty() ? fallbackId : id;
}

QZOrderReply QZOrderRequest::classify(const QByteArray &body)
{
    QZOrderReply reply;
    bool ok = false;
    const OrderRecord record = OrderRecord::fromReply(body, &ok);
    // A body that does not parse leaves kind Unreadable with an empty object and errormsg.
    if (!ok)
        return reply;
    reply.object = record.map();
    if (ValueText::intValue(reply.object.value(QStringLiteral("error"))) == 0) {
        reply.kind = QZOrderReply::Accepted;
    } else {
        reply.kind = QZOrderReply::Rejected;
        reply.errormsg = record.text(QStringLiteral("errormsg"));
    }
    return reply;
}

void QZOrderRequest::post(QObject *context, const QString &interface, const Params &params,
                          const QStringList &signedValues, const QString &loadingTitle, Done done, Failed failed,
                          Done evenIfGone)
{
    // The signature covers only `signedValues`, not the whole parameter map. For example,
    // evalOrderByTcer signs the order id and score but not the empty "ycer_bz".
    const QString sign = Public::getSign(signedValues);
    QVariantMap parameters;
    for (const auto &param : params)
        parameters.insert(param.first, param.second);
    // These are inserted after the caller's params, so a param named "timestamp" or "sign" is
    // replaced.
    parameters.insert(QStringLiteral("timestamp"), Public::getTimestamp());
    parameters.insert(QStringLiteral("sign"), sign);
    // The guard is copied into both callbacks, so each checks the screen's state when the reply
    // arrives, not when the request was sent.
    const ScreenGuard guard(context);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(interface), parameters,
        [guard, done, evenIfGone](const QByteArray &body, const HttpResponse &) {
            const QZOrderReply reply = classify(body);
            if (evenIfGone)
                evenIfGone(reply);
            if (guard && done)
                done(reply);
        },
        [guard, failed](const RequestError &, const HttpResponse &) {
            if (guard && failed)
                failed();
        },
        !loadingTitle.isEmpty(), loadingTitle);
}

void QZOrderRequest::postStep(QObject *context, const QString &interface, const Params &params,
                              const QStringList &signedValues, Accepted accepted, std::function<void()> rejected,
                              Accepted acceptedEvenIfGone)
{
    // No failed callback is passed, so a transport failure of a step runs nothing.
    post(
        context, interface, params, signedValues, kQueryingTitle,
        [accepted, rejected](const QZOrderReply &reply) {
            if (reply.kind == QZOrderReply::Rejected) {
                if (rejected)
                    rejected();
                // The message is shown even when no `rejected` callback was given.
                Public::showErrorMessage(reply.errormsg);
            } else if (reply.kind == QZOrderReply::Accepted && accepted) {
                accepted(reply.object);
            }
        },
        {},
        [acceptedEvenIfGone](const QZOrderReply &reply) {
            if (reply.kind == QZOrderReply::Accepted && acceptedEvenIfGone)
                acceptedEvenIfGone(reply.object);
        });
}

void QZOrderRequest::evalOrderByTcer(QObject *context, const QString &orderId, int score, Accepted accepted)
{
    // The score goes out as decimal text and is signed in that same form, so a score of 5 is sent
    // and signed as "5".
    const QString scoreText = QString::number(score);
    postStep(context, QStringLiteral("Order/evalOrderByTcer"),
             {{QStringLiteral("order_id"), orderId}, {QStringLiteral("ycer_score"), scoreText}, {QStringLiteral("ycer_bz"), QString()}},
             {orderId, scoreText}, std::move(accepted));
}
