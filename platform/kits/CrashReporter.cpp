/*
 * Installs handlers for six fatal signals that write a plain-text crash report and then let the
 * process die of the same signal. start() does up front everything that needs memory or Qt: it
 * copies the reports folder and a header of app, version, channel and pid into static buffers,
 * warms up backtrace() and installs an alternate stack. onFatalSignal() then only formats into
 * fixed buffers and writes through a file descriptor, naming the file after the time and pid. Last
 * it restores the earlier action for the signal and raises it again.
 */
#include "CrashReporter.h"

#include "AppFolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QRegularExpression>

#include <csignal>
#include <cstring>
#include <ctime>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
// Everything the handler needs is prepared at start: inside a signal handler only plain writes to
// fixed buffers are safe.
constexpr int kSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT, SIGTRAP};
constexpr size_t kSignalCount = sizeof(kSignals) / sizeof(kSignals[0]);
// One saved action per entry of kSignals, at the same index, so restorePrevious can hand the
// signal back to whatever handled it before start().
struct sigaction previousActions[kSignalCount];
char folder[2048];
char header[1024];
// Set on entry to the handler; a second fatal signal while it is set skips the report.
volatile sig_atomic_t handling = 0;
bool started = false;
constexpr size_t kAltStackSize = 64 * 1024;
// Static so it exists before any fault; sigaltstack in start() points the handler here.
char altStack[kAltStackSize];

// Formats straight to a file descriptor with write(), without stdio or allocation.
struct Writer {
    int fd;
    void text(const char *s) const
    {
        size_t n = std::strlen(s);
        // write() may take fewer bytes than asked; the loop sends the rest and stops silently on
        // an error or a zero.
        while (n > 0) {
            const ssize_t w = ::write(fd, s, n);
            if (w <= 0)
                return;
            s += w;
            n -= static_cast<size_t>(w);
        }
    }
    // Digits are built backwards from the end of a 32-byte buffer. minDigits pads with zeros:
    // month 3 with minDigits 2 gives "03". Base 16 is used for the address.
    void number(unsigned long long v, unsigned base = 10, int minDigits = 1) const
    {
        char buf[32];
        int i = sizeof(buf) - 1;
        buf[i] = '\0';
        int digits = 0;
        do {
            buf[--i] = "0123456789abcdef"[v % base];
            v /= base;
            ++digits;
        } while ((v != 0 || digits < minDigits) && i > 0);
        text(buf + i);
    }
};

// Appends a decimal number to a buffer (the file name).
void appendNumber(char *buf, size_t size, unsigned long long v)
{
    // Digits are gathered least significant first and copied back in reverse: 1234 collects "4321"
    // and appends "1234".
    char digits[24];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0 && n < 24);
    size_t len = std::strlen(buf);
    // Copying stops one byte short of size so the terminator always fits; a number that does not
    // fit is cut off.
    while (n > 0 && len + 1 < size)
        buf[len++] = digits[--n];
    buf[len] = '\0';
}

void appendText(char *buf, size_t size, const char *s)
{
    size_t len = std::strlen(buf);
    while (*s && len + 1 < size)
        buf[len++] = *s++;
    buf[len] = '\0';
}

const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGILL: return "SIGILL";
    case SIGFPE: return "SIGFPE";
    case SIGABRT: return "SIGABRT";
    case SIGTRAP: return "SIGTRAP";
    default: return "signal";
    }
}

// The UTC date and time of Unix seconds, without the C library (days-from-civil, inverted).
void writeUtc(const Writer &out, long long seconds)
{
    // C++ division truncates toward zero, so for -1 seconds rest is -1 and is moved to 86399
    // seconds of the day before.
    long long days = seconds / 86400;
    long long rest = seconds % 86400;
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    // Days are counted in a calendar whose years start in March, so a leap day is the last day of
    // its year; 146097 is the number of days in 400 Gregorian years. Traced for 0 seconds: days
    // 719468, era 4, doe 135080, yoe 369, doy 306, mp 10, day 1, month 1, year 369 + 1600 + 1 =
    // 1970, giving 1970-01-01.
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    const long long day = doy - (153 * mp + 2) / 5 + 1;
    const long long month = mp < 10 ? mp + 3 : mp - 9;
    // January and February belong to the March-based year before, so they add one to it.
    const long long year = yoe + era * 400 + (month <= 2 ? 1 : 0);
    out.number(static_cast<unsigned long long>(year), 10, 4);
    out.text("-");
    out.number(static_cast<unsigned long long>(month), 10, 2);
    out.text("-");
    out.number(static_cast<unsigned long long>(day), 10, 2);
    out.text(" ");
    out.number(static_cast<unsigned long long>(rest / 3600), 10, 2);
    out.text(":");
    out.number(static_cast<unsigned long long>(rest / 60 % 60), 10, 2);
    out.text(":");
    out.number(static_cast<unsigned long long>(rest % 60), 10, 2);
    out.text(" UTC");
}

void restorePrevious(int sig)
{
    for (size_t i = 0; i < kSignalCount; ++i) {
        if (kSignals[i] == sig) {
            sigaction(sig, &previousActions[i], nullptr);
            return;
        }
    }
    signal(sig, SIG_DFL);
}

