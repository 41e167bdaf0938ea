// A new order's road: the location server sends the datagram, the app's order request reaches the
// business API, the pop-up shows (presented in the window, its slide-in begun) and paints the
// slide-in's first frame. Half the orders come on the home screen, half replace an open pop-up.
//
// Two runs, each against a baseline measured in the same run and interleaved with it:
// - in one process: the operator library on a thread of its own, as a server runs apart from the
//   phone; the baseline is one UDP round trip and one HTTP round trip on loopback, which is all the
//   network the road needs, its server side on a thread of its own too;
// - with the operator as its own process (the ouxun-operator executable, its state in a file as the
//   demo keeps it); every other pair of orders has its request go out on a fresh connection (the
//   last one closed after its reply, as a server that does not keep connections does). The baseline
//   is one UDP round trip and one HTTP round trip to that process: a datagram from its location
//   server to a socket here and that socket's acknowledgement back, each leg timed on the machine's
//   monotonic clock, and a post of the order request's size to its API server on a kept connection,
//   which it answers without its store.
// Run by hand: bench_neworder [orders [ouxun-operator executable]]   (headless; by default the
// executable built with it)
#include "AppDelegate.h"
#include "BenchDriver.h"
#include "MessageDatagram.h"
#include "OperatorProcess.h"
#include "PhoneWindow.h"
#include "QZReminderController.h"
#include "RequestClass.h"
#include "TestHome.h"
#include "ViewController.h"

#include <QApplication>
#include <QHttpServer>
#include <QJsonArray>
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
double nowMs() { return Bench::monotonicMs(); }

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

// One HTTP round trip: a post of the order request's size, on a kept connection after the first.
class HttpRoundTrip {
public:
    explicit HttpRoundTrip(QUrl url) : url_(std::move(url)) {}
    double measure()
    {
        const double start = nowMs();
        QNetworkRequest request(url_);
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = network_.post(request, QByteArray(160, 'a'));
        Bench::spinUntil([reply] { return reply->isFinished(); });
        const double took = nowMs() - start;
        reply->readAll();
        reply->deleteLater();
        return took;
    }

private:
    QUrl url_;
    QNetworkAccessManager network_;
};

// The in-process baseline's server side: an HTTP server answering every post and a UDP socket
// returning an acknowledgement-sized datagram for each one it gets.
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
        http_.emplace(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(onServer([this] { return server_->httpPort(); }))));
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
        const double udp = nowMs() - start;
        return udp + http_->measure();
    }

private:
    std::optional<Bench::ServerThread> thread_;
    std::unique_ptr<LoopbackServer> server_;
    quint16 udpPort_ = 0;
    QUdpSocket client_;
    std::optional<HttpRoundTrip> http_;
};

// The operator as the road sees it, in one process or in its own.
class OperatorSide {
public:
    virtual ~OperatorSide() = default;
    // One measurement of the run's baseline; kept unless it belongs to the warm-up.
    virtual void measureBaseline(bool keep) = 0;
    // The baselines kept, in milliseconds.
    virtual QList<double> baselines() = 0;
    // Asks for a new immediate order near the driver and returns at once: the operator makes and
    // offers it on its own thread or in its own process.
    virtual void orderSoon() = 0;
    struct Times {
        double sent = -1;      // the datagram left the location server
        double requested = -1; // the order request reached the business API
    };
    // Times on the machine's monotonic clock, in milliseconds; below zero when not (yet) logged.
    virtual Times times(qint64 orderId) = 0;
};

class InProcessOperator : public OperatorSide {
public:
    explicit InProcessOperator(Bench::OnDuty &duty) : duty_(duty), baseline_(true), sameThreadBaseline_(false) {}

    void measureBaseline(bool keep) override
    {
        const double base = baseline_.measure();
        const double sameThread = sameThreadBaseline_.measure();
        if (keep) {
            kept_ << base;
            sameThreadKept_ << sameThread;
        }
    }
    QList<double> baselines() override { return kept_; }
    QList<double> sameThreadBaselines() const { return sameThreadKept_; }

    void orderSoon() override
    {
        OperatorServer *op = duty_.op.get();
        const qint64 driver = duty_.driverId;
        duty_.server.post([op, driver] {
            OrderSpec spec;
            spec.type = OrderSpec::Immediate;
            spec.nearDriverId = driver;
            QString error;
            if (op->makeOrder(spec, &error) <= 0)
                std::fprintf(stderr, "order: %s\n", qPrintable(error));
        });
    }

