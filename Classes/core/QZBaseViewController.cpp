/*
 * Base screen: after its view loads it sets up its data source, then its appearance, which by
 * default paints the shared screen background.
 */
#include "QZBaseViewController.h"

#include "LookValues.h"

QZBaseViewController::QZBaseViewController() : KAKeyboardAdditions(this) {}

void QZBaseViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    initializeDataSource();
    initializeAppearance();
}

void QZBaseViewController::initializeAppearance() { setBackgroundColor(Look::screenBackground()); }
