#pragma once

#include "QZBaseBackViewController.h"

#include <functional>

// A screen with its title and the back item only, in the place of a screen of the app that is not
// there yet. As the first screen of a presented stack its back dismisses the stack; pushed, it pops.
// The leave handler runs once, when the driver leaves it.
class QZPlainScreenController : public QZBaseBackViewController {
    Q_OBJECT
public:
    explicit QZPlainScreenController(const QString &title);

    void setLeaveHandler(std::function<void()> handler) { leaveHandler_ = std::move(handler); }

public slots:
    void clickBackBtn() override;

private:
    std::function<void()> leaveHandler_;
};
