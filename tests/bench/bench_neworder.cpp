// A new order's road in one process with the operator library: the location server sends the
// datagram, the app's order request reaches the business API, the pop-up shows (presented in the
// window, its slide-in begun) and paints the slide-in's first frame. Half the orders come on the
// home screen, half replace an open pop-up.
// Baseline, measured in the same run and interleaved with it: one UDP round trip and one HTTP
// round trip on loopback, which is all the network the road needs.
// Run by hand: bench_neworder [orders]   (headless)
#include "BenchDriver.h"
#include "PhoneWindow.h"
#include "QZReminderController.h"
#include "TestHome.h"
#include "ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <optional>

using namespace OuxunOperator;

namespace {
QElapsedTimer wall;

double nowMs() { return wall.nsecsElapsed() / 1e6; }

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The new pop-up's show and its first paint (an earlier pop-up may still repaint until it goes).
class PopupPaintWatch : public QObject {
public:
    std::optional<double> paintedAt, shownAt;
    QPointer<QZReminderController> shown;
    void reset()
    {
        paintedAt.reset();
        shownAt.reset();
        shown = nullptr;
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!shownAt && event->type() == QEvent::Show) {
            if (auto *popup = qobject_cast<QZReminderController *>(watched)) {
                shown = popup;
                shownAt = nowMs();
            }
        }
        if (shown && !paintedAt && event->type() == QEvent::Paint) {
            for (QObject *o = watched; o; o = o->parent()) {
                if (o == shown) {
                    paintedAt = nowMs();
                    break;
                }
            }
        }
        return false;
    }
};

// One UDP round trip and one HTTP round trip on loopback, in milliseconds.
class LoopbackBaseline {
public:
    LoopbackBaseline()
    {
        server_.route("/", [] { return QStringLiteral("{\"error\":0}"); });
        tcp_.listen(QHostAddress::LocalHost);
        server_.bind(&tcp_);
        a_.bind(QHostAddress::LocalHost, 0);
        b_.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&b_, &QUdpSocket::readyRead, [this] {
            while (b_.hasPendingDatagrams()) {
                QByteArray data(int(b_.pendingDatagramSize()), 0);
                QHostAddress from;
                quint16 port = 0;
                b_.readDatagram(data.data(), data.size(), &from, &port);
                b_.writeDatagram(data.left(18), from, port); // an acknowledgement's size
            }
        });
    }

    double measure()
    {
        const double start = nowMs();
        bool echoed = false;
        auto c = QObject::connect(&a_, &QUdpSocket::readyRead, [this, &echoed] {
            while (a_.hasPendingDatagrams()) {
                a_.receiveDatagram();
                echoed = true;
            }
        });
        a_.writeDatagram(QByteArray(120, 'x'), QHostAddress::LocalHost, b_.localPort());
        Bench::spinUntil([&] { return echoed; });
        QObject::disconnect(c);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(tcp_.serverPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = network_.post(request, QByteArray(160, 'a'));
        Bench::spinUntil([reply] { return reply->isFinished(); });
        reply->readAll();
        reply->deleteLater();
        return nowMs() - start;
    }

private:
    QHttpServer server_;
    QTcpServer tcp_;
    QUdpSocket a_, b_;
    QNetworkAccessManager network_;
};
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    wall.start();
    const int orders = argc > 1 ? std::max(3, atoi(argv[1])) : 20;

    TestHome home;
    PhoneWindow window;
    auto duty = Bench::startOnDutyDriver(window);
    if (!duty)
        return 1;
    OperatorServer *op = duty->op.get();
    const qint64 driverId = duty->driverId;
    QString error;

    std::optional<double> sentAt, requestAt;
    QObject::connect(op, &OperatorServer::datagramSent, [&](quint64, qint64 to) {
        if (to == driverId && !sentAt)
            sentAt = nowMs();
    });
    QObject::connect(op, &OperatorServer::requestReceived, [&](int id) {
        const double at = nowMs(); // before the look-up in the operator's request log
        const auto last = op->lastRequest(QStringLiteral("Order/getOrderByIdAndState"));
        if (!requestAt && last && last->id == id)
            requestAt = at;
    });
    PopupPaintWatch watch;
    qapp.installEventFilter(&watch);

    LoopbackBaseline baseline;
    // Every other order comes while the driver is on the home screen (the last pop-up closed); the
    // rest replace a pop-up still open.
    QList<double> toRequest, toShown, toPopup, loopback, toShownReplacing;
    for (int i = 0; i < 2 * orders + 2; ++i) {
        const bool replacing = i % 2 == 1;
        if (!replacing) {
            if (ViewController *root = window.rootViewController())
                root->dismissViewController(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Bench::spinUntil([] { return false; }, 50);
        }
        const double base = baseline.measure();
        op->clearRequests();
        sentAt.reset();
        requestAt.reset();
        watch.reset();
        OrderSpec spec;
        spec.type = OrderSpec::Immediate;
        spec.nearDriverId = driverId;
        if (op->makeOrder(spec, &error) <= 0) {
            std::fprintf(stderr, "order: %s\n", qPrintable(error));
            return 1;
        }
        if (!Bench::spinUntil([&] { return sentAt && requestAt && watch.paintedAt; })) {
            std::fprintf(stderr, "order %d: datagram %d, request %d, pop-up %d\n", i, bool(sentAt), bool(requestAt),
                         bool(watch.paintedAt));
            return 1;
        }
        // Let the pop-up settle (speech, cue) before the next order replaces it.
        Bench::spinUntil([] { return false; }, 300);
        if (i < 2)
            continue; // warm-up: first use of the network stack, fonts, speech
        loopback << base;
        if (replacing) {
            toShownReplacing << *watch.shownAt - *sentAt;
            continue;
        }
        toRequest << *requestAt - *sentAt;
        toShown << *watch.shownAt - *sentAt;
        toPopup << *watch.paintedAt - *sentAt;
    }
    const double b = median(loopback);
    std::printf("loopback UDP + HTTP round trip (baseline): median %.2f ms\n", b);
    std::printf("datagram sent -> order request at the API: median %.2f ms (%.1fx the baseline)\n", median(toRequest),
                median(toRequest) / b);
    std::printf("datagram sent -> pop-up shown:             median %.2f ms (%.1fx the baseline)\n", median(toShown),
                median(toShown) / b);
    std::printf("  the same, replacing an open pop-up:      median %.2f ms (%.1fx the baseline)\n",
                median(toShownReplacing), median(toShownReplacing) / b);
    // The pop-up slides in: its first visible frame is the animation's first, a frame after it shows.
    std::printf("datagram sent -> slide-in's first frame:   median %.2f ms (%.1fx the baseline)\n", median(toPopup),
                median(toPopup) / b);
    std::printf("(%d orders)\n", int(toPopup.size()));

    return 0;
}
