// An hour of the demo's work, compressed: a new order every cycle (the demo sends one every 30 s,
// so 120 cycles are an hour), read aloud and shown in the pop-up, and the advertisement page
// opened, loaded and closed. Prints the app's resident memory after the warm-up and at the end,
// and the growth per cycle, against the same figures of a loop that does no work (the baseline).
// Run by hand: bench_soak [cycles]   (headless)
#include "AppDelegate.h"
#include "E2eOperator.h"
#include "MessageUdpSocket.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZAdvertisementDetailController.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "RequestClass.h"
#include "SpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"
#include "UserModelInRun.h"
#include "ViewController.h"
#include "WebView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <cstdio>
#include <functional>

using namespace OuxunOperator;

namespace {
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 20000)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

void settle(int ms)
{
    spinUntil([] { return false; }, ms);
    // What the app's screens let go of with deleteLater goes now, as it would in the app's own
    // event loop (a loop driven by processEvents never runs those deletions).
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() / 1024.0;
    return -1;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    WebView::prepareProcess();
    QApplication qapp(argc, argv);
    const int cycles = argc > 1 ? std::max(10, atoi(argv[1])) : 120;

    TestHome home;
    QString error;
    auto op = E2e::startOperator({}, &error);
    if (!op) {
        std::fprintf(stderr, "operator: %s\n", qPrintable(error));
        return 1;
    }
    RecordingAudioPlayer::uninstall();
    SpeechSynthesizer::setEngine(std::make_shared<EspeakSpeechEngine>());
    E2e::resetRunState();

    DriverSeed seed;
    seed.mobile = QStringLiteral("13800000000");
    seed.password = QStringLiteral("123456");
    seed.token = QStringLiteral("soak-token");
    seed.cityId = 131;
    const qint64 driverId = op->seedDriver(seed);
    const QString deviceId = QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF");
    const QString sign = Public::getSign({seed.mobile, seed.token, deviceId});
    bool loggedIn = false;
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Tc/tokenLogin")),
        {{"mobile", seed.mobile}, {"token", seed.token}, {"device_id", deviceId}, {"apns_token", ""},
         {"timestamp", Public::getTimestamp()}, {"sign", sign}},
        [&](const QByteArray &body, const HttpResponse &) {
            Public::handingPersonalInformationSource(QJsonDocument::fromJson(body).toVariant().toMap());
            loggedIn = true;
        },
        {}, false);
    if (!spinUntil([&] { return loggedIn; }))
        return 1;

    PhoneWindow window;
    auto *root = new ViewController;
    window.setRootViewController(root);
    auto app = E2e::showApp(&window);
    if (!app)
        return 1;
    UserModelInRun::SharedModel().setDriverState(1);
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    MessageUdpSocket::defaultUdpSocket().connectedToHost(QStringLiteral("127.0.0.1"), 8081, true);
    if (!spinUntil([&] { return op->driver(driverId) && op->driver(driverId)->online; }))
        return 1;
    const QString adPage = QStringLiteral("http://%1/taxi/ad/1.html").arg(op->apiHost());

    // The baseline: the same process idling through the same number of turns.
    const double idleStart = residentMb();
    for (int i = 0; i < cycles; ++i)
        settle(20);
    const double idleEnd = residentMb();

    double warm = 0;
    const int warmUp = 5;
    for (int i = 0; i < cycles + warmUp; ++i) {
        // The operator runs in this process and keeps every request with its body for the tests;
        // emptied each cycle so that the figures are the app's own.
        op->clearRequests();
        const int before = op->requests(QStringLiteral("Order/getOrderByIdAndState")).size();
        OrderSpec spec;
        spec.type = OrderSpec::Immediate;
        spec.nearDriverId = driverId;
        if (op->makeOrder(spec, &error) <= 0) {
            std::fprintf(stderr, "order: %s\n", qPrintable(error));
            return 1;
        }
        if (!spinUntil([&] { return op->requests(QStringLiteral("Order/getOrderByIdAndState")).size() > before; }))
            return 1;
        settle(200); // the pop-up shows and its sentence is spoken
        root->dismissViewController(false);

        auto *page = new QZAdvertisementDetailController;
        page->setWebviewURL(adPage);
        page->setWebviewTitle(QStringLiteral("广告"));
        root->presentViewController(page, false);
        bool ended = false;
        QObject::connect(page->theWebView(), &WebView::didFinishLoad, [&ended] { ended = true; });
        QObject::connect(page->theWebView(), &WebView::didFailLoad, [&ended] { ended = true; });
        spinUntil([&] { return ended; });
        root->dismissViewController(false);
        settle(50);
        if (i == warmUp - 1)
            warm = residentMb();
    }
    settle(500);
    const double end = residentMb();
    std::printf("idle baseline: %.1f MB -> %.1f MB over %d turns (%+.3f MB a turn)\n", idleStart, idleEnd, cycles,
                (idleEnd - idleStart) / cycles);
    std::printf("demo work: %.1f MB after the warm-up -> %.1f MB after %d cycles (%+.3f MB a cycle)\n", warm, end,
                cycles, (end - warm) / cycles);

    MessageUdpSocket::resetDefaultUdpSocket();
    app.reset();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    return 0;
}
