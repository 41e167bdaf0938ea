// An hour of the demo's work, compressed: a new order every cycle (the demo sends one every 30 s,
// so 120 cycles are an hour), read aloud and shown in the pop-up, and the advertisement page
// opened, loaded and closed. Prints the app's resident memory after the warm-up and at the end,
// and the growth per cycle, against the same figures of a loop that does no work (the baseline).
// Run by hand: bench_soak [cycles]   (headless)
#include "BenchDriver.h"
#include "PhoneWindow.h"
#include "QZAdvertisementDetailController.h"
#include "TestHome.h"
#include "ViewController.h"
#include "WebView.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <functional>

using namespace OuxunOperator;

namespace {
void settle(int ms)
{
    Bench::spinUntil([] { return false; }, ms);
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
    PhoneWindow window;
    auto duty = Bench::startOnDutyDriver(window);
    if (!duty)
        return 1;
    OperatorServer *op = duty->op.get();
    const qint64 driverId = duty->driverId;
    ViewController *root = window.rootViewController();
    QString error;
    const QString adPage = QStringLiteral("http://%1/taxi/ad/1.html").arg(duty->server.run([op] { return op->apiHost(); }));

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
        const auto fetches = [&] {
            return duty->server.run([op] { return op->requests(QStringLiteral("Order/getOrderByIdAndState")).size(); });
        };
        duty->server.run([op] { op->clearRequests(); });
        const auto before = fetches();
        OrderSpec spec;
        spec.type = OrderSpec::Immediate;
        spec.nearDriverId = driverId;
        if (duty->server.run([&] { return op->makeOrder(spec, &error); }) <= 0) {
            std::fprintf(stderr, "order: %s\n", qPrintable(error));
            return 1;
        }
        if (!Bench::spinUntil([&] { return fetches() > before; }))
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
        Bench::spinUntil([&] { return ended; });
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

    return 0;
}
