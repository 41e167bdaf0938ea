/*
 * Sets up the benchmarks' phone and server halves: a thread that runs closures for the server, the
 * operator started and seeded on it, and the app logged in by token, shown and put on duty.
 * startOnDutyDriver does every operator call through server.run, then hands bringAppOnDuty a
 * predicate that asks the operator, on its own thread, whether the seeded driver is online. endApp
 * undoes bringAppOnDuty's work: channel first, then app, then the stored account. OnDuty's
 * destructor ends the app before the operator goes.
 */
#include "BenchDriver.h"

#include "AppDelegate.h"
#include "E2eOperator.h"
#include "MessageUdpSocket.h"
#include "OperatorClock.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "RequestClass.h"
#include "SpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "UserModelInRun.h"
#include "ViewController.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QTimer>
#include <cstdio>

using namespace OuxunOperator;

namespace Bench {

bool spinUntil(const std::function<bool()> &done, int timeoutMs)
{
    // The event loop sleeps until something happens, as the app's own does: a loop that polls
    // without sleeping takes a core from the threads the road hands work to.
    QElapsedTimer clock;
    clock.start();
    // The 5 ms timer wakes WaitForMoreEvents even when nothing else arrives, so done() and the
    // deadline are checked at least that often; without it the wait could outlast timeoutMs.
    QTimer wake;
    wake.start(5);
    while (!done()) {
        // With the default 20000 ms, a predicate that never holds returns false about 20 s after
        // the start.
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    return true;
}

ServerThread::ServerThread()
{
    thread_.setObjectName(QStringLiteral("bench server"));
    // Moved before the thread starts, so every closure queued on context_ runs on this thread.
    context_.moveToThread(&thread_);
    thread_.start();
}

ServerThread::~ServerThread()
{
    // Ends the thread's event loop and waits for it, so no closure runs on context_ after this
    // object is gone.
    thread_.quit();
    thread_.wait();
}

double monotonicMs() { return OuxunOperator::OperatorClock::monotonicUs() / 1000.0; }

OnDuty::~OnDuty()
{
    // The app and its channel end first, so nothing still reports to the operator while it is torn
    // down.
    endApp(app);
    server.run([this] { op.reset(); }); // its sockets and database belong to that thread
}

DriverSeed benchDriver()
{
    DriverSeed seed;
    seed.mobile = QStringLiteral("13800000000");
    seed.password = QStringLiteral("123456");
    seed.token = QStringLiteral("bench-token");
    seed.cityId = 131;
    return seed;
}

std::unique_ptr<OnDuty> startOnDutyDriver(PhoneWindow &window)
{
    auto duty = std::make_unique<OnDuty>();
    QString error;
    // error is captured by reference; run blocks until the closure returns, so the reference is
    // still valid.
    duty->server.run([&] { duty->op = E2e::startOperator({}, &error); });
    if (!duty->op) {
        std::fprintf(stderr, "operator: %s\n", qPrintable(error));
        return nullptr;
    }
    duty->driverId = duty->server.run([&] { return duty->op->seedDriver(benchDriver()); });
    const qint64 id = duty->driverId;
    OperatorServer *op = duty->op.get();
    // Captures duty by reference; it is called only while bringAppOnDuty runs, inside this
    // function.
    const auto online = [&duty, op, id] {
        return duty->server.run([op, id] { return op->driver(id) && op->driver(id)->online; });
    };
    duty->app = bringAppOnDuty(window, online);
    if (!duty->app)
        return nullptr;
    return duty;
}

std::unique_ptr<AppDelegate> bringAppOnDuty(PhoneWindow &window, const std::function<bool()> &online)
{
    // The product's voice output, not the recorders the tests use.
    RecordingAudioPlayer::uninstall();
    SpeechSynthesizer::setEngine(std::make_shared<EspeakSpeechEngine>());
    E2e::resetRunState();
    // A channel made for an earlier operator would still report there.
    MessageUdpSocket::resetDefaultUdpSocket();

    const DriverSeed seed = benchDriver();
    const QString deviceId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    // Signed over the same mobile, token and device id that the request sends.
    const QString sign = Public::getSign({seed.mobile, seed.token, deviceId});
    bool loggedIn = false;
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Tc/tokenLogin")),
        {{"mobile", seed.mobile}, {"token", seed.token}, {"device_id", deviceId}, {"apns_token", ""},
         {"timestamp", Public::getTimestamp()}, {"sign", sign}},
        [&](const QByteArray &body, const HttpResponse &) {
            // The login succeeds only when this callback runs; if it never does, spinUntil gives
            // up after 20000 ms.
            Public::handingPersonalInformationSource(QJsonDocument::fromJson(body).toVariant().toMap());
            loggedIn = true;
        },
        {}, false);
    if (!spinUntil([&] { return loggedIn; })) {
        std::fprintf(stderr, "token login failed\n");
        return nullptr;
    }

    // A root screen already set by the caller is kept; a plain ViewController is used only when
    // there is none.
    if (!window.rootViewController())
        window.setRootViewController(new ViewController);
    auto app = E2e::showApp(&window);
    if (!app) {
        std::fprintf(stderr, "the window did not come up\n");
        return nullptr;
    }
    UserModelInRun::SharedModel().setDriverState(1);
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    MessageUdpSocket::defaultUdpSocket().connectedToHost(QStringLiteral("127.0.0.1"), 8081, true);
    // Any failure from here on tears down what was started through endApp before returning null.
    if (!spinUntil(online)) {
        std::fprintf(stderr, "the driver never reported\n");
        endApp(app);
        return nullptr;
    }
    return app;
}

void endApp(std::unique_ptr<AppDelegate> &app)
{
    // The channel is reset before the app is destroyed, and the stored account is removed last.
    MessageUdpSocket::resetDefaultUdpSocket();
    app.reset();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
}

} // namespace Bench
