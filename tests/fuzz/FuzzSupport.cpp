#include "FuzzSupport.h"

#include "Clock.h"
#include "UserDefaults.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>

namespace Fuzz {

namespace {
ManualClock *manualClock = nullptr;
void silent(QtMsgType, const QMessageLogContext &, const QString &) {}
} // namespace

void setUp(bool widgets)
{
    // In memory where the system offers it: the stores sync every file they write, and a disk that
    // syncs thousands of times a second would be all the harness measures.
    static QTemporaryDir home(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/ouxun-fuzz-XXXXXX")
                                                                         : QDir::tempPath() + QStringLiteral("/ouxun-fuzz-XXXXXX"));
    qputenv("OUXUN_HOME", home.path().toUtf8());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("TZ", "Asia/Shanghai");
    qInstallMessageHandler(silent);
    static int argc = 1;
    static char name[] = "fuzz";
    static char *argv[] = {name, nullptr};
    if (widgets)
        new QApplication(argc, argv);
    else
        new QCoreApplication(argc, argv);
    UserDefaults::reopen();
    manualClock = new ManualClock;
    Clock::install(manualClock);
}

ManualClock &clock() { return *manualClock; }

void drain()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

void fail(const char *what, const QString &detail)
{
    std::fprintf(stderr, "fuzz: %s %s\n", what, qPrintable(detail));
    std::abort();
}

} // namespace Fuzz
