#pragma once

#include "WebEngineInterface.h"

#include <QPointF>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QWidget>

class WebView;

// The web view's delegate (not owned): every operation is optional. A delegate that closes the
// view from one of these calls deletes it later (deleteLater), never inside the call.
class WebViewDelegate {
public:
    virtual ~WebViewDelegate() = default;
    // Asked before each navigation, main frame or embedded; false refuses it.
    virtual bool webViewShouldStartLoad(WebView *webView, const QUrl &url, WebNavigationType type, bool isMainFrame)
    {
        return true;
    }
    virtual void webViewDidStartLoad(WebView *webView) {}
    virtual void webViewDidFinishLoad(WebView *webView) {}
    virtual void webViewDidFailLoad(WebView *webView, const WebLoadError &error) {}
};

// The web view of the app's pages. Its loads start, finish and fail the way the phone reports
// them: a navigation that was refused (by the delegate, or because it is no web address) does not
// show up as a load at all; every load that starts ends once, with a finish or a failure. The same
// news also comes as signals. The engine behind it is loaded with the first web view. A finger on
// the page works as on the phone: a drag scrolls the page (it selects no text) and a tap clicks.
class WebView : public QWidget, private WebEngineHost {
    Q_OBJECT
public:
    explicit WebView(QWidget *parent = nullptr);
    ~WebView() override;

    // Call in main() before the application object exists: as root, the engine's sandbox cannot
    // run and is switched off, and so is the GPU; also shares OpenGL contexts as the engine needs.
    static void prepareProcess();
    // Whether the engine has been loaded in this process (it is, once a web view was made).
    static bool engineLoaded();

    void setDelegate(WebViewDelegate *delegate) { delegate_ = delegate; }
    WebViewDelegate *delegate() const { return delegate_; }

    void loadURL(const QUrl &url);
    void stopLoading();
    // Whether a load has started and not ended.
    bool isLoading() const { return loading_; }
    QUrl url() const;
    QString title() const;

    // Media in a page plays without a tap when false (the default here).
    void setMediaPlaybackRequiresUserAction(bool required);
    void runJavaScript(const QString &script);
    // Back through the pages followed inside the view.
    bool canGoBack() const;
    void goBack();

    // The engine's own widget (null when the engine could not be loaded).
    QWidget *engineWidget() const;

signals:
    void didStartLoad();
    void didFinishLoad();
    void didFailLoad(const WebLoadError &error);
    // A navigation that was refused, by the delegate or for not being a web address.
    void navigationRefused(const QUrl &url, WebNavigationType type, bool isMainFrame);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    bool engineShouldStartLoad(const QUrl &url, WebNavigationType type, bool isMainFrame) override;
    void engineNavigationRefused(const QUrl &url, WebNavigationType type, bool isMainFrame) override;
    void engineDidStartLoad() override;
    void engineDidFinishLoad() override;
    void engineDidFailLoad(const WebLoadError &error) override;

    WebEngineView *engine_ = nullptr;
    QWidget *unavailable_ = nullptr;
    WebViewDelegate *delegate_ = nullptr;
    bool loading_ = false;
    // The finger on the page: held back from the engine until it is known to be a tap.
    QPointer<QWidget> touched_;
    QPointF touchedAt_;        // in the touched widget
    QPointF touchedGlobal_;
    quint64 touchedTime_ = 0; // the press's, in milliseconds
    QPointF lastGlobal_;
    bool scrolling_ = false;
    bool replaying_ = false;
};