    Times times(qint64 orderId) override
    {
        OperatorServer *op = duty_.op.get();
        return duty_.server.run([op, orderId] {
            Times found;
            for (const DatagramRecord &d : op->datagrams()) {
                if (d.body.value(QStringLiteral("order_id")).toInteger() == orderId)
                    found.sent = d.firstSentUs / 1000.0;
            }
            for (const RequestRecord &r : op->requests(QStringLiteral("Order/getOrderByIdAndState"))) {
                if (r.field(QStringLiteral("order_id")).toLongLong() == orderId)
                    found.requested = r.receivedUs / 1000.0;
            }
            op->clearRequests();
            return found;
        });
    }

private:
    Bench::OnDuty &duty_;
    LoopbackBaseline baseline_, sameThreadBaseline_;
    QList<double> kept_, sameThreadKept_;
};

class SeparateOperator : public OperatorSide {
public:
    explicit SeparateOperator(Bench::OperatorProcess &process, qint64 driverId)
        : process_(process), driverId_(driverId),
          http_(QUrl(QStringLiteral("http://127.0.0.1:%1/taxi/baseline").arg(process.apiPort())))
    {
    }

    // A second driver whose datagrams come to this benchmark's socket: off duty and without a
    // position, so that no order is offered to it.
    bool start()
    {
        const auto seeded = process_.control("POST", QStringLiteral("/control/drivers"),
                                             {{"mobile", "13800000009"}, {"city_id", 132}});
        baselineDriver_ = seeded.body.object().value(QStringLiteral("id")).toInteger();
        if (!baselineDriver_ || !socket_.bind(QHostAddress::LocalHost, 0))
            return false;
        QObject::connect(&socket_, &QUdpSocket::readyRead, [this] {
            while (socket_.hasPendingDatagrams()) {
                const QByteArray data = socket_.receiveDatagram().data();
                if (const auto message = MessageDatagram::parse(data)) {
                    arrivedAt_ = nowMs();
                    arrived_ = message->messageId;
                }
            }
        });
        socket_.writeDatagram(MessageDatagram::report(quint64(baselineDriver_), 132, 3, 0, 0),
                              QHostAddress::LocalHost, process_.udpPort());
        return Bench::spinUntil([this] {
            const auto drivers = process_.control("GET", QStringLiteral("/control/drivers")).body.array();
            for (const QJsonValue &d : drivers) {
                if (d.toObject().value(QStringLiteral("id")).toInteger() == baselineDriver_)
                    return d.toObject().value(QStringLiteral("online")).toBool();
            }
            return false;
        });
    }

    void measureBaseline(bool keep) override
    {
        // From the location server: a message to the baseline driver, timed from its send to its
        // arrival here.
        arrived_ = 0;
        process_.controlSoon("POST", QStringLiteral("/control/messages"),
                             {{"driver_id", baselineDriver_},
                              {"channels", "datagram"},
                              {"body", QJsonObject{{"msg_type", 2}, {"order_id", 0}, {"state", 1}}}});
        Bench::spinUntil([this] { return arrived_ != 0; });
        Pending p{arrived_, arrivedAt_, 0, 0};
        // To the location server: its acknowledgement, once the operator is done with the control
        // request, timed from here to the operator's read.
        Bench::spinUntil([] { return false; }, 20);
        p.ackSentAt = nowMs();
        socket_.writeDatagram(MessageDatagram::acknowledgement(quint64(baselineDriver_), p.messageId),
                              QHostAddress::LocalHost, process_.udpPort());
        Bench::spinUntil([] { return false; }, 10);
        p.http = http_.measure();
        if (keep)
            pending_ << p;
    }

    QList<double> baselines() override
    {
        QHash<quint64, double> sent, acknowledged;
        for (const QJsonValue &v : process_.control("GET", QStringLiteral("/control/datagrams")).body.array()) {
            const QJsonObject d = v.toObject();
            sent.insert(d.value(QStringLiteral("message_id")).toString().toULongLong(),
                        d.value(QStringLiteral("first_sent_us")).toDouble() / 1000);
        }
        for (const QJsonValue &v : process_.control("GET", QStringLiteral("/control/acks")).body.array()) {
            const QJsonObject a = v.toObject();
            acknowledged.insert(a.value(QStringLiteral("message_id")).toString().toULongLong(),
                                a.value(QStringLiteral("received_us")).toDouble() / 1000);
        }
        QList<double> result;
        for (const Pending &p : std::as_const(pending_)) {
            if (!sent.contains(p.messageId) || !acknowledged.contains(p.messageId)) {
                std::fprintf(stderr, "baseline message %llu not in the operator's log\n", p.messageId);
                continue;
            }
            const double udp = (p.arrivedAt - sent.value(p.messageId)) + (acknowledged.value(p.messageId) - p.ackSentAt);
            result << udp + p.http;
        }
        return result;
    }

