// ouxun-driver: the driver app. On a desktop it opens its phone-sized window; without a display it
// runs headless and serves a picture of its screen on loopback.
#include "AppDelegate.h"
#include "Application.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "ScreenViewServer.h"
#include "UpdateTools.h"
#include "WebView.h"

#include <QApplication>
#include <QLoggingCategory>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

// Info and above are shown by default for this category.
Q_LOGGING_CATEGORY(lcMain, "ouxun.main", QtInfoMsg)

namespace {
// Used when OUXUN_SCREEN_VIEW_PORT is missing, unreadable or outside 0–65535.
constexpr quint16 kDefaultScreenViewPort = 8090;
// Index 1 is written by the signal handler, index 0 is read in the event loop.
int signalPipe[2] = {-1, -1};

// Only writes one byte: quitting the app from inside a signal handler isn't allowed, so the event
// loop does it when the byte arrives.
void onQuitSignal(int)
{
    const char byte = 1;
    [[maybe_unused]] const ssize_t n = ::write(signalPipe[1], &byte, 1);
}

// SIGINT and SIGTERM end the event loop, so that the app terminates as it should (channel closed,
// location stopped) instead of just vanishing.
void quitOnSignals(QCoreApplication &app)
{
    // If the pair can't be made, no handler is set up and both signals keep their default action.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char byte = 0;
        // Reading the byte empties the socket, so the notifier doesn't fire again for the same
        // signal.
        [[maybe_unused]] const ssize_t n = ::read(signalPipe[0], &byte, 1);
        qCInfo(lcMain) << "signal received, quitting";
        app.quit();
    });
    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset(&action.sa_mask);
    // System calls interrupted by the signal are restarted rather than failing.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

bool hasDisplay()
{
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}
} // namespace

int main(int argc, char *argv[])
{
    // A platform chosen by the user is kept; otherwise no display means the offscreen platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && !hasDisplay())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("QT_MESSAGE_PATTERN"))
        qSetMessagePattern(QStringLiteral("%{time hh:mm:ss.zzz} %{if-warning}warning %{endif}%{category}: %{message}"));
    // Both run before QApplication is built.
    PhoneScreen::prepareProcess();
    WebView::prepareProcess();

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("ouxun-driver"));
    QApplication::setApplicationVersion(QString::fromLatin1(UpdateTools::kAppVersion));
    quitOnSignals(app);

    AppDelegate delegate;
    Application &application = Application::shared();
    application.setDelegate(&delegate);

    std::unique_ptr<PhoneWindow> window(AppDelegate::instantiateMainWindow());
    delegate.setWindow(window.get());

    std::unique_ptr<ScreenViewServer> screenView;
    // Decided from the platform actually in use, so an explicit QT_QPA_PLATFORM=offscreen also
    // counts as headless.
    const bool headless = QGuiApplication::platformName() == QLatin1String("offscreen");
    const QByteArray portSetting = qgetenv("OUXUN_SCREEN_VIEW_PORT");
    // The server also starts on a desktop when a port is set; an unreadable value such as "abc"
    // still starts it, on 8090.
    if (headless || !portSetting.isEmpty()) {
        bool ok = false;
        const int port = portSetting.toInt(&ok);
        screenView = std::make_unique<ScreenViewServer>(window.get());
        if (screenView->listen(ok && port >= 0 && port <= 65535 ? quint16(port) : kDefaultScreenViewPort)) {
            // The address holds the run's token: only whoever reads this log can drive the app.
            const QString address = screenView->baseAddress();
            qCInfo(lcMain).noquote() << "screen view:" << address << "(a PNG of the screen;" << address + "live"
                                     << "keeps it fresh)";
        } else {
            qCWarning(lcMain) << "screen view: no port to listen on";
        }
    }

    qCInfo(lcMain).noquote() << "ouxun-driver" << UpdateTools::shortVersionString() << "on"
                             << QGuiApplication::platformName();
    // The window is launched after the server exists, so its first screens can already be looked
    // at.
    application.launch(window.get());
    const int status = app.exec();
    // Runs after the loop ends, whether by the window closing or by a signal; the server goes
    // before the window, and both before QApplication.
    application.terminate();
    screenView.reset();
    window.reset();
    return status;
}
