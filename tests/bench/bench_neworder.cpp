// A new order's road in one process with the operator library: the location server sends the
// datagram, the app's order request reaches the business API, the pop-up paints its first frame.
// Baseline, measured in the same run and interleaved with it: one UDP round trip and one HTTP
// round trip on loopback, which is all the network the road needs.
// Run by hand: bench_neworder [orders]   (headless)
#include "AppDelegate.h"
#include "E2eOperator.h"
#include "MessageUdpSocket.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZReminderController.h"
#include "QZUserInformationTool.h"
#include "RecordingAudioPlayer.h"
#include "RequestClass.h"
#include "SpeechEngine.h"
#include "SpeechSynthesizer.h"
#include "TestHome.h"
#include "UserModelInRun.h"
#include "ViewController.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkDatagram>
#include <QNetworkReply>
#include <QTcpServer>
#include <QUdpSocket>
#include <algorithm>
#include <cstdio>
#include <optional>

using namespace OuxunOperator;

namespace {
QElapsedTimer wall;

double nowMs() { return wall.nsecsElapsed() / 1e6; }

// Runs the event loop until `done` holds or the time is up.
bool spinUntil(const std::function<bool()> &done, int timeoutMs = 10000)
{
    const double end = nowMs() + timeoutMs;
    while (!done()) {
        if (nowMs() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// The first paint of any pop-up after it was armed.
class PopupPaintWatch : public QObject {
public:
    std::optional<double> paintedAt;
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (!paintedAt && event->type() == QEvent::Paint) {
            for (QObject *o = watched; o; o = o->parent()) {
                if (qobject_cast<QZReminderController *>(o)) {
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
        spinUntil([&] { return echoed; });
        QObject::disconnect(c);
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(tcp_.serverPort())));
        request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
        QNetworkReply *reply = network_.post(request, QByteArray(160, 'a'));
        spinUntil([reply] { return reply->isFinished(); });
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
    QString error;
    auto op = E2e::startOperator({}, &error);
    if (!op) {
        std::fprintf(stderr, "operator: %s\n", qPrintable(error));
        return 1;
    }
    // The product's voice output, not the recorders the tests use.
    RecordingAudioPlayer::uninstall();
    SpeechSynthesizer::setEngine(std::make_shared<EspeakSpeechEngine>());
    E2e::resetRunState();

    DriverSeed seed;
    seed.mobile = QStringLiteral("13800000000");
    seed.password = QStringLiteral("123456");
    seed.token = QStringLiteral("bench-token");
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
    if (!spinUntil([&] { return loggedIn; })) {
        std::fprintf(stderr, "token login failed\n");
        return 1;
    }

    PhoneWindow window;
    window.setRootViewController(new ViewController);
    auto app = E2e::showApp(&window);
    if (!app)
        return 1;
    UserModelInRun::SharedModel().setDriverState(1);
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    MessageUdpSocket::defaultUdpSocket().connectedToHost(QStringLiteral("127.0.0.1"), 8081, true);
    if (!spinUntil([&] { return op->driver(driverId) && op->driver(driverId)->online; })) {
        std::fprintf(stderr, "the driver never reported\n");
        return 1;
    }

    std::optional<double> sentAt, requestAt;
    QObject::connect(op.get(), &OperatorServer::datagramSent, [&](quint64, qint64 to) {
        if (to == driverId && !sentAt)
            sentAt = nowMs();
    });
    QObject::connect(op.get(), &OperatorServer::requestReceived, [&](int id) {
        const auto last = op->lastRequest(QStringLiteral("Order/getOrderByIdAndState"));
        if (!requestAt && last && last->id == id)
            requestAt = nowMs();
    });
    PopupPaintWatch watch;
    qapp.installEventFilter(&watch);

    LoopbackBaseline baseline;
    QList<double> toRequest, toPopup, loopback;
    for (int i = 0; i < orders + 2; ++i) {
        const double base = baseline.measure();
        sentAt.reset();
        requestAt.reset();
        watch.paintedAt.reset();
        OrderSpec spec;
        spec.type = OrderSpec::Immediate;
        spec.nearDriverId = driverId;
        if (op->makeOrder(spec, &error) <= 0) {
            std::fprintf(stderr, "order: %s\n", qPrintable(error));
            return 1;
        }
        if (!spinUntil([&] { return sentAt && requestAt && watch.paintedAt; })) {
            std::fprintf(stderr, "order %d: datagram %d, request %d, pop-up %d\n", i, bool(sentAt), bool(requestAt),
                         bool(watch.paintedAt));
            return 1;
        }
        // Let the pop-up settle (speech, cue) before the next order replaces it.
        spinUntil([] { return false; }, 300);
        if (i < 2)
            continue; // warm-up: first use of the network stack, fonts, speech
        loopback << base;
        toRequest << *requestAt - *sentAt;
        toPopup << *watch.paintedAt - *sentAt;
    }
    const double b = median(loopback);
    std::printf("loopback UDP + HTTP round trip (baseline): median %.2f ms\n", b);
    std::printf("datagram sent -> order request at the API: median %.2f ms (%.1fx the baseline)\n", median(toRequest),
                median(toRequest) / b);
    std::printf("datagram sent -> pop-up painted:           median %.2f ms (%.1fx the baseline)\n", median(toPopup),
                median(toPopup) / b);
    std::printf("(%d orders)\n", int(toPopup.size()));

    MessageUdpSocket::resetDefaultUdpSocket();
    app.reset();
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    return 0;
}
