#pragma once

#include "QZShareTool.h"
#include "QZWebPageController.h"

// "分享": the promotion page the operator picks for the driver's city and promotion code. Its
// "app_share" links share to WeChat or QQ (what comes of a share is not shown here); every other
// link loads in the page.
class ShareViewController : public QZWebPageController {
    Q_OBJECT
public:
    using Params = QZShareTool::Params;

    ShareViewController();

    static Params getParams(const QString &text) { return QZShareTool::getParams(text); }
    void shareWithParams(const Params &params, const QString &type);

    // Whether the page address of a reply may load: web addresses only.
    static bool isPageAddress(const QUrl &url);

    bool webViewShouldStartLoad(WebView *webView, const QUrl &url, WebNavigationType type,
                                bool isMainFrame) override;

protected:
    void initializeAppearance() override;

private:
    void requestShareData();
    void showShareData(const QByteArray &body);
};
