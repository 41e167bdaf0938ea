/*
 * Reads and writes one XML property list that holds every driver's settings, keyed by driver id.
 * load caches the parsed root against both a file stamp and the raw bytes, so the repeated reads
 * made on each new order usually skip the parse. save rewrites the whole dictionary through
 * getFilePath, which first creates an empty file when none exists.
 */
#include "ReceiveOrederSettingTool.h"

#include "AppFolders.h"
#include "FileStamp.h"
#include "PropertyList.h"
#include "QZUserInformationTool.h"

#include <QFile>

namespace {
const char kFileName[] = "receiveOrederSetting.plist";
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
    const QByteArray stamp = FileStamp::of(AppFolders::documentPathAsIs(QLatin1String(kFileName)));
    // An empty stamp never matches, so a file that gives no stamp is read on every call.
    if (stamp.isEmpty() || stamp != lastStat_) {
        // The stamp was taken before the read: a change in between only makes the next call read again.
        QFile file(getFilePath());
        const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        // Empty bytes are always parsed again, so an unreadable file never keeps an old parse.
        // Equal non-empty bytes keep lastRoot_ without parsing, for example when only the file's
        // time changed.
        if (bytes.isEmpty() || bytes != lastText_) {
            lastRoot_ = PropertyList::parse(bytes);
            lastText_ = bytes;
        }
        // Clearing the stamp after an empty read makes the next call read the file again instead
        // of trusting the cache.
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
    // An entry that is not a map, or is an empty map, counts as missing and falls through to the
    // defaults.
    if (readable && !userId.isEmpty()) {
        const QVariant entry = all.value(userId);
        if (entry.metaType().id() == QMetaType::QVariantMap && !entry.toMap().isEmpty())
            return entry.toMap();
    }
    const QVariantMap defaults = defaultSettings();
    // Defaults are written only when the whole file read as a dictionary, so an unreadable file is
    // never replaced by one that holds just this driver.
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
