#include "AppConfig.h"

#include "AppFolders.h"

#include <QFile>
#include <QSettings>

namespace {
QString fromConfigFile(const QString &name)
{
    const QString path = AppFolders::home() + QStringLiteral("/config.ini");
    if (!QFile::exists(path))
        return {};
    QSettings ini(path, QSettings::IniFormat);
    return ini.value(name).toString();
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
