// A new order's road in one process with the operator library: the location server sends the
// datagram, the app's order request reaches the business API, the pop-up shows (presented in the
// window, its slide-in begun) and paints the slide-in's first frame. Half the orders come on the
// home screen, half replace an open pop-up.
// The operator runs on a thread of its own, as a server runs apart from the phone.
// Baseline, measured in the same run and interleaved with it: one UDP round trip and one HTTP
// round trip on loopback, which is all the network the road needs, its server side on a thread of
// its own too.
// Run by hand: bench_neworder [orders]   (headless)
#include "BenchDriver.h"
#include "PhoneWindow.h"
#include "QZReminderController.h"
#include "TestHome.h"
#include "ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHash>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QPointer>
#include <QTcpServer>
#include <QUdpSocket>
#include <algorithm>
#include <atomic>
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

// The baseline's server side: an HTTP server answering every post and a UDP socket returning an
// acknowledgement-sized datagram for each one it gets.
class LoopbackServer {
public:
    LoopbackServer()
    {
        server_.route("/", [] { return QStringLiteral("{\"error\":0}"); });
        tcp_.listen(QHostAddress::LocalHost);
        server_.bind(&tcp_);
        echo_.bind(QHostAddress::LocalHost, 0);
        QObject::connect(&echo_, &QUdpSocket::readyRead, [this] {
            while (echo_.hasPendingDatagrams()) {
                QByteArray data(int(echo_.pendingDatagramSize()), 0);
                QHostAddress from;
                quint16 port = 0;
                echo_.readDatagram(data.data(), data.size(), &from, &port);
                echo_.writeDatagram(data.left(18), from, port);
            }
        });
    }
    quint16 httpPort() const { return tcp_.serverPort(); }
    quint16 udpPort() const { return echo_.localPort(); }

private:
    QHttpServer server_;
    QTcpServer tcp_;
    QUdpSocket echo_;
};

// One UDP round trip and one HTTP round trip on loopback, in milliseconds.
// The server side runs on a thread of its own, or (for comparison) on the app's thread, where it
// answers without a wake-up between threads.
class LoopbackBaseline {
    template <class F> auto onServer(F &&f) { return thread_ ? thread_->run(std::forward<F>(f)) : f(); }

public:
    explicit LoopbackBaseline(bool serverThread)
    {
        if (serverThread)
            thread_.emplace();
        onServer([this] { server_ = std::make_unique<LoopbackServer>(); });
        udpPort_ = onServer([this] { return server_->udpPort(); });
        httpPort_ = onServer([this] { return server_->httpPort(); });
        client_.bind(QHostAddress::LocalHost, 0);
    }
    ~LoopbackBaseline()
    {
        onServer([this] { server_.reset(); });
    }

    double measure()
    {
        const double start = nowMs();
        bool echoed = false;
        auto c = QObject::connect(&client_, &QUdpSocket::readyRead, [this, &echoed] {
            while (client_.hasPendingDatagrams()) {
                client_.receiveDatagram();
                echoed = true;
            }
        });
        client_.writeDatagram(QByteArray(120, 'x'), QHostAddress::LocalHost, udpPort_);
        Bench::spinUntil([&] { return echoed; });
        QObject::disconnect(c);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(httpPort_)));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = network_.post(request, QByteArray(160, 'a'));
        Bench::spinUntil([reply] { return reply->isFinished(); });
        reply->readAll();
        reply->deleteLater();
        return nowMs() - start;
    }

private:
    std::optional<Bench::ServerThread> thread_;
    std::unique_ptr<LoopbackServer> server_;
    quint16 udpPort_ = 0, httpPort_ = 0;
    QUdpSocket client_;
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

    // Set on the server's thread, read on the app's; below zero until it happens.
    std::atomic<double> sentAt = -1;
    QObject::connect(
        op, &OperatorServer::datagramSent, op,
        [&](quint64, qint64 to) {
            if (to == driverId && sentAt < 0) {
                sentAt = nowMs();
            }
        },
        Qt::DirectConnection);
    // Every request's time, looked up once the order is through: the look-up must not hold up the
    // operator's answer.
    QHash<int, double> requestTimes;
    QObject::connect(
        op, &OperatorServer::requestReceived, op, [&](int id) { requestTimes.insert(id, nowMs()); }, Qt::DirectConnection);
    const auto requestTime = [&]() -> double {
        return duty->server.run([&] {
            const auto fetch = op->lastRequest(QStringLiteral("Order/getOrderByIdAndState"));
            return fetch ? requestTimes.value(fetch->id, -1) : -1.0;
        });
    };
    PopupPaintWatch watch;
    qapp.installEventFilter(&watch);

    LoopbackBaseline baseline(true), sameThreadBaseline(false);
    // Every other order comes while the driver is on the home screen (the last pop-up closed); the
    // rest replace a pop-up still open.
    QList<double> toRequest, toShown, toPopup, loopback, sameThreadLoopback, toShownReplacing;
    for (int i = 0; i < 2 * orders + 2; ++i) {
        const bool replacing = i % 2 == 1;
        if (!replacing) {
            if (ViewController *root = window.rootViewController())
                root->dismissViewController(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Bench::spinUntil([] { return false; }, 50);
        }
        const double base = baseline.measure();
        const double sameThreadBase = sameThreadBaseline.measure();
        duty->server.run([&] {
            op->clearRequests();
            requestTimes.clear();
        });
        sentAt = -1;
        watch.reset();
        OrderSpec spec;
        spec.type = OrderSpec::Immediate;
        spec.nearDriverId = driverId;
        if (duty->server.run([&] { return op->makeOrder(spec, &error); }) <= 0) {
            std::fprintf(stderr, "order: %s\n", qPrintable(error));
            return 1;
        }
        if (!Bench::spinUntil([&] { return sentAt >= 0 && watch.paintedAt; }) || requestTime() < 0) {
            std::fprintf(stderr, "order %d: datagram %d, request %d, pop-up %d\n", i, sentAt >= 0, requestTime() >= 0,
                         bool(watch.paintedAt));
            return 1;
        }
        const double requestAt = requestTime();
        // Let the pop-up settle (speech, cue) before the next order replaces it.
        Bench::spinUntil([] { return false; }, 300);
        if (i < 2)
            continue; // warm-up: first use of the network stack, fonts, speech
        loopback << base;
        sameThreadLoopback << sameThreadBase;
        if (replacing) {
            toShownReplacing << *watch.shownAt - sentAt;
            continue;
        }
        toRequest << requestAt - sentAt;
        toShown << *watch.shownAt - sentAt;
        toPopup << *watch.paintedAt - sentAt;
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
    const double sameThread = median(sameThreadLoopback);
    std::printf("for comparison, the baseline with its server on the app's thread: median %.2f ms; pop-up shown %.1fx "
                "that\n",
                sameThread, median(toShown) / sameThread);
    std::printf("(%d orders)\n", int(toPopup.size()));

    return 0;
}
