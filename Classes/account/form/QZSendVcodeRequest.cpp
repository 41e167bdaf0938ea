/*
 * Sends SMS verification codes through QZAccountRequest, with the same loading title, success text
 * and failure text for every caller. The mobile-number entry points fill in "Yc/sendMsg", sign
 * only the mobile number and send it as "mobile". The path overloads take all three from the
 * caller. The countdown variants wrap the `sent` callback, so the focus move and the countdown
 * start happen only after a success reply.
 */
#include "QZSendVcodeRequest.h"

#include "Public.h"
#include "QZAccountRequest.h"
#include "QZVcodeCountdown.h"
#include "Clock.h"

#include <QPointer>
#include <QWidget>

void QZSendVcodeRequest::sendVcodeToMobile(const QString &mobile, QObject *context, std::function<void()> sent)
{
    sendVcode(QStringLiteral("Yc/sendMsg"), {mobile}, {{QStringLiteral("mobile"), mobile}}, context, std::move(sent));
}

void QZSendVcodeRequest::sendVcode(const QString &path, const QStringList &signedValues, const QVariantMap &parameters,
                                   QObject *context, std::function<void()> sent)
{
    // No rejected handler is set, so a non-zero "error" only shows "errormsg" via
    // QZAccountRequest.
    QZAccountRequest::Handlers handlers;
    handlers.succeeded = [sent = std::move(sent)](const QVariantMap &) {
        Public::showSuccessMessage(successText());
        if (sent)
            sent();
    };
    handlers.unreadable = [] { Public::showErrorMessage(failureText()); };
    QZAccountRequest::post(path, signedValues, parameters, loadingTitle(), context, std::move(handlers));
}

void QZSendVcodeRequest::sendVcodeWithCountdown(const QString &mobile, QZVcodeCountdown *countdown,
                                                QObject *context, std::function<QWidget *()> codeField)
{
    sendVcodeWithCountdown(QStringLiteral("Yc/sendMsg"), {mobile}, {{QStringLiteral("mobile"), mobile}}, countdown,
                           context, std::move(codeField));
}

void QZSendVcodeRequest::sendVcodeWithCountdown(const QString &path, const QStringList &signedValues,
                                                const QVariantMap &parameters, QZVcodeCountdown *countdown,
                                                QObject *context, std::function<QWidget *()> codeField)
{
    if (!countdown || countdown->isBeingSentVcode())
        return;
    // The countdown may be destroyed before the reply arrives. The QPointer then reads null and
    // start is skipped.
    QPointer<QZVcodeCountdown> guard(countdown);
    sendVcode(path, signedValues, parameters, context, [guard, context, codeField = std::move(codeField)] {
        // codeField is called inside the deferred call, not now, so it returns whichever widget
        // holds the code at that moment. A null function or a null widget skips the focus.
        after(0, context, [codeField] {
            if (QWidget *field = codeField ? codeField() : nullptr)
                field->setFocus(Qt::OtherFocusReason);
        });
        if (guard)
            guard->start();
    });
}
