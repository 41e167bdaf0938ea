#include "ReceiveOrederSettingTool.h"

#include "AppFolders.h"
#include "PropertyList.h"
#include "QZUserInformationTool.h"

#include <QDateTime>
#include <QFile>

#include <sys/stat.h>

namespace {
const char kFileName[] = "receiveOrederSetting.plist";

// Device, inode, size and change time in nanoseconds; empty when the file is not there, and when
// it changed in the last two seconds: file times move in clock ticks, so a second change within
// the same tick would leave the same stamp. (The change time, unlike the modification time, is
// the system's own: every write moves it and nobody can set it back.)
QByteArray fileStamp(const QString &path)
{
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    if (QDateTime::currentSecsSinceEpoch() - qint64(info.st_ctim.tv_sec) < 2)
        return {};
    return QByteArray::number(qulonglong(info.st_dev)) + ':' + QByteArray::number(qulonglong(info.st_ino)) + ':'
        + QByteArray::number(qlonglong(info.st_size)) + ':' + QByteArray::number(qlonglong(info.st_ctim.tv_sec)) + '.'
        + QByteArray::number(qlonglong(info.st_ctim.tv_nsec));
}
} // namespace

ReceiveOrederSettingTool &ReceiveOrederSettingTool::instance()
{
    static ReceiveOrederSettingTool tool;
    return tool;
}

QVariantMap ReceiveOrederSettingTool::defaultSettings()
{
    return {{QStringLiteral("driverState"), QStringLiteral("1")},
            {QStringLiteral("soundState"), QStringLiteral("1")},
            {QStringLiteral("receiveOrderType"), QStringLiteral("0")},
            {QStringLiteral("receiveOrderDistanceType"), QStringLiteral("0")},
            {QStringLiteral("receiveOrderReadSpeedType"), QStringLiteral("0")}};
}

QString ReceiveOrederSettingTool::getFilePath()
{
    const QString path = AppFolders::documentPath(QLatin1String(kFileName));
    if (!QFile::exists(path))
        PropertyList::writeFile(path, QVariantMap(), PropertyList::Format::Xml);
    return path;
}

bool ReceiveOrederSettingTool::load(QVariantMap *all)
{
    // Every new order asks for the settings. A file with the identity, size and time it had when
    // it was last read holds what it held then; anything else is read (and parsed if its text
    // changed).
    const QByteArray stamp = fileStamp(AppFolders::documentPathAsIs(QLatin1String(kFileName)));
    if (stamp.isEmpty() || stamp != lastStat_) {
        // The stamp was taken before the read: a change in between only makes the next call read again.
        QFile file(getFilePath());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        if (bytes.isEmpty() || bytes != lastText_) {
            lastRoot_ = PropertyList::parse(bytes);
            lastText_ = bytes;
        }
        lastStat_ = bytes.isEmpty() ? QByteArray() : stamp;
    }
    if (lastRoot_.metaType().id() != QMetaType::QVariantMap)
        return false;
    *all = lastRoot_.toMap();
    return true;
}

void ReceiveOrederSettingTool::save(const QVariantMap &all)
{
    PropertyList::writeFile(getFilePath(), all, PropertyList::Format::Xml);
}

QVariantMap ReceiveOrederSettingTool::readReceiveOrederSettingByUserid(const QString &userId)
{
    QVariantMap all;
    const bool readable = load(&all);
    if (readable && !userId.isEmpty()) {
        const QVariant entry = all.value(userId);
        if (entry.metaType().id() == QMetaType::QVariantMap && !entry.toMap().isEmpty())
            return entry.toMap();
    }
    const QVariantMap defaults = defaultSettings();
    if (readable && !userId.isEmpty()) {
        all.insert(userId, defaults);
        save(all);
    }
    return defaults;
}

void ReceiveOrederSettingTool::writeReceiveOrederSettingWithSource(const QVariantMap &settings, const QString &userId)
{
    if (userId.isEmpty())
        return;
    QVariantMap all;
    if (!load(&all))
        return;
    all.insert(userId, settings);
    save(all);
}

QVariantMap ReceiveOrederSettingTool::currentDriverSettings()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    return readReceiveOrederSettingByUserid(driver ? driver->user_id : QString());
}
