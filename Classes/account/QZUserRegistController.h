#pragma once

#include "QZBaseBackViewController.h"

// Registration of a new driver.
class QZUserRegistController : public QZBaseBackViewController {
    Q_OBJECT
public:
    QZUserRegistController();

protected:
    void initializeAppearance() override;
};
