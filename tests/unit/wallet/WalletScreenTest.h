#pragma once

#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "PhoneWindow.h"
#include "TestHome.h"

#include <QObject>
#include <QString>
#include <memory>

// What the wallet screens' tests run in: their own home, a manual clock, a loopback server that
// holds every request until the test answers it, a driver with a licence stored, and the window
// shown.
class WalletScreenTest : public QObject {
protected:
    static inline const QString kLicence = QStringLiteral("110101198001010011");

    // False if the window could not be shown.
    bool setUpWalletTest();
    // Every held request answered with the server's reply and let end, then the window, the
    // stored driver, the server, the clock and the home go.
    void tearDownWalletTest();

    ManualClock &clock() { return **clock_; }

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::unique_ptr<PhoneWindow> window_;
};
