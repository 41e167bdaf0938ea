/*
 * The base for screens that show one web page. initializeAppearance creates the web view, makes
 * this screen its delegate and sizes it to the screen, later layout passes resize it, and the
 * delegate calls show and hide the loading overlay. Subclasses call loadPage only after the base
 * initializeAppearance, because loadPage does nothing without the view.
 */
#include "QZWebPageController.h"

#include "Clock.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcWebPage, "ouxun.webpage", QtInfoMsg)

QZWebPageController::QZWebPageController(bool networkActivity) : loading_(networkActivity) {}

void QZWebPageController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setBackgroundColor(Qt::white);
    webView_ = new WebView(this);
    webView_->setObjectName(QStringLiteral("webView"));
    webView_->setDelegate(this);
    webView_->setGeometry(rect());
    webView_->show();
}

void QZWebPageController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    if (webView_)
        webView_->setGeometry(rect());
}

void QZWebPageController::viewWillDisappear(bool animated)
{
    QZBaseBackViewController::viewWillDisappear(animated);
    loading_.hide();
}

void QZWebPageController::loadPage(const QUrl &url, double timeout)
{
    if (!webView_)
        return;
    // The query is removed from the logged address, so request parameters stay out of the log.
    qCInfo(lcWebPage).noquote() << metaObject()->className() << "loading" << url.toString(QUrl::RemoveQuery);
    webView_->loadURL(url);
    if (timeout <= 0)
        return;
    // The timer holds a guarded pointer, so a view deleted before the timeout is skipped, and a
    // load that has already finished is left alone.
    QPointer<WebView> view(webView_);
    after(timeout, this, [view] {
        if (view && view->isLoading())
            view->stopLoading();
    });
}

void QZWebPageController::webViewDidStartLoad(WebView *) { loading_.show(); }

void QZWebPageController::webViewDidFinishLoad(WebView *) { loading_.hide(); }

void QZWebPageController::webViewDidFailLoad(WebView *, const WebLoadError &error)
{
    if (!error.cancelled)
        qCInfo(lcWebPage).noquote() << metaObject()->className() << "load failed:" << error.description;
    loading_.hide();
}
