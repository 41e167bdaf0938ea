/*
 * Builds the stamp from a single stat call; a failing stat for any reason, not only a missing
 * file, gives the same marker.
 */
#include "FileStamp.h"

#include "Clock.h"

#include <QFile>

#include <sys/stat.h>

QByteArray FileStamp::of(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return QByteArrayLiteral("absent");
    // The change time counts in whole seconds here: a change at 100.9 s gives empty at 101.9 s but
    // a full stamp at 102.0 s.
    if (Clock::nowSeconds() - double(info.st_ctim.tv_sec) < 2)
        return {};
    return QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino)) + ':'
        + QByteArray::number(qlonglong(info.st_size)) + ':' + QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(info.st_ctim.tv_nsec));
}
