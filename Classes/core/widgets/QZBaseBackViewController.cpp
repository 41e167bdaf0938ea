/*
 * Gives a screen a back item and a left-edge swipe that both call the virtual clickBackBtn, so one
 * override changes both. The pop is skipped when the screen is already leaving or has no stack.
 */
#include "QZBaseBackViewController.h"

#include "LookValues.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "Public.h"
#include "ScreenEdgeSwipe.h"

QZBaseBackViewController::QZBaseBackViewController() = default;

void QZBaseBackViewController::initializeAppearance()
{
    QZBaseViewController::initializeAppearance();
    navigationItem()->setLeftBarButtonItem(Public::getLeftBarButtonItemWithnormalImage(
        Look::backImageName(), Look::backImageName(), &QZBaseBackViewController::clickBackBtn, this));
    // The check keeps a repeated appearance step from adding a second swipe.
    if (!edgeSwipe_)
        edgeSwipe_ = new ScreenEdgeSwipe(this, [this] { clickBackBtn(); });
}

void QZBaseBackViewController::clickBackBtn()
{
    // A screen already on its way out would pop the one below it instead.
    if (hasLeft())
        return;
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
