#pragma once

#include "QZBaseViewController.h"

class QLabel;

// The app's main screen once a driver is logged in. For now a plain screen with its title; the
// pager of the three pages and the dock come in their place.
class QZRootController : public QZBaseViewController {
    Q_OBJECT
public:
    QZRootController();

protected:
    void initializeAppearance() override;

private:
    QLabel *titleLabel_ = nullptr;
};
