/*
 * Helpers that wire the app under test to a local operator and drive time in tests. startOperator
 * starts the server, makes it read the manual clock and points the app at it through OUXUN_*
 * environment variables. The other functions empty the run state, store a logged-in driver, and
 * open or close the app. settle and waitFor interleave event-loop turns with manual-clock steps,
 * and hold the clock while RequestClass reports requests in flight so replies land before the
 * app's timeouts fire.
 */
#include "E2eOperator.h"

#include "AppDelegate.h"
#include "Clock.h"
#include "MessageUdpSocket.h"
#include "PhoneWindow.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "RecordingSpeechEngine.h"
#include "RequestClass.h"
#include "SpeechSynthesizer.h"
#include "StatusOverlay.h"
#include "UDPMessageManager.h"
#include "UiTest.h"
#include "UserModelInRun.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QtGlobal>

namespace E2e {

std::unique_ptr<OuxunOperator::OperatorServer> startOperator(const OperatorUse &use, QString *error)
{
    auto op = std::make_unique<OuxunOperator::OperatorServer>(OuxunOperator::Options::forTests());
    if (const ManualClock *clock = use.clock)
        op->setTimeSource([clock] { return qint64(clock->now() * 1000); });
    if (!op->start(error))
        return nullptr;
    // Set only after start succeeds, since the ports are known once the server listens.
    qputenv("OUXUN_API_HOST", op->apiHost().toUtf8());
    qputenv("OUXUN_LOCATION_HOST", "127.0.0.1");
    qputenv("OUXUN_LOCATION_UDP_PORT", QByteArray::number(op->locationUdpPort()));
    qputenv("OUXUN_LOCATION_HTTP_PORT", QByteArray::number(op->locationHttpPort()));
    if (use.pushGateway) {
        qputenv("OUXUN_PUSH_HOST", "127.0.0.1");
        qputenv("OUXUN_PUSH_PORT", QByteArray::number(op->pushPort()));
    }
    RecordingAudioPlayer::install();
    SpeechSynthesizer::setEngine(std::make_shared<RecordingSpeechEngine>());
    return op;
}

void resetRunState()
{
    UserModelInRun::SharedModel().reset();
    UDPMessageManager::sharedInstance().clear();
}

void storeAppDriver(qint64 id, const QString &mobile, const QString &token, const QString &name)
{
    QZUserInformationModel driver;
    // Every field is blanked first, so only the six set below carry values.
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString(""));
    driver.user_id = QString::number(id);
    driver.mobile = mobile;
    driver.login_token = token;
    driver.name = name;
    driver.haspwd = QStringLiteral("1");
    driver.city_id = QStringLiteral("131");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

void settle(ManualClock &clock)
{
    // Two rounds of five 0.2 s steps move the clock 2 s in all; the break skips the wait after the
    // second round.
    for (int round = 0; round < 2; ++round) {
        for (int i = 0; i < 5; ++i) {
            QCoreApplication::processEvents();
            clock.advance(0.2);
        }
        if (round > 0)
            break;
        // Between the rounds the other processes (the web engine) get a moment, and the requests
        // the first round started get their replies before the clock moves on.
        QTest::qWait(50);
        // Waits on wall time for the replies, capped at one minute.
        QDeadlineTimer wall(60000);
        while (RequestClass::pendingRequests() > 0 && !wall.hasExpired())
            QTest::qWait(5);
    }
}

std::unique_ptr<AppDelegate> showApp(PhoneWindow *window)
{
    if (!UiTest::showWindow(window))
        return nullptr;
    auto app = std::make_unique<AppDelegate>();
    app->setWindow(window);
    app->addObserversWhenApplicationDidBecomeActive();
    return app;
}

bool closeApp(std::unique_ptr<AppDelegate> &app, std::unique_ptr<PhoneWindow> &window)
{
    MessageUdpSocket::resetDefaultUdpSocket();
    QDeadlineTimer wall(60000);
    while (RequestClass::pendingRequests() > 0 && !wall.hasExpired())
        QTest::qWait(5);
    // Measured before the teardown, so the result reflects the wait and not the deletions.
    const bool answered = RequestClass::pendingRequests() == 0;
    app.reset();
    window.reset();
    // Comes after the resets, so widgets queued for deletion are gone before the next test.
    UiTest::processDeferredDeletes();
    StatusOverlay::shared().dismiss();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    return answered;
}

bool waitFor(ManualClock &clock, const std::function<bool()> &condition, double seconds)
{
    // The clock moves only while no request is on its way, so a reply is never overtaken by a
    // timeout of the app; the wall deadline only ends a test that hangs.
    QDeadlineTimer wall(60000);
    double advanced = 0;
    while (!condition()) {
        if (wall.hasExpired())
            return false;
        QTest::qWait(5);
        if (RequestClass::pendingRequests() > 0)
            continue;
        // Past the budget there is one last check: with seconds at 10 that is after 200 steps of
        // 0.05 s, not counting time held for requests.
        if (advanced >= seconds)
            return condition();
        clock.advance(0.05);
        advanced += 0.05;
    }
    return true;
}

void settle(ManualClock &clock, double seconds)
{
    // Float steps of 0.05 s; the count is about seconds / 0.05, so some 40 steps for 2 s.
    for (double waited = 0; waited < seconds; waited += 0.05) {
        QCoreApplication::processEvents();
        clock.advance(0.05);
    }
}

} // namespace E2e
