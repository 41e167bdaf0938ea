#include "AppFolders.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

QString AppFolders::home()
{
    const QString fromEnv = qEnvironmentVariable("OUXUN_HOME");
    QString path = fromEnv.isEmpty()
        ? QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/ouxun-driver")
        : fromEnv;
    return ensure(QDir::cleanPath(path));
}

QString AppFolders::documents() { return ensure(home() + QStringLiteral("/Documents")); }

QString AppFolders::library() { return ensure(home() + QStringLiteral("/Library")); }

QString AppFolders::caches() { return ensure(library() + QStringLiteral("/Caches")); }

QString AppFolders::documentPath(const QString &name) { return documents() + QLatin1Char('/') + name; }

QString AppFolders::ensure(const QString &path)
{
    QDir dir(path);
    if (!dir.exists()) {
        QDir().mkpath(path);
        QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }
    return path;
}
