#pragma once

#include <QString>
#include <QStringList>

// The crash reporter. Once started, a process that dies of a fatal signal (segmentation fault,
// bus error, illegal instruction, arithmetic fault, abort, trap) first writes a report into the
// app's folder, Library/CrashReports/crash-<unix time>-<pid>.txt: the app, its version and channel,
// the signal, the faulting address and a backtrace. The process then dies of the signal as before.
class CrashReporter {
public:
    struct Config {
        bool debugModeEnabled = false; // logs the start and the reports kept from earlier runs
    };

    CrashReporter() = delete;

    static Config defaultConfig() { return {}; }
    // Installs the handlers. The app key is 32 hexadecimal digits; another key is refused and the
    // reporter stays off. A second start changes nothing and answers true.
    static bool start(const QString &appKey, const QString &channel, const Config &config);
    static bool isStarted();

    static QString reportsFolder();
    // Reports written by earlier runs, oldest first.
    static QStringList reports();
};
