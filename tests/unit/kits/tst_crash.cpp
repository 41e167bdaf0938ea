// The crash reporter: a child process of this test starts it and then dies of a fatal signal.
#include "CrashReporter.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdlib>
#include <cstring>

namespace {
// A well-formed key of 32 hexadecimal digits; the report must not contain it.
const QString kKey = QStringLiteral("0123456789abcdef0123456789abcdef");

// Runs only in the child. Exit code 3 means start failed, and 4 means the requested way of dying
// did not kill the process or was not recognised.
[[noreturn]] int crashChild(const char *how, bool start)
{
    if (start && !CrashReporter::start(kKey, QStringLiteral("AppStore"), CrashReporter::defaultConfig()))
        std::exit(3);
    if (std::strcmp(how, "segv") == 0) {
        // volatile keeps the store through the null pointer from being removed by the compiler.
        volatile int *nowhere = nullptr;
        *nowhere = 1;
    } else if (std::strcmp(how, "abort") == 0) {
        std::abort();
    } else if (std::strcmp(how, "fpe") == 0) {
        // SIGFPE is raised directly instead of through an integer division.
        std::raise(SIGFPE);
    }
    std::exit(4);
}
} // namespace

class CrashTest : public QObject {
    Q_OBJECT
private slots:
    void fatalSignalLeavesAReport_data();
    void fatalSignalLeavesAReport();
    void nothingIsWrittenWithoutAStart();
    void aMalformedKeyLeavesTheReporterOff();

private:
    QStringList runChild(const QString &how, bool start, int *signal);
};

QStringList CrashTest::runChild(const QString &how, bool start, int *signal)
{
    QTemporaryDir home;
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Each child gets its own temporary home, so reports land in its Library/CrashReports and are
    // removed when runChild returns.
    env.insert(QStringLiteral("OUXUN_HOME"), home.path());
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {start ? QStringLiteral("--crash-child") : QStringLiteral("--crash-child-unguarded"), how});
    // QVERIFY returns from the function it is in, so it is wrapped in a void lambda inside this
    // value-returning helper.
    [&] { QVERIFY(child.waitForFinished(30000)); }();
    *signal = child.exitStatus() == QProcess::CrashExit ? child.exitCode() : -1;
    QStringList texts;
    QDir reports(home.path() + QStringLiteral("/Library/CrashReports"));
    for (const QString &name : reports.entryList({QStringLiteral("crash-*.txt")}, QDir::Files)) {
        QFile file(reports.filePath(name));
        [&] { QVERIFY(file.open(QIODevice::ReadOnly)); }();
        // Each report must not be readable by group or others.
        [&] { QCOMPARE(file.permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions()); }();
        texts << QString::fromUtf8(file.readAll());
    }
    return texts;
}

void CrashTest::fatalSignalLeavesAReport_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("line");
    // The expected line is the signal name followed by its number.
    QTest::newRow("null pointer") << "segv" << int(SIGSEGV) << "signal: SIGSEGV (11)";
    QTest::newRow("abort") << "abort" << int(SIGABRT) << "signal: SIGABRT (6)";
    QTest::newRow("arithmetic") << "fpe" << int(SIGFPE) << "signal: SIGFPE (8)";
}

void CrashTest::fatalSignalLeavesAReport()
{
    QFETCH(QString, how);
    QFETCH(int, signal);
    QFETCH(QString, line);
    int died = 0;
    const QStringList reports = runChild(how, true, &died);
    QCOMPARE(died, signal); // the process still dies of its signal
    // Exactly one report is written per crash.
    QCOMPARE(reports.size(), 1);
    const QString report = reports.first();
    QVERIFY2(report.contains(line), qPrintable(report));
    QVERIFY(report.contains(QStringLiteral("channel: AppStore\n")));
    QVERIFY(report.contains(QRegularExpression(QStringLiteral("time: 20\\d\\d-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d UTC"))));
    QVERIFY(report.contains(QStringLiteral("backtrace:\n")));
    QVERIFY(report.contains(QStringLiteral("tst_kits_crash"))); // frames name the executable
    QVERIFY(!report.contains(kKey));                            // the key stays out of the file
}

void CrashTest::nothingIsWrittenWithoutAStart()
{
    int died = 0;
    // Without start, no report is written, yet the child still dies of SIGSEGV.
    QVERIFY(runChild(QStringLiteral("segv"), false, &died).isEmpty());
    QCOMPARE(died, int(SIGSEGV));
}

void CrashTest::aMalformedKeyLeavesTheReporterOff()
{
    // The warning must appear; QTest fails the test if it does not.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not 32 hexadecimal digits")));
    QVERIFY(!CrashReporter::start(QStringLiteral("not-a-key"), QStringLiteral("AppStore"), CrashReporter::defaultConfig()));
    QVERIFY(!CrashReporter::isStarted());
}

int main(int argc, char **argv)
{
    // The child flags are checked before QCoreApplication is built, so the child crashes without
    // running the test slots.
    if (argc == 3 && std::strcmp(argv[1], "--crash-child") == 0)
        crashChild(argv[2], true);
    if (argc == 3 && std::strcmp(argv[1], "--crash-child-unguarded") == 0)
        crashChild(argv[2], false);
    QCoreApplication app(argc, argv);
    CrashTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_crash.moc"
