#include "WebView.h"

#include "WebPage.h"

#include <QCoreApplication>
#include <QPointer>
#include <QWebEngineSettings>
#include <unistd.h>

namespace {
constexpr int kAborted = -3;    // the engine's code for an aborted navigation
constexpr int kCancelled = -999; // the phone's code for a cancelled load
} // namespace

void WebView::prepareProcess()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (::geteuid() != 0)
        return;
    if (qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.split(' ').contains("--disable-gpu"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags.trimmed() + " --disable-gpu").trimmed());
}

WebView::WebView(QWidget *parent) : QWebEngineView(parent), page_(new WebPage(this))
{
    setPage(page_);
    setMediaPlaybackRequiresUserAction(false);
    page_->setNavigationHook([this](const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return !delegate_ || delegate_->webViewShouldStartLoad(this, url, type, isMainFrame);
    });
    connect(page_, &QWebEnginePage::loadingChanged, this, &WebView::loadingChanged);
}

void WebView::setMediaPlaybackRequiresUserAction(bool required)
{
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, required);
}

void WebView::loadingChanged(const QWebEngineLoadingInfo &info)
{
    const QUrl url = info.url();
    // A refused navigation, or one to an address that is no web address (these start before the
    // page is asked), still starts and stops a load in the engine.
    const bool refused = page_->wasRefused(url) || !WebPage::isWebScheme(url.scheme());

    if (info.status() == QWebEngineLoadingInfo::LoadStartedStatus) {
        if (refused) {
            hiding_ = true;
            return;
        }
        hiding_ = false;
        loading_ = true;
        QPointer<WebView> self(this);
        if (delegate_)
            delegate_->webViewDidStartLoad(this);
        if (self)
            emit didStartLoad();
        return;
    }

    page_->forgetRefused(url);
    if (hiding_) {
        hiding_ = false;
        return;
    }
    if (!loading_)
        return;
    loading_ = false;
    // A refused navigation that came while the page was still loading ends the page's own load.
    QPointer<WebView> self(this);
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || refused) {
        if (delegate_)
            delegate_->webViewDidFinishLoad(this);
        if (self)
            emit didFinishLoad();
        return;
    }
    WebLoadError error;
    error.cancelled = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus || info.errorCode() == kAborted;
    error.code = error.cancelled ? kCancelled : info.errorCode();
    error.description = info.errorString();
    if (delegate_)
        delegate_->webViewDidFailLoad(this, error);
    if (self)
        emit didFailLoad(error);
}
