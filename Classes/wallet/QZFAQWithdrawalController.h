#pragma once

#include "QZBaseBackViewController.h"
#include "WebView.h"

#include <QPointer>

class Timer;

// The help page about withdrawals to a bank card, from the help-page server.
class QZFAQWithdrawalController : public QZBaseBackViewController, public WebViewDelegate {
    Q_OBJECT
public:
    // A load still running after this long fails as timed out, as the phone's page request does.
    static constexpr double kLoadTimeout = 60;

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
    void endLoadLimit();

    WebView *theWebView_ = nullptr;
    bool showsLoading_ = false;
    QPointer<Timer> loadLimit_;
    bool timedOut_ = false;
};
