#include "AppConfig.h"

#include "AppFolders.h"
#include "FileStamp.h"

#include <QFile>
#include <QHash>

namespace {
// A value as the INI line has it: quoted text keeps its spaces and semicolons (a backslash takes
// the next character as it is), unquoted text ends at a ';' comment and loses the spaces around it.
QString iniValue(QStringView raw)
{
    raw = raw.trimmed();
    if (!raw.startsWith(u'"')) {
        const qsizetype comment = raw.indexOf(u';');
        return (comment < 0 ? raw : raw.first(comment)).trimmed().toString();
    }
    QString value;
    for (qsizetype i = 1; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'"')
            break;
        if (c == u'\\' && i + 1 < raw.size())
            value += raw[++i];
        else
            value += c;
    }
    return value;
}

// The file's own text, read each time it changed: QSettings keeps a process-wide cache keyed on
// size and modification time, which an edit that keeps both (a copy that restores the time) fools.
QHash<QString, QString> readIni(const QString &path)
{
    QHash<QString, QString> values;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return values;
    QString section;
    const QString text = QString::fromUtf8(file.readAll());
    for (QStringView line : QStringView(text).split(u'\n')) {
        line = line.trimmed();
        if (line.startsWith(u'\uFEFF'))
            line = line.sliced(1).trimmed();
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.sliced(1, line.size() - 2).trimmed().toString();
            if (section.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
                section.clear();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        if (eq <= 0)
            continue;
        const QString key = line.first(eq).trimmed().toString();
        values.insert(section.isEmpty() ? key : section + u'/' + key, iniValue(line.sliced(eq + 1)));
    }
    return values;
}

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
        cachedValues = readIni(path);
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
