#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QVariantMap>

// Every driver's order-receiving settings, kept in "receiveOrederSetting.plist" (an XML property
// list: a dictionary keyed by driver id of dictionaries of five texts). Each change rewrites the
// whole file atomically; a file that does not read as a dictionary is never overwritten.
class ReceiveOrederSettingTool {
public:
    static ReceiveOrederSettingTool &instance();

    // The file's path; makes the file with an empty dictionary when it does not exist.
    QString getFilePath();

    // That driver's settings as stored (whatever keys the entry holds), or the defaults when the
    // driver has no entry yet; the defaults are then stored for the driver when an id is given.
    QVariantMap readReceiveOrederSettingByUserid(const QString &userId);
    // Replaces the driver's entry and rewrites the file. Without a driver id nothing is written.
    void writeReceiveOrederSettingWithSource(const QVariantMap &settings, const QString &userId);
    void modifyReceiveOrederSettingWithSource(const QVariantMap &settings, const QString &userId)
    {
        writeReceiveOrederSettingWithSource(settings, userId);
    }

    // The stored driver's settings (the defaults while no driver is stored).
    QVariantMap currentDriverSettings();

    static QVariantMap defaultSettings();

private:
    ReceiveOrederSettingTool() = default;
    // The whole file, or nothing when it does not read as a dictionary.
    bool load(QVariantMap *all);
    void save(const QVariantMap &all);
    QByteArray lastText_;  // the file's text as last read, and what it parsed to
    QVariant lastRoot_;
    QByteArray lastStat_;  // the file's identity, size and time when it was read
};
