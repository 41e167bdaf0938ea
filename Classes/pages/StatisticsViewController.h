#pragma once

#include "QZWebPageController.h"

// "统计信息": the driver's own figures, a page the operator makes for the signed driver id. Only
// the back button leaves it (the page takes the swipes).
class StatisticsViewController : public QZWebPageController {
    Q_OBJECT
public:
    StatisticsViewController();

    // Signs the driver id, then loads the page at the address carrying it, its time and signature.
    void requestStatisticsDatas();
    // That address for a driver id, with the time and signature of a signing made just now.
    static QUrl statisticsURL(const QString &driverId);

    void webViewDidStartLoad(WebView *webView) override;
    void webViewDidFailLoad(WebView *webView, const WebLoadError &error) override;

protected:
    void initializeAppearance() override;
};
