// ouxun-operator: the operator's business API, location server and push gateway on this machine, for
// the driver app's demo and tests. See operator/README.md.
#include "ControlInterface.h"
#include "DemoMode.h"
#include "OperatorServer.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QStandardPaths>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

using namespace OuxunOperator;

namespace {

// Leaves *port unchanged when the flag is absent, so the value already there (from the environment
// or a local default) is kept. "70000", "-1" or "abc" print a message and return false, which main
// turns into exit status 2.
bool readPort(const QCommandLineParser &parser, const QString &name, quint16 *port)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < 0 || value > 65535) {
        std::fprintf(stderr, "--%s: not a port: %s\n", qPrintable(name), qPrintable(parser.value(name)));
        return false;
    }
    *port = quint16(value);
    return true;
}

// Works like readPort but with a lower bound from the caller and no upper one. For example,
// --pay-delay passes -1, so "-1" (never) is accepted and "-2" is refused.
bool readInt(const QCommandLineParser &parser, const QString &name, int *target, int minimum)
{
    if (!parser.isSet(name))
        return true;
    bool ok = false;
    const int value = parser.value(name).toInt(&ok);
    if (!ok || value < minimum) {
        std::fprintf(stderr, "--%s: expected a number of at least %d: %s\n", qPrintable(name), minimum,
                     qPrintable(parser.value(name)));
        return false;
    }
    *target = value;
    return true;
}

// SIGINT, SIGTERM and SIGHUP (its terminal gone) end the event loop, so that the servers stop and the
// database closes as on a normal exit (folding its write-ahead log into the file). A signal handler may only do what is safe
// at any moment: it writes the signal's number into a socket pair, and the event loop reads it.
class StopSignals {
public:
    // fds_[0] is the end the handler writes to. fds_[1] is watched on the event loop. If
    // socketpair fails, no handler is installed and the signals keep their default action of
    // ending the process.
    explicit StopSignals(std::function<void(int)> stop) : stop_(std::move(stop))
    {
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_) != 0) {
            std::perror("ouxun-operator: socketpair");
            return;
        }
        // The handler is a plain static function, so it can only reach the write end through a
        // static. It is set before sigaction, so no installed handler ever sees it as -1.
        writeEnd_ = fds_[0];
        notifier_ = std::make_unique<QSocketNotifier>(fds_[1], QSocketNotifier::Read);
        // Runs on the event loop, outside signal context, where stop_ may do anything. One byte
        // read means one signal number.
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] {
            unsigned char signal = 0;
            if (::read(fds_[1], &signal, 1) == 1)
                stop_(signal);
        });
        struct sigaction action = {};
        action.sa_handler = &StopSignals::handle;
        sigemptyset(&action.sa_mask);
        // System calls that a signal interrupts are resumed instead of failing with EINTR.
        action.sa_flags = SA_RESTART;
        for (const int signal : kSignals)
            sigaction(signal, &action, nullptr);
    }
    // The handlers are reset first, so no handler can write after the descriptors close. The
    // notifier is destroyed before close, so it never watches a closed descriptor.
    ~StopSignals()
    {
        // A second signal while the program winds down ends it as usual.
        for (const int signal : kSignals)
            std::signal(signal, SIG_DFL);
        writeEnd_ = -1;
        notifier_.reset();
        for (const int fd : fds_) {
            if (fd >= 0)
                ::close(fd);
        }
    }
    StopSignals(const StopSignals &) = delete;
    StopSignals &operator=(const StopSignals &) = delete;

    // The signals that stop the program. name() maps them back, and any other number reads as
    // SIGINT.
    static constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
    static QString name(int signal)
    {
        switch (signal) {
        case SIGTERM: return QStringLiteral("SIGTERM");
        case SIGHUP: return QStringLiteral("SIGHUP");
        default: return QStringLiteral("SIGINT");
        }
    }

private:
    // Only write, which may be used in a handler, is called here. errno is saved and restored
    // because write can change it under the interrupted code.
    static void handle(int signal)
    {
        const int saved = errno;
        // Signal numbers fit in one byte, so each signal is one byte in the pair.
        const unsigned char byte = static_cast<unsigned char>(signal);
        if (writeEnd_ >= 0) {
            const ssize_t written = ::write(writeEnd_, &byte, 1);
            (void)written; // nothing more a handler can do about a full pipe
        }
        errno = saved;
    }

    // volatile sig_atomic_t lets the handler read a whole value even if the signal arrives
    // mid-update.
    static inline volatile std::sig_atomic_t writeEnd_ = -1;
    int fds_[2] = {-1, -1};
    std::unique_ptr<QSocketNotifier> notifier_;
    std::function<void(int)> stop_;
};

} // namespace