    void orderSoon() override
    {
        process_.controlSoon("POST", QStringLiteral("/control/orders"), {{"driver_id", driverId_}, {"type", 1}});
    }

    Times times(qint64 orderId) override
    {
        Times found;
        for (const QJsonValue &v : process_.control("GET", QStringLiteral("/control/datagrams")).body.array()) {
            const QJsonObject d = v.toObject();
            if (d.value(QStringLiteral("body")).toObject().value(QStringLiteral("order_id")).toInteger() == orderId)
                found.sent = d.value(QStringLiteral("first_sent_us")).toDouble() / 1000;
        }
        const auto requests = process_.control("GET", QStringLiteral("/control/requests?operation=Order/getOrderByIdAndState"));
        for (const QJsonValue &v : requests.body.array()) {
            const QJsonObject r = v.toObject();
            if (r.value(QStringLiteral("fields")).toObject().value(QStringLiteral("order_id")).toString().toLongLong() == orderId)
                found.requested = r.value(QStringLiteral("received_us")).toDouble() / 1000;
        }
        return found;
    }

private:
    struct Pending {
        quint64 messageId;
        double arrivedAt;
        double ackSentAt;
        double http;
    };
    Bench::OperatorProcess &process_;
    qint64 driverId_ = 0;
    qint64 baselineDriver_ = 0;
    QUdpSocket socket_;
    quint64 arrived_ = 0;
    double arrivedAt_ = 0;
    HttpRoundTrip http_;
    QList<Pending> pending_;
};

struct Results {
    QList<double> baseline;
    // From the datagram's send; on the home screen on a kept connection, on a fresh one, and
    // replacing an open pop-up.
    QList<double> toRequest, toShown, toPainted;
    QList<double> toRequestFresh, toShownFresh, toPaintedFresh;
    QList<double> toShownReplacing;
};

// The operator closes the app's connection to the business API after an answer, as a server that
// does not keep connections does: the next request goes out on a fresh one.
void closeAppConnection(Bench::OperatorProcess &process)
{
    const QString path = QStringLiteral("/taxi/closing");
    process.control("POST", QStringLiteral("/control/faults"), {{"operation", path}, {"kind", "drop"}, {"times", 1}});
    QNetworkReply *reply = RequestClass::network().get(
        QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(process.apiPort()).arg(path))));
    Bench::spinUntil([reply] { return reply->isFinished(); });
    reply->deleteLater();
}

// `orders` orders of each kind, after a warm-up (first use of the network stack, fonts, speech).
std::optional<Results> runOrders(PhoneWindow &window, AppDelegate &app, OperatorSide &side, int orders,
                                 Bench::OperatorProcess *freshConnectionsFrom = nullptr)
{
    PopupPaintWatch watch;
    qApp->installEventFilter(&watch);
    qint64 shownOrder = 0;
    auto presented = QObject::connect(&app, &AppDelegate::reminderPresented, [&shownOrder](const QVariantMap &order) {
        shownOrder = order.value(QStringLiteral("id")).toLongLong();
    });
    const bool fresh = freshConnectionsFrom != nullptr;
    const int warmUp = fresh ? 4 : 2;
    Results results;
    bool ok = true;
    for (int i = 0; i < (fresh ? 4 : 2) * orders + warmUp; ++i) {
        const bool replacing = i % 2 == 1;
        const bool freshConnection = fresh && (i / 2) % 2 == 1;
        if (!replacing) {
            if (ViewController *root = window.rootViewController())
                root->dismissViewController(false);
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            Bench::spinUntil([] { return false; }, 50);
        }
        if (freshConnection) {
            closeAppConnection(*freshConnectionsFrom);
            Bench::spinUntil([] { return false; }, 20);
        }
        side.measureBaseline(i >= warmUp);
        watch.reset();
        shownOrder = 0;
        side.orderSoon();
        if (!Bench::spinUntil([&] { return watch.paintedAt && shownOrder; })) {
            std::fprintf(stderr, "order %d: pop-up %d\n", i, bool(watch.paintedAt));
            ok = false;
            break;
        }
        const OperatorSide::Times times = side.times(shownOrder);
        if (times.sent < 0 || times.requested < 0) {
            std::fprintf(stderr, "order %d (%lld): datagram %d, request %d in the operator's log\n", i, shownOrder,
                         times.sent >= 0, times.requested >= 0);
            ok = false;
            break;
        }
        // Let the pop-up settle before the next order replaces it: its slide-in ended (the next one
        // then replaces an open pop-up, not one still coming in), then its speech and cue begun.
        Bench::spinUntil([&window] {
            ViewController *root = window.rootViewController();
            ViewController *popup = root ? root->presentedViewController() : nullptr;
            return popup && popup->isAppeared();
        });
        Bench::spinUntil([] { return false; }, 300);
        if (i < warmUp)
            continue;
        if (replacing) {
            results.toShownReplacing << *watch.shownAt - times.sent;
            continue;
        }
        (freshConnection ? results.toRequestFresh : results.toRequest) << times.requested - times.sent;
        (freshConnection ? results.toShownFresh : results.toShown) << *watch.shownAt - times.sent;
        (freshConnection ? results.toPaintedFresh : results.toPainted) << *watch.paintedAt - times.sent;
    }
    QObject::disconnect(presented);
    qApp->removeEventFilter(&watch);
    if (!ok)
        return std::nullopt;
    results.baseline = side.baselines();
    return results;
}

