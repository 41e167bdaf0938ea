/*
 * Builds the statistics page address from the current driver's id, a timestamp and a signature,
 * and loads it once the screen's look is set up. Starting a load sets the status overlay's default
 * mask to black. A failed load that was not cancelled shows a network error a tenth of a second
 * after the base class has handled the failure.
 */
#include "StatisticsViewController.h"

#include "Clock.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "ScreenEdgeSwipe.h"
#include "StatusOverlay.h"

StatisticsViewController::StatisticsViewController() : QZWebPageController(false)
{
    setObjectName(QStringLiteral("statisticsController"));
}

void StatisticsViewController::initializeAppearance()
{
    QZWebPageController::initializeAppearance();
    setTitle(QStringLiteral("统计信息"));
    if (ScreenEdgeSwipe *swipe = edgeSwipe())
        swipe->setEnabled(false);
    requestStatisticsDatas();
}

QUrl StatisticsViewController::statisticsURL(const QString &driverId)
{
    // getSign is given only the driver id; the timestamp made next goes into the query beside it.
    const QString sign = Public::getSign({driverId});
    const QString timestamp = Public::getTimestamp();
    const QString address = Public::getURLWithInterface(QString()).toString() + QStringLiteral("Tc/toStatPage?")
        + QStringLiteral("tcer_id=%1&timestamp=%2&sign=%3").arg(driverId, timestamp, sign);
    // The whole address goes through the escaping of a URL query.
    return QUrl::fromEncoded(QUrl::toPercentEncoding(address, "!$&'()*+,;=:@/?~-._"));
}

void StatisticsViewController::requestStatisticsDatas()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // With no current user the address carries an empty driver id.
    loadPage(statisticsURL(driver ? driver->user_id : QString()));
}

void StatisticsViewController::webViewDidStartLoad(WebView *webView)
{
    StatusOverlay::shared().setDefaultMask(StatusOverlay::Mask::Black);
    QZWebPageController::webViewDidStartLoad(webView);
}

void StatisticsViewController::webViewDidFailLoad(WebView *webView, const WebLoadError &error)
{
    QZWebPageController::webViewDidFailLoad(webView, error);
    // A cancelled load shows no error at all.
    if (error.cancelled)
        return;
    after(0.1, this, [] { StatusOverlay::shared().showError(QStringLiteral("网络请求失败")); });
}
