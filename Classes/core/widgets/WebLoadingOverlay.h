#pragma once

#include <QString>

// The loading overlay of one web page's loads: "正在加载..." while a load runs, hidden when it ends
// and when the page's screen goes, so that an overlay that blocks every touch never outlives its
// page. It hides only its own overlay, never a message shown since by someone else. Pages that
// say so also turn the status bar's network-activity mark on and off with it.
class WebLoadingOverlay {
public:
    explicit WebLoadingOverlay(bool networkActivity = false) : networkActivity_(networkActivity) {}
    ~WebLoadingOverlay() { hide(); }

    static QString loadingText() { return QStringLiteral("正在加载..."); }

    void show();
    void hide();
    bool isShowing() const { return showing_; }

private:
    bool networkActivity_;
    bool showing_ = false;
};
