#pragma once

#include "QZBaseViewController.h"

class ScreenEdgeSwipe;

// A screen with the back item in the left slot of its bar and a swipe from the left screen edge,
// both leaving it through clickBackBtn.
class QZBaseBackViewController : public QZBaseViewController {
    Q_OBJECT
public:
    QZBaseBackViewController();

public slots:
    // Pops this screen, animated. Screens override it to dismiss a presented flow, tell a delegate
    // first or stop timers.
    virtual void clickBackBtn();

protected:
    void initializeAppearance() override;
    ScreenEdgeSwipe *edgeSwipe() const { return edgeSwipe_; }

private:
    ScreenEdgeSwipe *edgeSwipe_ = nullptr;
};
