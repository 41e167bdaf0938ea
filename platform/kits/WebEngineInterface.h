#pragma once

#include <QString>
#include <QUrl>
#include <QtPlugin>

class QWidget;

// The web engine is large: linked into the app it would slow every start and cost tens of
// megabytes before the first page is ever opened. It lives in a plugin that the web view loads
// when the first page opens; these are the few words the two sides speak.

// How a navigation came about (the engine's own order of kinds).
enum class WebNavigationType { LinkClicked = 0, Typed, FormSubmitted, BackForward, Reload, Other, Redirect };

// Why a load failed. A load that was stopped, or replaced by another navigation, is cancelled.
struct WebLoadError {
    int code = 0;
    QString description;
    bool cancelled = false;
};

// What an engine view reports to the web view that holds it.
class WebEngineHost {
public:
    virtual ~WebEngineHost() = default;
    virtual bool engineShouldStartLoad(const QUrl &url, WebNavigationType type, bool isMainFrame) = 0;
    virtual void engineNavigationRefused(const QUrl &url, WebNavigationType type, bool isMainFrame) = 0;
    virtual void engineDidStartLoad() = 0;
    virtual void engineDidFinishLoad() = 0;
    virtual void engineDidFailLoad(const WebLoadError &error) = 0;
};

// One page of the engine, shown in a widget of its own.
class WebEngineView {
public:
    virtual ~WebEngineView() = default;
    virtual QWidget *widget() = 0;
    virtual void load(const QUrl &url) = 0;
    virtual void stop() = 0;
    virtual QUrl url() const = 0;
    virtual QString title() const = 0;
    virtual bool isLoading() const = 0;
    virtual void setMediaPlaybackRequiresUserAction(bool required) = 0;
    virtual void runJavaScript(const QString &script) = 0;
    // The page's own history of pages followed.
    virtual bool canGoBack() const = 0;
    virtual void goBack() = 0;
};

class WebEngineFactory {
public:
    virtual ~WebEngineFactory() = default;
    // A view reporting to `host`, a child widget of `parent`, which owns it.
    virtual WebEngineView *createView(QWidget *parent, WebEngineHost *host) = 0;
};

#define OuxunWebEngineFactory_iid "org.ouxun.WebEngineFactory/2"
Q_DECLARE_INTERFACE(WebEngineFactory, OuxunWebEngineFactory_iid)
