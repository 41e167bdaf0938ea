#pragma once

#include "Clock.h"
#include "LoopbackHttpServer.h"
#include "PhoneWindow.h"
#include "QZUserInformationModel.h"
#include "TestHome.h"
#include "ViewController.h"

#include <QObject>
#include <memory>

// The screen a form is pushed over, as the menu is in the app.
class MenuStandIn : public ViewController {};

// What the account screens' tests run in: their own home, a manual clock, the loopback server the
// app's API host points at, the device id the requests carry, nobody stored and no message up.
class AccountScreenTest : public QObject {
protected:
    void setUpScreenTest();
    // The window first, then every request is let end before the server, clock and home go.
    void tearDownScreenTest();

    ManualClock &clock() { return **clock_; }
    // Moves the clock on by `seconds` in frames of the animations (60 a second), with the event loop
    // turning in between as on the phone.
    void settle(double seconds);
    // What the status overlay shows once the half-second delay of the messages has passed.
    QString message();
    // Waits for `requests` requests and for the client to hand their replies to its blocks.
    void waitForReplies(int requests);
    // Login and registration end alike: with the success message shown `sinceShown` seconds ago,
    // the root screen replaces the login screen 0.25 s after it appeared, and the message stays
    // over it, on top and with its text, while the root's token login (with its own loading) is
    // answered, until its time is up. The screenshot shows it over the root.
    void verifySuccessMessageOutlastsTheLoginScreen(const QString &text, const QString &screenshot,
                                                    double sinceShown = 0);
    // The last request went to the operation with exactly these fields besides "timestamp" and
    // "sign", signed over `signedValues` in their order.
    void verifyLastRequest(const QString &operation, const QMap<QString, QString> &fields,
                           const QStringList &signedValues);

    // A logged-in driver (id 27, 京B12345 of company BJ0001 in city 131) and storing it.
    static QZUserInformationModel sampleDriver();
    static void storeDriver(const QZUserInformationModel &driver);

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<LoopbackHttpServer> server_;
    std::unique_ptr<PhoneWindow> window_;
};
