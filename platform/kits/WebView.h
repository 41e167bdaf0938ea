#pragma once

#include <QString>
#include <QUrl>
#include <QWebEngineLoadingInfo>
#include <QWebEnginePage>
#include <QWebEngineView>

class WebPage;
class WebView;

// Why a load failed. A load that was stopped, or replaced by another navigation, is cancelled.
struct WebLoadError {
    int code = 0;
    QString description;
    bool cancelled = false;
};

// The web view's delegate (not owned): every operation is optional. A delegate that closes the
// view from one of these calls deletes it later (deleteLater), never inside the call.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before each navigation, main frame or embedded; false refuses it.
    virtual bool webViewShouldStartLoad(WebView *webView, const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView *webView) {}
    virtual void webViewDidFinishLoad(WebView *webView) {}
    virtual void webViewDidFailLoad(WebView *webView, const WebLoadError &error) {}
};

// The web view of the app's pages: Qt WebEngine with a WebPage. Its loads start, finish and fail
// the way the phone reports them: a navigation that was refused (by the delegate, or because it
// is no web address) does not show up as a load at all; every load that starts ends once, with
// a finish or a failure. The same news also comes as signals.
class WebView : public QWebEngineView {
    Q_OBJECT
public:
    explicit WebView(QWidget *parent = nullptr);

    // Call in main() before the application object exists: as root, the engine's sandbox cannot
    // run and is switched off, and so is the GPU; also shares OpenGL contexts as the engine needs.
    static void prepareProcess();

    WebPage *webPage() const { return page_; }
    void setDelegate(WebViewDelegate *delegate) { delegate_ = delegate; }
    WebViewDelegate *delegate() const { return delegate_; }

    void loadURL(const QUrl &url) { load(url); }
    void stopLoading() { stop(); }
    // Whether a load has started and not ended.
    bool isLoading() const { return loading_; }

    // Media in a page plays without a tap when false (the default here).
    void setMediaPlaybackRequiresUserAction(bool required);

signals:
    void didStartLoad();
    void didFinishLoad();
    void didFailLoad(const WebLoadError &error);

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);

    WebPage *page_;
    WebViewDelegate *delegate_ = nullptr;
    bool loading_ = false;
    bool hiding_ = false; // the current start belongs to a refused navigation
};
