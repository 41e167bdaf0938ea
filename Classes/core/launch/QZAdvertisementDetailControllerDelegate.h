#pragma once

class QAbstractButton;
class QZAdvertisementDetailController;

// The owner of an advertisement page, told when the driver goes back from the page to it.
class QZAdvertisementDetailControllerDelegate {
public:
    virtual ~QZAdvertisementDetailControllerDelegate() = default;
    // Before the page closes; `button` is the page's back button (nullptr when the page closed
    // itself by its finish link).
    virtual void advertisementDetailController(QZAdvertisementDetailController *page, QAbstractButton *button)
    {
        (void)page;
        (void)button;
    }
};
