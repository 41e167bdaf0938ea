#pragma once

#include "NavigationController.h"

// Every navigation stack of the app. When its view loads it gives every bar and bar item of the
// app the app's look: an opaque bar filled with grey 231, the title in grey 51 at 20 points, the
// button titles in grey 51 at 15 points.
class QZBaseNavigationController : public NavigationController {
    Q_OBJECT
public:
    explicit QZBaseNavigationController(ViewController *rootViewController = nullptr);

    // The bar look above, process-wide.
    static void applyBarAppearance();

protected:
    void viewDidLoad() override;
};
