#pragma once

#include <QByteArray>
#include <QString>

// Tells whether a file changed since it was last read, for the stores and settings read on every
// request: one stat instead of a read.
namespace FileStamp {
// Device, inode, size and change time in nanoseconds; "absent" when there is no file; empty when
// it changed in the last two seconds: file times move in clock ticks, so a second change within
// the same tick would leave the same stamp, and such a file must be read again. (The change time,
// unlike the modification time, is the system's own: every write moves it and nobody can set it
// back.) "Now" is the app's clock, so a test can let a file settle without waiting.
QByteArray of(const QString &path);
} // namespace FileStamp
