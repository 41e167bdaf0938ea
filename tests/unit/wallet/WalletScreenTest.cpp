/*
 * Gives each wallet screen test a fresh home, a manual clock, a loopback server that holds
 * requests, and a stored driver before showing the window, then releases them in reverse order,
 * answering every held request first so none is still out when its window or server goes.
 */
#include "WalletScreenTest.h"

#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QtTest>

bool WalletScreenTest::setUpWalletTest()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>(1765700000.0);
    server_ = std::make_unique<LoopbackHttpServer>();
    // Held until the test answers them.
    server_->answers = false;
    // Sends the app's API calls to the loopback server.
    qputenv("OUXUN_API_HOST", server_->hostAndPort().toUtf8());
    QZUserInformationModel driver;
    // Blanks every field so only the user id and licence are set.
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString(""));
    driver.user_id = QStringLiteral("57");
    driver.driving_licence = kLicence;
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    UserModelInRun::SharedModel().reset();
    StatusOverlay::shared().dismiss();
    window_ = std::make_unique<PhoneWindow>();
    return UiTest::showWindow(window_.get());
}

void WalletScreenTest::tearDownWalletTest()
{
    server_->answers = true;
    server_->answerHeld();
    // Waits until every request has finished before the window is destroyed.
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    window_.reset();
    // Lets the window's deferred deletions run while the stored driver still exists.
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    server_.reset();
    clock_.reset();
    home_.reset();
}