// Runs on the alternate stack for any of kSignals; info may carry the faulting address.
void onFatalSignal(int sig, siginfo_t *info, void *)
{
    if (handling) {
        // A fault while writing the report: give up on it and die.
        signal(sig, SIG_DFL);
        raise(sig);
        return;
    }
    handling = 1;

    // The clock is read once so the file name and the time line inside the report agree.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // 64 bytes past the folder leave room for "/crash-", two 20-digit numbers, a dash, ".txt" and
    // the terminator.
    char path[sizeof(folder) + 64];
    path[0] = '\0';
    appendText(path, sizeof(path), folder);
    appendText(path, sizeof(path), "/crash-");
    appendNumber(path, sizeof(path), static_cast<unsigned long long>(now.tv_sec));
    appendText(path, sizeof(path), "-");
    appendNumber(path, sizeof(path), static_cast<unsigned long long>(getpid()));
    appendText(path, sizeof(path), ".txt");

    // Mode 0600 keeps the report readable by its owner only; if the file cannot be opened the
    // process still dies the same way below.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        const Writer out{fd};
        out.text(header);
        out.text("time: ");
        writeUtc(out, now.tv_sec);
        out.text("\nsignal: ");
        out.text(signalName(sig));
        out.text(" (");
        out.number(static_cast<unsigned long long>(sig));
        out.text(")\n");
        // The address is written for SIGSEGV, SIGBUS, SIGILL and SIGFPE, for which the signal
        // information holds the faulting address.
        if (info && sig != SIGABRT && sig != SIGTRAP) {
            out.text("address: 0x");
            out.number(reinterpret_cast<unsigned long long>(info->si_addr), 16);
            out.text("\n");
        }
        out.text("backtrace:\n");
        void *frames[64];
        const int count = backtrace(frames, 64);
        // The frame names go straight into the file; the unwinder was already loaded in start().
        backtrace_symbols_fd(frames, count, fd);
        ::close(fd);
    }

    // Die of the same signal, through whatever handled it before us.
    restorePrevious(sig);
    // The signal is blocked while its own handler runs, so the raised one waits until this handler
    // returns and is then taken by the restored action.
    raise(sig);
}
} // namespace

QString CrashReporter::reportsFolder() { return AppFolders::ensure(AppFolders::library() + QStringLiteral("/CrashReports")); }

bool CrashReporter::isStarted() { return started; }

QStringList CrashReporter::reports()
{
    QDir dir(reportsFolder());
    // Sorted by modification time and reversed, so the list runs oldest to newest and last() is
    // the latest.
    QStringList files = dir.entryList({QStringLiteral("crash-*.txt")}, QDir::Files, QDir::Time | QDir::Reversed);
    for (QString &f : files)
        f = dir.filePath(f);
    return files;
}

bool CrashReporter::start(const QString &appKey, const QString &channel, const Config &config)
{
    // A later call answers true without looking at its key or channel.
    if (started)
        return true;
    static const QRegularExpression keyPattern(QStringLiteral("^[0-9a-fA-F]{32}$"));
    if (!keyPattern.match(appKey).hasMatch()) {
        qWarning() << "Crash reporter: the app key is not 32 hexadecimal digits; not started";
        return false;
    }

    const QByteArray dir = QFile::encodeName(reportsFolder());
    // The path must leave a byte for the terminator, which the copy below takes from the
    // QByteArray's own null byte.
    if (static_cast<size_t>(dir.size()) >= sizeof(folder)) {
        qWarning() << "Crash reporter: the app's folder path is too long; not started";
        return false;
    }
    std::memcpy(folder, dir.constData(), static_cast<size_t>(dir.size()) + 1);

    const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("ouxun-driver")
                                                                      : QCoreApplication::applicationName();
    const QString version = QCoreApplication::applicationVersion();
    // The header is cut to the fixed buffer's size less its terminator.
    const QByteArray text = QStringLiteral("app: %1\nversion: %2\nchannel: %3\npid: %4\n")
                                .arg(app, version.isEmpty() ? QStringLiteral("unknown") : version, channel)
                                .arg(QCoreApplication::applicationPid())
                                .toUtf8()
                                .left(sizeof(header) - 1);
    std::memcpy(header, text.constData(), static_cast<size_t>(text.size()));
    header[text.size()] = '\0';

    // The first backtrace() loads the unwinder; do that now rather than inside the handler.
    void *frame[1];
    backtrace(frame, 1);

    // A stack overflow leaves no stack for the handler: give it its own.
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = kAltStackSize;
    // Only the calling thread gets this stack; SA_ONSTACK below makes the handler run on it.
    sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // An empty mask blocks no other signal while the handler runs, besides the one being handled.
    sigemptyset(&action.sa_mask);
    for (size_t i = 0; i < kSignalCount; ++i)
        sigaction(kSignals[i], &action, &previousActions[i]);
    // Set only once every handler is in place, so a refused start leaves isStarted() false.
    started = true;

    if (config.debugModeEnabled) {
        qInfo().noquote() << "Crash reporter: started, channel" << channel << ", reports in" << reportsFolder();
        // The folder is listed only in debug mode.
        const QStringList earlier = reports();
        if (!earlier.isEmpty())
            qInfo().noquote() << "Crash reporter:" << earlier.size() << "report(s) from earlier runs, latest" << earlier.last();
    }
    return true;
}
