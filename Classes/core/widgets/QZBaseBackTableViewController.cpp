/*
 * Adds a back item in the bar's left slot after the base table appearance step. Its press pops
 * this screen, animated, unless the screen is already leaving or is in no navigation stack.
 */
#include "QZBaseBackTableViewController.h"

#include "LookValues.h"
#include "NavigationController.h"
#include "NavigationItem.h"
#include "Public.h"

QZBaseBackTableViewController::QZBaseBackTableViewController(TableView::Style style)
    : QZBaseTableViewController(style)
{
}

void QZBaseBackTableViewController::initializeAppearance()
{
    QZBaseTableViewController::initializeAppearance();
    // The same image serves the normal and highlighted states.
    navigationItem()->setLeftBarButtonItem(Public::getLeftBarButtonItemWithnormalImage(
        Look::backImageName(), Look::backImageName(), &QZBaseBackTableViewController::clickBackBtn, this));
}

void QZBaseBackTableViewController::clickBackBtn()
{
    // A screen already on its way out would pop the one below it instead.
    if (hasLeft())
        return;
    if (NavigationController *nav = navigationController())
        nav->popViewController(true);
}
