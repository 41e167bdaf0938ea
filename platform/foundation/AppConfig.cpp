#include "AppConfig.h"

#include "AppFolders.h"
#include "FileStamp.h"

#include <QHash>
#include <QSettings>

namespace {
// config.ini is read once and again only when it changes: settings are asked for on every request
// and every 5-second report.
QString fromConfigFile(const QString &name)
{
    static QString cachedPath;
    static QByteArray cachedStamp;
    static QHash<QString, QString> cachedValues;

    const QString path = AppFolders::home() + QStringLiteral("/config.ini");
    const QByteArray stamp = FileStamp::of(path);
    if (path != cachedPath || stamp.isEmpty() || stamp != cachedStamp) {
        cachedPath = path;
        cachedStamp = stamp;
        cachedValues.clear();
        QSettings ini(path, QSettings::IniFormat);
        for (const QString &key : ini.allKeys())
            cachedValues.insert(key, ini.value(key).toString());
    }
    return cachedValues.value(name);
}
} // namespace

QString AppConfig::text(const QString &name, const QString &defaultValue)
{
    const QString env = qEnvironmentVariable(("OUXUN_" + name.toUpper()).toUtf8().constData());
    if (!env.isEmpty())
        return env;
    const QString file = fromConfigFile(name);
    return file.isEmpty() ? defaultValue : file;
}

int AppConfig::integer(const QString &name, int defaultValue)
{
    bool ok = false;
    const int v = text(name, QString()).trimmed().toInt(&ok);
    return ok ? v : defaultValue;
}

QString AppConfig::source(const QString &name)
{
    if (!qEnvironmentVariable(("OUXUN_" + name.toUpper()).toUtf8().constData()).isEmpty())
        return QStringLiteral("environment");
    return fromConfigFile(name).isEmpty() ? QStringLiteral("default") : QStringLiteral("config.ini");
}
