#include "WebEngineBackend.h"

#include "WebPage.h"

#include <QPointer>
#include <QWebEngineHistory>
#include <QWebEngineSettings>

namespace {
constexpr int kAborted = -3;    // the engine's code for an aborted navigation
constexpr int kCancelled = -999; // the phone's code for a cancelled load

WebNavigationType navigationType(QWebEnginePage::NavigationType type)
{
    return static_cast<WebNavigationType>(static_cast<int>(type));
}
} // namespace

static_assert(int(QWebEnginePage::NavigationTypeLinkClicked) == int(WebNavigationType::LinkClicked));
static_assert(int(QWebEnginePage::NavigationTypeRedirect) == int(WebNavigationType::Redirect));

WebEngineView *WebEnginePlugin::createView(QWidget *parent, WebEngineHost *host)
{
    return new WebEngineBackend(parent, host);
}

WebEngineBackend::WebEngineBackend(QWidget *parent, WebEngineHost *host)
    : QWebEngineView(parent), page_(new WebPage(this)), host_(host)
{
    setPage(page_);
    page_->setNavigationHook([this](const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) {
        return host_->engineShouldStartLoad(url, navigationType(type), isMainFrame);
    });
    connect(page_, &WebPage::navigationRefused, this,
            [this](const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame) {
                host_->engineNavigationRefused(url, navigationType(type), isMainFrame);
            });
    connect(page_, &QWebEnginePage::loadingChanged, this, &WebEngineBackend::loadingChanged);
}

void WebEngineBackend::setMediaPlaybackRequiresUserAction(bool required)
{
    page_->settings()->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, required);
}

void WebEngineBackend::runJavaScript(const QString &script) { page_->runJavaScript(script); }

bool WebEngineBackend::canGoBack() const { return page_->history()->canGoBack(); }

void WebEngineBackend::loadingChanged(const QWebEngineLoadingInfo &info)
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
        host_->engineDidStartLoad();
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
    if (info.status() == QWebEngineLoadingInfo::LoadSucceededStatus || refused) {
        host_->engineDidFinishLoad();
        return;
    }
    WebLoadError error;
    error.cancelled = info.status() == QWebEngineLoadingInfo::LoadStoppedStatus || info.errorCode() == kAborted;
    error.code = error.cancelled ? kCancelled : info.errorCode();
    error.description = info.errorString();
    host_->engineDidFailLoad(error);
}
