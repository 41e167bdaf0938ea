/*
 * On view load, paints the controller's own background in the screen colour and writes the app's
 * look into the shared bar appearance. applyBarAppearance reads the current shared appearance,
 * changes some fields and stores it back, so the fields it leaves alone keep their values.
 */
#include "QZBaseNavigationController.h"

#include "LookValues.h"
#include "NavigationBar.h"
#include "QWImageTool.h"

QZBaseNavigationController::QZBaseNavigationController(ViewController *rootViewController)
    : NavigationController(rootViewController)
{
}

void QZBaseNavigationController::viewDidLoad()
{
    NavigationController::viewDidLoad();
    // What shows below a screen lifted out of the keyboard's way is the screens' own grey.
    setBackgroundColor(Look::screenBackground());
    applyBarAppearance();
}

void QZBaseNavigationController::applyBarAppearance()
{
    NavigationBar::Appearance a = NavigationBar::appearance();
    // A 1-point-wide image, as tall as the bar, in the bar colour, serves as the bar's background.
    a.backgroundImage = QWImageTool::imageWithColor(Look::navigationBarBackground(), QSizeF(1, Look::navigationBarHeight));
    a.barColor = Look::navigationBarBackground();
    a.translucent = false;
    a.titleColor = Look::navigationBarTitleColor();
    a.titleFont = Look::navigationBarTitleFont();
    a.buttonTitleColor = Look::navigationBarButtonTitleColor();
    // Pressed button titles keep the normal colour, so a press shows no colour change.
    a.buttonTitleHighlightedColor = Look::navigationBarButtonTitleColor();
    a.buttonFont = Look::navigationBarButtonFont();
    NavigationBar::setAppearance(a);
}
