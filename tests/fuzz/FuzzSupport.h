#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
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
// A text kept in a property list ends at its first NUL byte; a field read back is the same when
// it matches the held one up to there.
inline bool sameStoredValue(const QVariant &held, const QVariant &readBack)
{
    if (held.metaType().id() != QMetaType::QString)
        return held == readBack;
    return readBack.metaType().id() == QMetaType::QString
        && held.toString().section(QChar(0), 0, 0) == readBack.toString();
}

} // namespace Fuzz
