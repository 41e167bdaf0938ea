#include "AppFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace {
QString documentsAsIs() { return AppFolders::home() + QStringLiteral("/Documents"); }
} // namespace

QString AppFolders::home()
{
    const QString fromEnv = qEnvironmentVariable("OUXUN_HOME");
    const QString path = QDir::cleanPath(fromEnv.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
                                                                 + QStringLiteral("/ouxun-driver")
                                                           : fromEnv);
    // Asked for on every request and settings read: the folder is made once for each place home is
    // in, not looked up on the disk every time (the folders below it still are, and make it again).
    static QString made;
    if (path != made)
        made = ensure(path);
    return path;
}

QString AppFolders::documents() { return ensure(documentsAsIs()); }

QString AppFolders::library() { return ensure(home() + QStringLiteral("/Library")); }

QString AppFolders::caches() { return ensure(library() + QStringLiteral("/Caches")); }

QString AppFolders::documentPath(const QString &name) { return documents() + QLatin1Char('/') + name; }

QString AppFolders::documentPathAsIs(const QString &name) { return documentsAsIs() + QLatin1Char('/') + name; }

QString AppFolders::ensure(const QString &path)
{
    QDir dir(path);
    if (!dir.exists()) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}
