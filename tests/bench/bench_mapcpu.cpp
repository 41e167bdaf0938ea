// The processor time the app takes at rest while the demo car drives: on the hall (the root screen,
// the yardstick), on the order screen of an order taken with its map following the car, and in
// guidance to the pickup; nothing is touched. Each is printed as a share of one core and against the
// hall, measured in the same run, with the map frames painted a second (the car's smoothness).
// The operator runs on a thread of its own in this process; its time is left out.
// Run by hand: bench_mapcpu [seconds per screen]   (headless, from the optimised build)
#include "AppDelegate.h"
#include "BenchDriver.h"
#include "Button.h"
#include "LocationService.h"
#include "MapView.h"
#include "NavigationGuideWindow.h"
#include "NavigationManager.h"
#include "NavigationServices.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZBaseNavigationController.h"
#include "QZGrabOrderDetailController.h"
#include "QZHighlightButton.h"
#include "QZOrderStatusView.h"
#include "QZRootController.h"
#include "QZWarmPromptView.h"
#include "TestHome.h"
#include "UserModelInRun.h"
#include "ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <cstdio>
#include <ctime>
#include <sys/resource.h>

using namespace OuxunOperator;

namespace {
double processCpuSeconds()
{
    rusage use{};
    getrusage(RUSAGE_SELF, &use);
    return use.ru_utime.tv_sec + use.ru_stime.tv_sec + (use.ru_utime.tv_usec + use.ru_stime.tv_usec) / 1e6;
}

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Runs the app's event loop as the app does: asleep until something happens.
void run(double seconds)
{
    QEventLoop loop;
    QTimer::singleShot(int(seconds * 1000), Qt::PreciseTimer, &loop, &QEventLoop::quit);
    loop.exec();
}

// Counts the frames the maps paint.
class PaintCounter : public QObject {
public:
    int frames = 0;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && qobject_cast<MapView *>(watched))
            ++frames;
        return false;
    }
};

struct Figures {
    double percent = 0;     // of one core, the operator's thread left out
    double framesPerSecond = 0;
};

Figures measure(Bench::ServerThread &server, PaintCounter &counter, double seconds)
{
    const double serverBefore = server.run([] { return threadCpuSeconds(); });
    const double before = processCpuSeconds();
    const int framesBefore = counter.frames;
    QElapsedTimer wall;
    wall.start();
    run(seconds);
    const double elapsed = wall.nsecsElapsed() / 1e9;
    const double used = processCpuSeconds() - before;
    const double serverUsed = server.run([] { return threadCpuSeconds(); }) - serverBefore;
    return {100.0 * (used - serverUsed) / elapsed, (counter.frames - framesBefore) / elapsed};
}

QZWarmPromptView *shownPrompt(PhoneWindow &window)
{
    for (QZWarmPromptView *p : window.findChildren<QZWarmPromptView *>())
        if (p->isPopupShown())
            return p;
    return nullptr;
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The demo car, as scripts/run drives it, and the phone's screen at its scale.
    qputenv("OUXUN_NMEA_FILE", ":/nmea/beijing-loop.nmea");
    PhoneScreen::prepareProcess();
    QApplication qapp(argc, argv);
    const double seconds = argc > 1 ? std::max(5.0, atof(argv[1])) : 20.0;

    TestHome home;
    PhoneWindow window;
    window.setRootViewController(new QZRootController);
    auto duty = Bench::startOnDutyDriver(window);
    if (!duty)
        return 1;
    OperatorServer *op = duty->op.get();

    // The device's positions, as the app's own location service takes them all day.
    LocationService device;
    QObject::connect(&device, &LocationService::didUpdateUserLocation, [](const QGeoPositionInfo &fix) {
        if (fix.isValid()) {
            UserModelInRun::SharedModel().setLatitude(fix.coordinate().latitude());
            UserModelInRun::SharedModel().setLongitude(fix.coordinate().longitude());
        }
    });
    device.startUserLocationService();
    duty->app->initMapAndLocation();
    if (!Bench::spinUntil([] { return NavigationServices::shared().isStarted(); })) {
        std::fprintf(stderr, "navigation services did not start\n");
        return 1;
    }

    PaintCounter counter;
    qapp.installEventFilter(&counter);

    run(3);
    const Figures hall = measure(duty->server, counter, seconds);

    // An order near the car, opened as the pop-up's grab does, and taken.
    OrderSpec spec;
    spec.nearDriverId = duty->driverId;
    spec.dispatch = false;
    spec.minDistanceMeters = 900;
    spec.maxDistanceMeters = 1400;
    QString error;
    const qint64 id = duty->server.run([&] { return op->makeOrder(spec, &error); });
    if (id <= 0) {
        std::fprintf(stderr, "order: %s\n", qPrintable(error));
        return 1;
    }
    QPointer<QZGrabOrderDetailController> screen = new QZGrabOrderDetailController();
    screen->order_id = QString::number(id);
    screen->isDialogEnter = true;
    window.rootViewController()->presentViewController(new QZBaseNavigationController(screen), true);
    if (!Bench::spinUntil([&] {
            return screen && screen->bottomOrderStatusView() && screen->bottomOrderStatusView()->handleButton()->isVisible()
                && screen->bottomOrderStatusView()->handleButton()->currentTitle() == QStringLiteral("接单");
        })) {
        std::fprintf(stderr, "the order screen did not come up\n");
        return 1;
    }
    screen->bottomOrderStatusView()->handleButton()->click();
    if (!Bench::spinUntil([&] { return shownPrompt(window) != nullptr; })) {
        std::fprintf(stderr, "no prompt to take the order\n");
        return 1;
    }
    shownPrompt(window)->confirmButton()->click();
    if (!Bench::spinUntil([&] { return screen->bottomOrderStatusView()->handleButton()->currentTitle() == QStringLiteral("接到乘客"); })) {
        std::fprintf(stderr, "the order was not taken\n");
        return 1;
    }
    // The route is shown, then after a pause the map follows the car.
    run(5);
    const Figures order = measure(duty->server, counter, seconds);

    // Guidance to the pickup, as the route button's "上车地点" starts it.
    screen->routeSearchView(nullptr, {{QStringLiteral("destination"), QStringLiteral("上车地点")}});
    if (!Bench::spinUntil([] { return NavigationManager::shared().guideWindow() != nullptr; })) {
        std::fprintf(stderr, "guidance did not open\n");
        return 1;
    }
    run(3);
    const Figures guidance = measure(duty->server, counter, seconds);
    if (NavigationGuideWindow *guide = NavigationManager::shared().guideWindow())
        guide->endNavigation();

    std::printf("screen %s, %.0f s a screen, the demo car driving\n", qPrintable(PhoneScreen::main().text()), seconds);
    std::printf("hall (baseline):  %6.2f %% of a core, %5.1f map frames/s\n", hall.percent, hall.framesPerSecond);
    std::printf("order screen:     %6.2f %% of a core, %5.1f map frames/s, %5.1f x the hall\n", order.percent,
                order.framesPerSecond, order.percent / std::max(0.01, hall.percent));
    std::printf("guidance:         %6.2f %% of a core, %5.1f map frames/s, %5.1f x the hall\n", guidance.percent,
                guidance.framesPerSecond, guidance.percent / std::max(0.01, hall.percent));
    std::fflush(stdout);
    window.rootViewController()->dismissViewController(false);
    run(0.5);
    return 0;
}
