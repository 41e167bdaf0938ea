#include "ServiceAgreementViewController.h"

#include "AppSettings.h"

ServiceAgreementViewController::ServiceAgreementViewController() : QZWebPageController(true)
{
    setObjectName(QStringLiteral("serviceAgreement"));
}

QUrl ServiceAgreementViewController::pageURL()
{
    // The agreement lies at the root of the API server's web port (80 unless the host names one).
    const QUrl api(QStringLiteral("http://%1").arg(AppSettings::apiHost()));
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(api.host());
    url.setPort(api.port(80));
    url.setPath(QStringLiteral("/driver_agreement.html"));
    return url;
}

void ServiceAgreementViewController::initializeAppearance()
{
    QZWebPageController::initializeAppearance();
    setTitle(QStringLiteral("服务协议"));
    loadPage(pageURL(), 20);
}
