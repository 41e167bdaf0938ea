#pragma once

#include "QZBaseBackViewController.h"
#include "WebView.h"

// The help page about withdrawals to a bank card, from the help-page server.
class QZFAQWithdrawalController : public QZBaseBackViewController, public WebViewDelegate {
    Q_OBJECT
public:
    QZFAQWithdrawalController();
    ~QZFAQWithdrawalController() override;

    // "http://<help host>/help/union_draw_help.html"
    static QUrl pageURL();
    WebView *theWebView() const { return theWebView_; }

    void webViewDidStartLoad(WebView *webView) override;
    void webViewDidFinishLoad(WebView *webView) override;
    void webViewDidFailLoad(WebView *webView, const WebLoadError &error) override;

protected:
    void initializeAppearance() override;
    void viewDidLayoutSubviews() override;
    void viewWillDisappear(bool animated) override;

private:
    void dismissLoading();

    WebView *theWebView_ = nullptr;
    bool showsLoading_ = false;
};
