#pragma once

#include "Button.h"
#include "QZAdvertisementDetailControllerDelegate.h"
#include "QZShareSheetView.h"
#include "QZShareTool.h"
#include "ViewController.h"
#include "WebView.h"
#include "WeakDelegate.h"
#include "WebLoadingOverlay.h"

#include <QLabel>
#include <QPointer>


// The launch advertisement's web page. The page talks to the app through command links that are
// intercepted instead of loaded: "app_share" shares to WeChat or QQ, "show_share" puts a share
// button into the title bar, "ytk_finish" closes the page. Only the page itself (its main frame)
// may give commands. The back button returns to the advertisement; the close button goes on to the
// root screen.
class QZAdvertisementDetailController : public ViewController, public WebViewDelegate {
    Q_OBJECT
public:
    using Params = QZShareTool::Params;

    QZAdvertisementDetailController();
    ~QZAdvertisementDetailController() override;

    QString webviewTitle() const { return webviewTitle_; }
    void setWebviewTitle(const QString &title) { webviewTitle_ = title; }
    QString webviewURL() const { return webviewURL_; }
    void setWebviewURL(const QString &url) { webviewURL_ = url; }
    QZAdvertisementDetailControllerDelegate *delegate() const { return delegate_.get(); }
    void setDelegate(QZAdvertisementDetailControllerDelegate *delegate) { delegate_ = delegate; }

    // The text with every percent escape decoded as UTF-8; a null text when they are no UTF-8.
    static QString decodeString(const QString &text);
    // The parameters of a command link's decoded query, e.g. {type:'2',title:'A'}.
    static Params getParams(const QString &text);

    // The link interception: false cancels the navigation.
    bool webViewShouldStartLoad(WebView *webView, const QUrl &url, WebNavigationType type,
                                bool isMainFrame) override;
    void webViewDidStartLoad(WebView *webView) override;
    void webViewDidFinishLoad(WebView *webView) override;
    void webViewDidFailLoad(WebView *webView, const WebLoadError &error) override;

    // The share data of the last "show_share" link, empty until one came.
    const Params &show_shareDict() const { return show_shareDict_; }
    bool hasShowShareDict() const { return hasShowShareDict_; }
    void setWebViewWithParam(const Params &params);
    void shareWithData(const Params &params, const QString &type);

    WebView *theWebView() const { return theWebView_; }
    QLabel *titleLabel() const { return titleLabel_; }
    Button *rightNavBtn() const { return rightNavBtn_; }
    Button *backButton() const { return backButton_; }
    Button *closeButton() const { return closeButton_; }
    QZShareSheetView *customShareSheet() const { return customShareSheet_; }

public slots:
    void clickBackButton(QAbstractButton *button = nullptr);
    void clickCloseButton();
    void clickToshare();
    void clickSharePlatform(int type);
    void clickToRemoveShare();

protected:
    void viewDidLoad() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initializeAppearance();
    void layoutViews();
    void closePage();
    void dismissLoading();

    QString webviewTitle_;
    QString webviewURL_;
    WeakDelegate<QZAdvertisementDetailControllerDelegate> delegate_;
    QPointer<QLabel> titleBackgroundImage_;
    QPointer<QLabel> titleLabel_;
    QPointer<WebView> theWebView_;
    QPointer<Button> backButton_;
    QPointer<Button> closeButton_;
    QPointer<Button> rightNavBtn_;
    QPointer<QZShareSheetView> customShareSheet_;
    Params show_shareDict_;
    bool hasShowShareDict_ = false;
    WebLoadingOverlay loading_;
    bool closing_ = false;
};