void print(const Results &r)
{
    const double b = median(r.baseline);
    auto line = [b](const char *what, const QList<double> &values) {
        std::printf("    %-42s median %6.2f ms (%.1fx the baseline)\n", what, median(values), median(values) / b);
    };
    const bool fresh = !r.toShownFresh.isEmpty();
    std::printf("  %-44s median %6.2f ms\n", "UDP + HTTP round trip (baseline):", b);
    std::printf("  on the home screen%s:\n", fresh ? ", the request on a kept connection" : "");
    line("datagram sent -> order request at the API:", r.toRequest);
    line("datagram sent -> pop-up shown:", r.toShown);
    // The pop-up slides in: its first visible frame is the animation's first, a frame after it shows.
    line("datagram sent -> slide-in's first frame:", r.toPainted);
    if (fresh) {
        std::printf("  on the home screen, the request on a fresh connection:\n");
        line("datagram sent -> order request at the API:", r.toRequestFresh);
        line("datagram sent -> pop-up shown:", r.toShownFresh);
        line("datagram sent -> slide-in's first frame:", r.toPaintedFresh);
    }
    std::printf("  replacing an open pop-up%s:\n", fresh ? " (on kept and fresh connections)" : "");
    line("datagram sent -> pop-up shown:", r.toShownReplacing);
    std::printf("  (%d orders of each kind)\n", int(r.toShown.size()));
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication qapp(argc, argv);
    const int orders = argc > 1 ? std::max(3, atoi(argv[1])) : 20;
    TestHome home;

    {
        PhoneWindow window;
        auto duty = Bench::startOnDutyDriver(window);
        if (!duty)
            return 1;
        InProcessOperator side(*duty);
        const auto results = runOrders(window, *duty->app, side, orders);
        if (!results)
            return 1;
        std::printf("In one process (the operator on a thread of its own):\n");
        print(*results);
        const double sameThread = median(side.sameThreadBaselines());
        std::printf("  for comparison, the baseline with its server on the app's thread: median %.2f ms; pop-up shown "
                    "%.1fx that\n",
                    sameThread, median(results->toShown) / sameThread);
    }

    {
        Bench::OperatorProcess process;
        QString error;
        const QString executable = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral(OUXUN_OPERATOR_PATH);
        if (!process.start(executable, &error)) {
            std::fprintf(stderr, "operator: %s\n", qPrintable(error));
            return 1;
        }
        process.pointAppAtIt();
        const Bench::OperatorProcess::Answer seeded =
            process.control("POST", QStringLiteral("/control/drivers"),
                            {{"mobile", Bench::benchDriver().mobile},
                             {"password", Bench::benchDriver().password},
                             {"token", Bench::benchDriver().token},
                             {"city_id", Bench::benchDriver().cityId}});
        const qint64 driverId = seeded.body.object().value(QStringLiteral("id")).toInteger();
        if (!driverId) {
            std::fprintf(stderr, "operator: the driver was not seeded (HTTP %d)\n", seeded.status);
            return 1;
        }
        SeparateOperator side(process, driverId);
        if (!side.start()) {
            std::fprintf(stderr, "operator: the baseline's driver did not come online\n");
            return 1;
        }
        PhoneWindow window;
        auto app = Bench::bringAppOnDuty(window, [&process, driverId] {
            for (const QJsonValue &d : process.control("GET", QStringLiteral("/control/drivers")).body.array()) {
                if (d.toObject().value(QStringLiteral("id")).toInteger() == driverId)
                    return d.toObject().value(QStringLiteral("online")).toBool();
            }
            return false;
        });
        if (!app)
            return 1;
        const auto results = runOrders(window, *app, side, orders, &process);
        Bench::endApp(app);
        if (!results)
            return 1;
        std::printf("With the operator as its own process (its state in a file):\n");
        print(*results);
    }
    return 0;
}
