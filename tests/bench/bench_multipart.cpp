// Large multipart bodies at the operator, and whether they hold up its event loop. The operator runs
// on a thread of its own. A 4 MB multipart body made of parts of a few bytes each is posted to the
// business API, and the moment its upload has gone out a small request follows: the first figure is
// the time until the big body is answered, the second the small request's round trip, which waits
// for whatever the operator is still doing. Baseline, in the same run and interleaved with it: the
// same 4 MB as one file part, the shape of the app's own uploads. Then the tiny-part body once more
// against an operator whose body limit is 1 MB (answered 413), and the reader alone on both bodies.
// Run by hand: bench_multipart [rounds]   (headless)
#include "BenchDriver.h"
#include "OperatorServer.h"
#include "WireForm.h"

#include <QGuiApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <algorithm>
#include <cstdio>

using namespace OuxunOperator;

namespace {

constexpr qsizetype kBodyBytes = 4 * 1024 * 1024;
const QByteArray kContentType = "multipart/form-data;charset=utf-8;boundary=KJBOUNDARY";

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QByteArray tinyParts()
{
    QByteArray body;
    body.reserve(kBodyBytes + 64);
    for (int i = 0; body.size() < kBodyBytes; ++i)
        body += "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"f" + QByteArray::number(i % 10) + "\"\r\n\r\nx\r\n";
    return body + "--KJBOUNDARY--\r\n";
}

QByteArray onePart()
{
    QByteArray body = "--KJBOUNDARY\r\nContent-Disposition:form-data;name=\"file\";filename=\"wxpayCode.jpg\"\r\n"
                      "Content-Type:application/octet-stream\r\n\r\n";
    body += QByteArray(kBodyBytes - body.size(), 'j');
    return body + "\r\n--KJBOUNDARY--\r\n";
}

struct Round {
    double bigMs = -1;    // the big body answered
    double nextMs = -1;   // the small request sent as the big upload ended, answered
    int status = 0;       // the big body's HTTP status (0: no answer, the connection closed)
};

// Posts `body`; as soon as its upload has gone out, a small request follows on its own connection.
Round post(QNetworkAccessManager &big, QNetworkAccessManager &small, const QString &apiHost, const QByteArray &body)
{
    Round round;
    QElapsedTimer clock;
    QNetworkRequest request(QUrl(QStringLiteral("http://%1/taxi/index.php/Mobile/Tc/uploadCodeImg").arg(apiHost)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, kContentType);
    QNetworkRequest next(QUrl(QStringLiteral("http://%1/taxi/index.php/Mobile/Yc/sendMsg").arg(apiHost)));
    next.setHeader(QNetworkRequest::ContentTypeHeader, QByteArray("application/x-www-form-urlencoded"));

    clock.start();
    QNetworkReply *reply = big.post(request, body);
    QNetworkReply *follower = nullptr;
    QElapsedTimer followerClock;
    auto follow = [&] {
        if (follower)
            return;
        followerClock.start();
        follower = small.post(next, QByteArray("mobile=13800000000"));
    };
    QObject::connect(reply, &QNetworkReply::uploadProgress, reply, [&](qint64 sent, qint64 total) {
        if (total > 0 && sent == total)
            follow();
    });
    QObject::connect(reply, &QNetworkReply::finished, reply, [&] {
        round.bigMs = clock.nsecsElapsed() / 1e6;
        round.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        follow();  // a refusal may come before the upload has gone out
    });
    Bench::spinUntil([&] { return reply->isFinished() && follower && follower->isFinished(); }, 60000);
    if (follower && follower->isFinished())
        round.nextMs = followerClock.nsecsElapsed() / 1e6;
    delete reply;
    delete follower;
    return round;
}

double decodeMs(const QByteArray &body, qsizetype *parts)
{
    QElapsedTimer clock;
    clock.start();
    const DecodedForm form = WireForm::decode(kContentType, body);
    const double ms = clock.nsecsElapsed() / 1e6;
    *parts = form.ok ? form.fields.size() + form.files.size() : -1;
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    // The operator draws its pictures with fonts, as it does in its own executable.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const int rounds = argc > 1 ? qMax(1, atoi(argv[1])) : 5;
    const QByteArray tiny = tinyParts();
    const QByteArray one = onePart();

    Bench::ServerThread thread;
    auto start = [&thread](qint64 maxBodyBytes) {
        return thread.run([maxBodyBytes] {
            Options options = Options::forTests();
            options.maxBodyBytes = maxBodyBytes;
            auto *server = new OperatorServer(options);
            if (!server->start()) {
                delete server;
                return static_cast<OperatorServer *>(nullptr);
            }
            return server;
        });
    };
    OperatorServer *server = start(Options().maxBodyBytes);
    OperatorServer *limited = start(1024 * 1024);
    if (!server || !limited) {
        std::fprintf(stderr, "the operator did not start\n");
        return 1;
    }
    const QString apiHost = thread.run([server] { return server->apiHost(); });
    const QString limitedHost = thread.run([limited] { return limited->apiHost(); });

    QNetworkAccessManager big, small;
    QList<double> tinyMs, tinyNext, oneMs, oneNext, refusedMs, refusedNext, tinyDecode, oneDecode;
    int tinyStatus = 0, oneStatus = 0, refusedStatus = 0;
    qsizetype tinyCount = 0, oneCount = 0;
    for (int i = 0; i < rounds; ++i) {
        const Round t = post(big, small, apiHost, tiny);
        const Round o = post(big, small, apiHost, one);
        const Round r = post(big, small, limitedHost, tiny);
        tinyMs << t.bigMs;
        tinyNext << t.nextMs;
        oneMs << o.bigMs;
        oneNext << o.nextMs;
        refusedMs << r.bigMs;
        refusedNext << r.nextMs;
        tinyStatus = t.status;
        oneStatus = o.status;
        refusedStatus = r.status;
        tinyDecode << decodeMs(tiny, &tinyCount);
        oneDecode << decodeMs(one, &oneCount);
        thread.run([server] { server->clearRequests(); });
    }

    std::printf("bodies of %.1f MB, %d rounds, medians\n", kBodyBytes / 1048576.0, rounds);
    std::printf("  %lld parts of a few bytes: answered (HTTP %d) after %.1f ms, the next request after %.1f ms\n",
                static_cast<long long>(tinyCount), tinyStatus, median(tinyMs), median(tinyNext));
    std::printf("  one file part (baseline): answered (HTTP %d) after %.1f ms, the next request after %.1f ms\n",
                oneStatus, median(oneMs), median(oneNext));
    std::printf("  ratio tiny parts / one part: answer %.2fx, next request %.2fx\n", median(tinyMs) / median(oneMs),
                median(tinyNext) / median(oneNext));
    std::printf("  tiny parts at an operator with a 1 MB limit: answered (HTTP %d) after %.1f ms, the next request after %.1f ms\n",
                refusedStatus, median(refusedMs), median(refusedNext));
    std::printf("  the reader alone: tiny parts %.1f ms, one part %.1f ms (%.2fx)\n", median(tinyDecode), median(oneDecode),
                median(tinyDecode) / median(oneDecode));

    thread.run([server, limited] {
        delete server;
        delete limited;
    });
    return 0;
}
