#pragma once

#include "WebEngineInterface.h"

#include <QWebEngineLoadingInfo>
#include <QWebEngineView>

class WebPage;

// A page of Qt WebEngine behind the app's web view: it turns the engine's loads into the ones the
// phone reports (refused navigations never show as loads; every load that starts ends once).
class WebEngineBackend : public QWebEngineView, public WebEngineView {
    Q_OBJECT
public:
    WebEngineBackend(QWidget *parent, WebEngineHost *host);

    QWidget *widget() override { return this; }
    void load(const QUrl &url) override { QWebEngineView::load(url); }
    void stop() override { QWebEngineView::stop(); }
    QUrl url() const override { return QWebEngineView::url(); }
    QString title() const override { return QWebEngineView::title(); }
    bool isLoading() const override { return loading_; }
    void setMediaPlaybackRequiresUserAction(bool required) override;
    void runJavaScript(const QString &script) override;
    bool canGoBack() const override;
    void goBack() override { back(); }

    WebPage *webPage() const { return page_; }

private:
    void loadingChanged(const QWebEngineLoadingInfo &info);

    WebPage *page_;
    WebEngineHost *host_;
    bool loading_ = false;
    bool hiding_ = false; // the current start belongs to a refused navigation
};

// The plugin's entry: makes engine views for the app's web views.
class WebEnginePlugin : public QObject, public WebEngineFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID OuxunWebEngineFactory_iid)
    Q_INTERFACES(WebEngineFactory)
public:
    WebEngineView *createView(QWidget *parent, WebEngineHost *host) override;
};
