#pragma once

#include "FuzzSupport.h"

#include <QFile>
#include <QSaveFile>

// Puts the input in place of a stored file, as a damaged disk or an older app might leave it.
namespace Fuzz {
inline void writeStoredFile(const QString &path, const uint8_t *data, size_t size)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size)
        || !file.commit())
        fail("cannot write", path);
}
inline QByteArray readStoredFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}
} // namespace Fuzz

namespace Fuzz {
// A store that reads one record from its file: whatever the file holds, the store either has no
// record or has one that reads back unchanged once it is stored again.
template <class Store, class Record>
void recordSurvivesStoring(Store &store, const QString &path, const uint8_t *data, size_t size,
                           const Record *(Store::*current)() const, void (Store::*save)(const Record &))
{
    writeStoredFile(path, data, size);
    store.reload();
    if (!(store.*current)())
        return;
    const Record held = *(store.*current)();
    (store.*save)(held);
    store.reload();
    if (!(store.*current)() || !(*(store.*current)() == held))
        fail("a record read from its file does not survive being stored again:", path);
}
} // namespace Fuzz
