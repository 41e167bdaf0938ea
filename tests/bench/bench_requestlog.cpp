// Reading the operator's request log after a request of many fields, and whether that holds up its
// event loop. The operator (with its control interface) runs on a thread of its own. A form body of
// 64,000 small fields goes to an operation nobody has; then /control/requests is read, and a small
// request follows on another connection the moment the listing is asked for: the first figure is the
// time until the listing is answered, the second the small request's round trip, which waits for
// whatever the operator is still doing. Baseline, in the same run and interleaved with it: the same
// after a request of ten fields.
// Run by hand: bench_requestlog [rounds]   (headless)
#include "BenchDriver.h"
#include "ControlInterface.h"
#include "OperatorServer.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <cstdio>

using namespace OuxunOperator;

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QByteArray fields(int count)
{
    QByteArray body = "f0=1";
    for (int i = 1; i < count; ++i)
        body += "&f" + QByteArray::number(i) + "=1";
    return body;
}

QNetworkRequest form(const QString &url)
{
    QNetworkRequest request{QUrl(url)};
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));
    return request;
}

struct Round {
    double listMs = -1;  // the request log listed
    double nextMs = -1;  // the small request sent with the listing, answered
};

Round listAfter(QNetworkAccessManager &control, QNetworkAccessManager &api, const QString &apiHost, quint16 controlPort,
                const QByteArray &body)
{
    Round round;
    QNetworkReply *posted = api.post(form(QStringLiteral("http://%1/taxi/index.php/Mobile/X/manyFields").arg(apiHost)), body);
    Bench::spinUntil([posted] { return posted->isFinished(); }, 60000);
    delete posted;

    QElapsedTimer listClock, nextClock;
    listClock.start();
    QNetworkReply *listing = control.get(QNetworkRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/control/requests").arg(controlPort))));
    nextClock.start();
    QNetworkReply *next = api.post(form(QStringLiteral("http://%1/taxi/index.php/Mobile/Yc/sendMsg").arg(apiHost)),
                                   QByteArray("mobile=13800000000"));
    QObject::connect(listing, &QNetworkReply::finished, listing, [&] { round.listMs = listClock.nsecsElapsed() / 1e6; });
    QObject::connect(next, &QNetworkReply::finished, next, [&] { round.nextMs = nextClock.nsecsElapsed() / 1e6; });
    Bench::spinUntil([&] { return listing->isFinished() && next->isFinished(); }, 600000);
    delete listing;
    delete next;
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const QByteArray many = fields(64000);
    const QByteArray few = fields(10);

    Bench::ServerThread thread;
    struct Started {
        OperatorServer *server = nullptr;
        ControlInterface *control = nullptr;
    };
    const Started started = thread.run([] {
        auto *server = new OperatorServer(Options::forTests());
        auto *control = new ControlInterface(*server);
        if (!server->start() || !control->start(0, nullptr)) {
            delete control;
            delete server;
            return Started{};
        }
        return Started{server, control};
    });
    if (!started.server) {
        std::fprintf(stderr, "the operator did not start\n");
        return 1;
    }
    const QString apiHost = thread.run([&started] { return started.server->apiHost(); });
    const quint16 controlPort = thread.run([&started] { return started.control->port(); });

    QNetworkAccessManager control, api;
    QList<double> manyList, manyNext, fewList, fewNext;
    for (int i = 0; i < rounds; ++i) {
        thread.run([&started] { started.server->clearRequests(); });
        const Round m = listAfter(control, api, apiHost, controlPort, many);
        thread.run([&started] { started.server->clearRequests(); });
        const Round f = listAfter(control, api, apiHost, controlPort, few);
        manyList << m.listMs;
        manyNext << m.nextMs;
        fewList << f.listMs;
        fewNext << f.nextMs;
    }

    std::printf("the request log listed after one request, %d rounds, medians\n", rounds);
    std::printf("  64,000 fields (%.0f KB): listed after %.1f ms, the next request after %.1f ms\n", many.size() / 1024.0,
                median(manyList), median(manyNext));
    std::printf("  10 fields (baseline): listed after %.1f ms, the next request after %.1f ms\n", median(fewList),
                median(fewNext));
    std::printf("  ratio: listing %.2fx, next request %.2fx\n", median(manyList) / median(fewList),
                median(manyNext) / median(fewNext));

    thread.run([&started] {
        delete started.control;
        delete started.server;
    });
    return 0;
}
