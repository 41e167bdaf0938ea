#include "AccountScreenTest.h"

#include "Public.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "StatusOverlay.h"
#include "UiTest.h"

#include <QtTest>

void AccountScreenTest::setUpScreenTest()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    server_ = std::make_unique<LoopbackHttpServer>();
    qputenv("OUXUN_API_HOST", server_->hostAndPort().toUtf8());
    Public::setKeptDeviceUUID(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    StatusOverlay::shared().dismiss();
}

void AccountScreenTest::tearDownScreenTest()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    StatusOverlay::shared().dismiss();
    server_.reset();
    clock_.reset();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    home_.reset();
}

QString AccountScreenTest::message()
{
    clock().advance(0.6);
    return StatusOverlay::shared().text();
}

void AccountScreenTest::waitForReplies(int requests)
{
    QTRY_COMPARE(server_->requests.size(), requests);
    QTRY_COMPARE(RequestClass::pendingRequests(), 0);
    // The client hands the reply to its block on a later turn of the event loop.
    QCoreApplication::processEvents();
}
