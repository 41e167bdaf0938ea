/*
 * Base screen that runs the data step and then the appearance step on view load. When the keyboard
 * flag is set, it subscribes on each appearance and unsubscribes on each disappearance, so the
 * hooks fire only while the screen shows. addMainBackgroundImageView places a scaled photo the
 * size of the phone screen beneath the screen's other children.
 */
#include "QZBaseViewController.h"

#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"

#include <QLabel>

QZBaseViewController::QZBaseViewController() : KAKeyboardAdditions(this) {}

void QZBaseViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    initializeDataSource();
    initializeAppearance();
}

void QZBaseViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    // Starting first drops any earlier subscription, so repeated appearances keep one.
    if (observesKeyboard_)
        ka_startObservingKeyboardNotifications();
}

void QZBaseViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    if (observesKeyboard_)
        ka_stopObservingKeyboardNotifications();
}

void QZBaseViewController::initializeAppearance() { setBackgroundColor(Look::screenBackground()); }

QLabel *QZBaseViewController::addMainBackgroundImageView()
{
    auto *background = new Label(this);
    background->setObjectName(QStringLiteral("mainBackgroundImageView"));
    background->setScaledContents(true);
    background->setPixmap(imageNamed(QStringLiteral("main_background")));
    background->setGeometry(QRect(QPoint(0, 0), PhoneScreen::main().size()));
    // lower() places it under the children added before it; children added later lie above it
    // anyway.
    background->lower();
    return background;
}
