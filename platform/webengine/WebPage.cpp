#include "WebPage.h"

#include <QDebug>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace {
constexpr int kRememberedRefusals = 8;
}

WebPage::WebPage(QObject *parent) : QWebEnginePage(parent)
{
    // Unknown schemes are offered to acceptNavigationRequest only when this allows all of them;
    // acceptNavigationRequest then keeps every one from the desktop.
    settings()->setUnknownUrlSchemePolicy(QWebEngineSettings::AllowAllUnknownUrlSchemes);
    // A failed load leaves the page as it was, with no error page of the engine's own.
    settings()->setAttribute(QWebEngineSettings::ErrorPageEnabled, false);
    connect(this, &QWebEnginePage::newWindowRequested, this, [this](QWebEngineNewWindowRequest &request) {
        const QUrl url = request.requestedUrl();
        if (decide(url, NavigationTypeLinkClicked, true, false))
            openInThisPage(url);
    });
}

bool WebPage::isWebScheme(const QString &scheme)
{
    static const QStringList schemes{QStringLiteral("http"), QStringLiteral("https"), QStringLiteral("file"), QStringLiteral("qrc"),
                                     QStringLiteral("data"), QStringLiteral("about"), QStringLiteral("blob")};
    return schemes.contains(scheme.toLower());
}

bool WebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && !approved_.isEmpty() && url == approved_) {
        approved_.clear();
        return true; // the hook has seen it as the link that asked for a new window
    }
    return decide(url, type, isMainFrame, true);
}

// `loadsHere`: the navigation would load in this page, so a refusal still shows as a load that
// starts and stops, which the web view keeps to itself.
bool WebPage::decide(const QUrl &url, NavigationType type, bool isMainFrame, bool loadsHere)
{
    bool accepted = !hook_ || hook_(url, type, isMainFrame);
    if (accepted && !isWebScheme(url.scheme())) {
        qInfo().noquote() << "Web view: not loading" << url.toString(QUrl::RemoveQuery) << "(not a web address)";
        accepted = false;
    }
    if (isMainFrame && loadsHere)
        refused_.removeAll(url);
    if (!accepted) {
        if (isMainFrame && loadsHere) {
            refused_.append(url);
            if (refused_.size() > kRememberedRefusals)
                refused_.removeFirst();
        }
        emit navigationRefused(url, type, isMainFrame);
    }
    return accepted;
}

void WebPage::openInThisPage(const QUrl &url)
{
    approved_ = url;
    load(url);
}
