#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The stored launch advertisement: 14 texts, archived under the keys the server names them by
// ("id" for adId).
class AdAccount {
public:
    QString adId, state, start_time, end_time, city_id, content, name, obj_type, pic_url, pos_type, title, url,
        duration, version;

    // The archive keys in field order.
    static const QStringList &archiveKeys();

    QString value(const QString &archiveKey) const;
    void setValue(const QString &archiveKey, const QString &text);

    QVariantMap toMap() const;
    // Reads the 14 texts; false when the map is no advertisement record (a key missing or not a text).
    bool fromMap(const QVariantMap &map);

    // A record from one element of the "Ad/getAdForCity" list: the integer fields as "%ld" of their
    // integer value, the others as "%@" ("(null)" for a missing key).
    static AdAccount fromServerElement(const QVariantMap &element);

    bool operator==(const AdAccount &other) const { return toMap() == other.toMap(); }

private:
    QString *field(const QString &archiveKey);
};
