#pragma once

#include "QZBaseBackViewController.h"
#include "WebLoadingOverlay.h"
#include "WebView.h"

#include <QPointer>
#include <QUrl>

// A back screen that is one web page of the operator: the web view fills the screen under the bar
// and the loading overlay covers it while a load runs. The overlay also goes when the screen goes,
// so that it never stays over the screen the driver returns to.
class QZWebPageController : public QZBaseBackViewController, public WebViewDelegate {
    Q_OBJECT
public:
    WebView *webView() const { return webView_; }
    WebLoadingOverlay &loadingOverlay() { return loading_; }

    void webViewDidStartLoad(WebView *webView) override;
    void webViewDidFinishLoad(WebView *webView) override;
    void webViewDidFailLoad(WebView *webView, const WebLoadError &error) override;

protected:
    // networkActivity: the status bar's activity mark follows the loads too.
    explicit QZWebPageController(bool networkActivity);

    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

    // Loads the address; a load still running after `timeout` seconds is stopped (0: no limit).
    void loadPage(const QUrl &url, double timeout = 0);

private:
    QPointer<WebView> webView_;
    WebLoadingOverlay loading_;
};
