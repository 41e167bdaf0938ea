#pragma once

#include <QList>
#include <QUrl>
#include <QWebEnginePage>
#include <functional>

// The page of a web view, with the phone's navigation hook: every navigation the page is about to
// start, in the main frame or an embedded one, is shown to the hook with its address, its kind and
// the main-frame flag, and the hook may refuse it. Links that open a new window (target=_blank,
// window.open) come to the hook as main-frame link clicks and, when allowed, load in this page.
// Addresses whose scheme is not a web scheme reach the hook too (whether or not the user tapped),
// and are never loaded nor handed to the desktop.
class WebPage : public QWebEnginePage {
    Q_OBJECT
public:
    using NavigationHook = std::function<bool(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame)>;

    explicit WebPage(QObject *parent = nullptr);

    void setNavigationHook(NavigationHook hook) { hook_ = std::move(hook); }

    // http, https, file, qrc, data, about and blob: what the page itself may load.
    static bool isWebScheme(const QString &scheme);

    // Whether this main-frame address was refused and its load has not ended yet (the web view
    // keeps such loads to itself).
    bool wasRefused(const QUrl &url) const { return refused_.contains(url); }
    void forgetRefused(const QUrl &url) { refused_.removeAll(url); }

signals:
    void navigationRefused(const QUrl &url, QWebEnginePage::NavigationType type, bool isMainFrame);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;

private:
    bool decide(const QUrl &url, NavigationType type, bool isMainFrame, bool loadsHere);
    void openInThisPage(const QUrl &url);

    NavigationHook hook_;
    QUrl approved_;       // a new-window address the hook allowed, now loading here
    QList<QUrl> refused_; // refused main-frame addresses whose load has not ended
};
