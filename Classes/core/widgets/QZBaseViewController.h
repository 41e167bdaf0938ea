#pragma once

#include "KeyboardAdditions.h"
#include "ViewController.h"

class QLabel;

// The base of nearly every screen. When its view loads it runs, once and in this order, the data
// step and then the appearance step; screens override both. The appearance step sets the screen
// background; an override calls it first unless its screen says otherwise.
class QZBaseViewController : public ViewController, public KAKeyboardAdditions {
    Q_OBJECT
public:
    QZBaseViewController();

protected:
    void viewDidLoad() override;
    // Data containers, stores, first requests.
    virtual void initializeDataSource() {}
    // The look: the screen background, grey 238.
    virtual void initializeAppearance();
    // The photo background of the main screens, over the whole phone screen below the screen's own views.
    QLabel *addMainBackgroundImageView();
    // For the screens that take typing: the keyboard hooks are told from when the screen is about
    // to appear until it is about to disappear.
    void setObservesKeyboardWhileShown(bool observes) { observesKeyboard_ = observes; }
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    bool observesKeyboard_ = false;
};
