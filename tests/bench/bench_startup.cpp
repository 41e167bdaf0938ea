// Start-up of ouxun-driver as a separate process against an in-process ouxun-operator, each figure
// against a bare Qt Widgets window of the same size and scale with Chinese text (bench_barewindow),
// measured in the same run, in turn with the app:
//   1. process start to the launch page's first painted frame (nobody logged in), over several runs;
//   2. the app's resident memory once the root screen shows (a stored driver, no advertisement due).
// Run by hand: bench_startup [runs]   (headless; the app is the one built beside this benchmark)
#include "OperatorServer.h"
#include "PhoneScreen.h"
#include "QZUserInformationTool.h"
#include "UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

using namespace OuxunOperator;

namespace {
struct Run {
    double firstFrameMs = -1;
    qint64 rssKb = -1;
};

QProcessEnvironment appEnvironment(const OperatorServer &op, const QString &home)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    // The app draws headless at the phone's scale; the bare window is drawn at the same one.
    if (!env.contains("QT_SCALE_FACTOR"))
        env.insert("QT_SCALE_FACTOR", QString::number(PhoneScreen::main().scale()));
    env.insert("OUXUN_HOME", home);
    env.insert("OUXUN_API_HOST", op.apiHost());
    env.insert("OUXUN_LOCATION_HOST", "127.0.0.1");
    env.insert("OUXUN_LOCATION_UDP_PORT", QString::number(op.locationUdpPort()));
    env.insert("OUXUN_LOCATION_HTTP_PORT", QString::number(op.locationHttpPort()));
    env.insert("OUXUN_PUSH_HOST", "127.0.0.1");
    env.insert("OUXUN_PUSH_PORT", QString::number(op.pushPort()));
    env.insert("OUXUN_SCREEN_VIEW_PORT", "0");
    env.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
    env.remove("DISPLAY");
    env.remove("WAYLAND_DISPLAY");
    return env;
}

qint64 residentKb(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void settle(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents();
        QThread::msleep(20);
    }
}

// Starts a program and waits for a line of its log; the elapsed time since the start, or -1.
double runUntil(QProcess &app, const QProcessEnvironment &env, const char *program, const QByteArray &line,
                int timeoutMs)
{
    app.setProcessEnvironment(env);
    app.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer clock;
    clock.start();
    app.start(QString::fromLocal8Bit(program), {});
    QByteArray log;
    while (clock.elapsed() < timeoutMs) {
        if (!app.waitForReadyRead(50)) {
            if (app.state() == QProcess::NotRunning)
                break;
            QCoreApplication::processEvents();
            continue;
        }
        log += app.readAll();
        if (log.contains(line))
            return clock.nsecsElapsed() / 1e6;
        QCoreApplication::processEvents();
    }
    std::fprintf(stderr, "no \"%s\" in the app's log:\n%s\n", line.constData(), log.right(2000).constData());
    return -1;
}

void stop(QProcess &app)
{
    app.terminate();
    if (!app.waitForFinished(5000))
        app.kill();
    app.waitForFinished(2000);
}
} // namespace

int main(int argc, char *argv[])
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication qapp(argc, argv);
    const int runs = argc > 1 ? std::max(1, atoi(argv[1])) : 5;

    OperatorServer op(Options::forTests());
    QString error;
    if (!op.start(&error)) {
        std::fprintf(stderr, "operator: %s\n", qPrintable(error));
        return 1;
    }

    // 1. First frame of the launch page, nobody logged in, in turn with the bare window's.
    QList<double> frames, bareFrames;
    for (int i = 0; i < runs + 1; ++i) {
        QTemporaryDir home;
        QProcess app;
        const double ms = runUntil(app, appEnvironment(op, home.path()), OUXUN_DRIVER_PATH,
                                   "launch page: first frame painted", 30000);
        stop(app);
        QProcess bare;
        const double bareMs = runUntil(bare, appEnvironment(op, home.path()), OUXUN_BAREWINDOW_PATH,
                                       "bare window: first frame painted", 30000);
        stop(bare);
        if (ms < 0 || bareMs < 0)
            return 1;
        if (i == 0)
            continue; // warm-up: the files come into the page cache
        frames << ms;
        bareFrames << bareMs;
    }
    std::sort(frames.begin(), frames.end());
    std::sort(bareFrames.begin(), bareFrames.end());
    const double frame = frames[frames.size() / 2];
    const double bareFrame = bareFrames[bareFrames.size() / 2];
    std::printf("process start to the first frame: app median %.0f ms (best %.0f, worst %.0f), bare window median "
                "%.0f ms: %.2fx (%d runs)\n",
                frame, frames.first(), frames.last(), bareFrame, frame / bareFrame, int(frames.size()));

    // 2. Resident memory with the root screen: a stored driver and no advertisement due.
    DriverSeed seed;
    seed.mobile = QStringLiteral("13800000000");
    seed.password = QStringLiteral("123456");
    seed.token = QStringLiteral("bench-token");
    const qint64 driverId = op.seedDriver(seed);
    op.setAdvertisement(0, {{"end_time", "2000-01-01 00:00:00"}});
    QTemporaryDir home;
    qputenv("OUXUN_HOME", home.path().toUtf8());
    UserDefaults::reopen();
    QZUserInformationModel driver;
    driver.user_id = QString::number(driverId);
    driver.mobile = seed.mobile;
    driver.login_token = seed.token;
    driver.city_id = QStringLiteral("131");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);

    QProcess app;
    const double rootMs =
        runUntil(app, appEnvironment(op, home.path()), OUXUN_DRIVER_PATH, "going to the root screen", 30000);
    if (rootMs < 0)
        return 1;
    settle(3000); // the root screen's first requests and paints
    const qint64 rss = residentKb(app.processId());
    stop(app);
    QProcess bare;
    if (runUntil(bare, appEnvironment(op, home.path()), OUXUN_BAREWINDOW_PATH, "bare window: first frame painted",
                 30000) < 0)
        return 1;
    settle(3000);
    const qint64 bareRss = residentKb(bare.processId());
    stop(bare);
    std::printf("resident memory with the root screen: %.1f MB, bare window %.1f MB: %.2fx (root after %.0f ms)\n",
                rss / 1024.0, bareRss / 1024.0, double(rss) / bareRss, rootMs);
    return rss > 0 && bareRss > 0 ? 0 : 1;
}
