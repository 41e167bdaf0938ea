#include "QZSendVcodeRequest.h"

#include "Public.h"
#include "QZAccountRequest.h"

void QZSendVcodeRequest::sendVcodeToMobile(const QString &mobile, QObject *context, std::function<void()> sent)
{
    QZAccountRequest::Handlers handlers;
    handlers.succeeded = [sent = std::move(sent)](const QVariantMap &) {
        Public::showSuccessMessage(successText());
        if (sent)
            sent();
    };
    handlers.unreadable = [] { Public::showErrorMessage(failureText()); };
    QZAccountRequest::post(QStringLiteral("Yc/sendMsg"), {mobile}, {{QStringLiteral("mobile"), mobile}},
                           loadingTitle(), context, std::move(handlers));
}