// The order of steps matters. Options start from the environment, then the demo presets apply,
// then the flags. The server then starts, followed by the optional control interface and the demo.
// Signal handling is installed last, just before the event loop.
int main(int argc, char **argv)
{
    // The operator draws its pictures (advertisement, payment codes) with fonts but never shows a window.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The platform variable must be set before QGuiApplication is built, since that picks the
    // platform plugin.
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("ouxun-operator"));
    qSetMessagePattern(QStringLiteral("%{time yyyy-MM-dd HH:mm:ss.zzz} %{if-warning}warning: %{endif}%{message}"));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Stand-in for the operator's servers: business API (HTTP), location server (UDP, and HTTP for the "
        "offline mark) and remote-push gateway (TCP). Ports default to OUXUN_API_HOST's port, "
        "OUXUN_LOCATION_UDP_PORT, OUXUN_LOCATION_HTTP_PORT and OUXUN_PUSH_PORT; the signing salt is "
        "OUXUN_SIGN_SALT."));
    parser.addHelpOption();
    const QList<QCommandLineOption> options = {
        {QStringLiteral("bind"), QStringLiteral("Address every server binds to (default 127.0.0.1)."), QStringLiteral("address")},
        {QStringLiteral("api-port"), QStringLiteral("Business API port (default 8080)."), QStringLiteral("port")},
        {QStringLiteral("udp-port"), QStringLiteral("Location server UDP port (default 8081)."), QStringLiteral("port")},
        {QStringLiteral("location-http-port"), QStringLiteral("Location server HTTP port (default 8087)."), QStringLiteral("port")},
        {QStringLiteral("push-port"), QStringLiteral("Push gateway port (default 8089)."), QStringLiteral("port")},
        {QStringLiteral("control-port"), QStringLiteral("Control interface port on 127.0.0.1 (default 8088)."), QStringLiteral("port")},
        {QStringLiteral("no-control"), QStringLiteral("No control interface.")},
        {QStringLiteral("data"), QStringLiteral("SQLite file of the operator's state (default: in memory; with --demo a file in the user's data folder)."), QStringLiteral("file")},
        {QStringLiteral("demo"), QStringLiteral("Seed a demo driver and make an order near it every half minute.")},
        {QStringLiteral("demo-mobile"), QStringLiteral("Demo driver's phone number (default 13800000000)."), QStringLiteral("number")},
        {QStringLiteral("demo-password"), QStringLiteral("Demo driver's password (default 123456)."), QStringLiteral("password")},
        {QStringLiteral("demo-interval"), QStringLiteral("Seconds between demo orders (default 30)."), QStringLiteral("seconds")},
        {QStringLiteral("pay-delay"), QStringLiteral("Milliseconds until the passenger pays online (default 3000; demo 8000; -1 never)."), QStringLiteral("ms")},
        {QStringLiteral("rate-delay"), QStringLiteral("Milliseconds until the passenger rates the driver after payment (default never; demo 15000; -1 never)."), QStringLiteral("ms")},
        {QStringLiteral("resend-interval"), QStringLiteral("Milliseconds before an unacknowledged datagram is sent again (default 3000)."), QStringLiteral("ms")},
        {QStringLiteral("max-resends"), QStringLiteral("Times a datagram is sent again at most (default 3)."), QStringLiteral("count")},
        {QStringLiteral("signature-window"), QStringLiteral("Seconds a signature's timestamp may be off (default 300)."), QStringLiteral("seconds")},
        {QStringLiteral("app-version"), QStringLiteral("Version number answered by More/update, e.g. 150 for 1.5.0."), QStringLiteral("number")},
        {QStringLiteral("max-body-mb"), QStringLiteral("Largest request body taken, in MB; a larger one is answered 413 (default 32)."), QStringLiteral("MB")},
        {QStringLiteral("log-mb"), QStringLiteral("MB of bodies, files and replies the request log keeps at most (default 128)."), QStringLiteral("MB")},
    };
    parser.addOptions(options);
    // process() prints and exits by itself on --help or an unknown option.
    parser.process(app);

    Options config = Options::fromEnvironment();
    const bool demo = parser.isSet(QStringLiteral("demo"));
    // The demo presets go in before the flags are read, so "--demo --pay-delay -1" still means the
    // passenger never pays.
    if (demo) {
        config.passengerPayDelayMs = 8000;
        config.passengerRateDelayMs = 15000;
    }
    if (parser.isSet(QStringLiteral("bind"))) {
        config.bindAddress = QHostAddress(parser.value(QStringLiteral("bind")));
        // Text that QHostAddress cannot parse gives a null address; that is a usage error (status
        // 2).
        if (config.bindAddress.isNull()) {
            std::fprintf(stderr, "--bind: not an address: %s\n", qPrintable(parser.value(QStringLiteral("bind"))));
            return 2;
        }
    }
    // Values that Options does not hold get their defaults here.
    quint16 controlPort = 8088;
    int demoInterval = 30;
    int appVersion = -1;
    // The byte limits are turned into whole MB so that readInt can overwrite them. A limit of
    // 33554432 bytes becomes 32 and then 33554432 again. A limit that is not a whole number of MB
    // is rounded down, even without the flag.
    int maxBodyMb = int(config.maxBodyBytes >> 20);
    int logMb = int(config.logBytes >> 20);
    // Stops at the first bad flag. Usage errors exit with 2; failures to start exit with 1.
    if (!readPort(parser, QStringLiteral("api-port"), &config.apiPort)
        || !readPort(parser, QStringLiteral("udp-port"), &config.locationUdpPort)
        || !readPort(parser, QStringLiteral("location-http-port"), &config.locationHttpPort)
        || !readPort(parser, QStringLiteral("push-port"), &config.pushPort)
        || !readPort(parser, QStringLiteral("control-port"), &controlPort)
        || !readInt(parser, QStringLiteral("demo-interval"), &demoInterval, 1)
        || !readInt(parser, QStringLiteral("pay-delay"), &config.passengerPayDelayMs, -1)
        || !readInt(parser, QStringLiteral("rate-delay"), &config.passengerRateDelayMs, -1)
        || !readInt(parser, QStringLiteral("resend-interval"), &config.resendIntervalMs, 1)
        || !readInt(parser, QStringLiteral("max-resends"), &config.maxResends, 0)
        || !readInt(parser, QStringLiteral("signature-window"), &config.signatureWindowSeconds, 1)
        || !readInt(parser, QStringLiteral("app-version"), &appVersion, 0)
        || !readInt(parser, QStringLiteral("max-body-mb"), &maxBodyMb, 1)
        || !readInt(parser, QStringLiteral("log-mb"), &logMb, 1))
        return 2;
    // Widening before the shift keeps large values from overflowing an int: 4096 MB shifted as an
    // int would not fit.
    config.maxBodyBytes = qint64(maxBodyMb) << 20;
    config.logBytes = qint64(logMb) << 20;

    // No --data and no --demo leaves the path empty, which means the state is kept in memory.
    config.databasePath = parser.value(QStringLiteral("data"));
    if (config.databasePath.isEmpty() && demo) {
        const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
        QDir().mkpath(folder);
        config.databasePath = folder + QStringLiteral("/operator.sqlite");
    }
    // Makes the parent folder of a path given with --data as well, so that the database file can
    // be created.
    if (!config.databasePath.isEmpty())
        QDir().mkpath(QFileInfo(config.databasePath).absolutePath());

    OperatorServer server(config);
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "ouxun-operator: %s\n", qPrintable(error));
        return 1;
    }
    server.log(config.databasePath.isEmpty() ? QStringLiteral("state kept in memory")
                                             : QStringLiteral("state in %1").arg(config.databasePath));
    // -1 means --app-version was not given; 0 is a valid version.
    if (appVersion >= 0)
        server.setAppVersion(appVersion, QStringLiteral("1. 优化接单提醒\n2. 修复已知问题"));

    // Built even with --no-control, only not started, so its lifetime matches the other objects in
    // main.
    ControlInterface control(server);
    if (!parser.isSet(QStringLiteral("no-control"))) {
        if (!control.start(controlPort, &error)) {
            std::fprintf(stderr, "ouxun-operator: %s\n", qPrintable(error));
            return 1;
        }
        server.log(QStringLiteral("control interface on http://127.0.0.1:%1/control/status").arg(control.port()));
    }

    DemoMode::Settings demoSettings;
    if (parser.isSet(QStringLiteral("demo-mobile")))
        demoSettings.mobile = parser.value(QStringLiteral("demo-mobile"));
    if (parser.isSet(QStringLiteral("demo-password")))
        demoSettings.password = parser.value(QStringLiteral("demo-password"));
    demoSettings.intervalMs = demoInterval * 1000;
    // Always built, but started only with --demo. Without it, the demo-mobile, demo-password and
    // demo-interval flags have no effect.
    DemoMode demoMode(server, demoSettings);
    if (demo)
        demoMode.start();

    // Installed after startup, so a signal during startup still kills the process at once through
    // the default action.
    StopSignals stopSignals([&server](int signal) {
        server.log(QStringLiteral("stopping on %1").arg(StopSignals::name(signal)));
        QCoreApplication::quit();
    });
    // exec returns once the stop callback calls quit(). server.stop() then runs on the normal
    // path, before the objects in main are destroyed.
    const int status = app.exec();
    server.stop();
    server.log(QStringLiteral("stopped"));
    return status;
}
