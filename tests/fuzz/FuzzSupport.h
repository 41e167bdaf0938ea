#pragma once

#include <QByteArray>
#include <QString>
#include <cstddef>
#include <cstdint>

class ManualClock;

// What every harness sets up once: the app's folder in a fresh temporary folder, a headless
// application object, a manual clock that only the harness moves, and the log silenced (a crash
// report is what matters). Harnesses that reach voice output record it instead of playing it.
namespace Fuzz {

void setUp(bool widgets);
ManualClock &clock();
// Runs what the last input queued (posted calls, deferred deletes).
void drain();
inline QByteArray bytes(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
// Stops the run with a message: an input broke a promise of the code under test.
[[noreturn]] void fail(const char *what, const QString &detail = QString());

} // namespace Fuzz
