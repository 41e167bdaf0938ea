/*
 * A titled screen whose back press runs a one-time leave handler. It then dismisses its presented
 * stack when it is that stack's first screen, and otherwise pops.
 */
#include "QZPlainScreenController.h"

#include "NavigationController.h"

QZPlainScreenController::QZPlainScreenController(const QString &title)
{
    setObjectName(QStringLiteral("plainScreen"));
    setTitle(title);
}

void QZPlainScreenController::clickBackBtn()
{
    // std::exchange empties the handler before running it, so a second back press does not call it
    // again.
    if (auto handler = std::exchange(leaveHandler_, {}))
        handler();
    NavigationController *nav = navigationController();
    const bool firstOfPresentedStack =
        nav && nav->viewControllers().value(0) == this && nav->presentingViewController() != nullptr;
    if (firstOfPresentedStack)
        dismissViewController(true);
    else
        QZBaseBackViewController::clickBackBtn();
}
