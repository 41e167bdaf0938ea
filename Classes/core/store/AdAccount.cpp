/*
 * Keeps the 14 advertisement texts addressable by archive key through two parallel lists, the keys
 * and the field addresses. Because every read and write goes through that one lookup, toMap,
 * fromMap and equality all cover the same fields. fromServerElement fills a record from a server
 * element, with integer keys made into integer text.
 */
#include "AdAccount.h"

#include "ValueText.h"

const QStringList &AdAccount::archiveKeys()
{
    // The position of each key must match the field at the same position in field(), so a new
    // field needs an entry in both lists.
    static const QStringList keys{"id",      "state",    "start_time", "end_time", "city_id", "content", "name",
                                  "obj_type", "pic_url", "pos_type",   "title",    "url",     "duration", "version"};
    return keys;
}

QString *AdAccount::field(const QString &archiveKey)
{
    QString *const fields[] = {&adId,     &state,   &start_time, &end_time, &city_id, &content,  &name,
                               &obj_type, &pic_url, &pos_type,   &title,    &url,     &duration, &version};
    // An unknown key gives -1 and a null result, so setValue does nothing and value returns an
    // empty string.
    const int index = static_cast<int>(archiveKeys().indexOf(archiveKey));
    return index >= 0 ? fields[index] : nullptr;
}

QString AdAccount::value(const QString &archiveKey) const
{
    // The const_cast only reuses the lookup; field() returns an address and changes nothing.
    const QString *f = const_cast<AdAccount *>(this)->field(archiveKey);
    return f ? *f : QString();
}

void AdAccount::setValue(const QString &archiveKey, const QString &text)
{
    if (QString *f = field(archiveKey))
        *f = text;
}

QVariantMap AdAccount::toMap() const
{
    QVariantMap map;
    for (const QString &key : archiveKeys())
        map.insert(key, value(key));
    return map;
}

bool AdAccount::fromMap(const QVariantMap &map)
{
    for (const QString &key : archiveKeys()) {
        // All 14 keys are checked before any is written, so a rejected map leaves the record
        // unchanged. A missing key yields an invalid QVariant, which fails the check.
        if (map.value(key).metaType().id() != QMetaType::QString)
            return false;
    }
    for (const QString &key : archiveKeys())
        setValue(key, map.value(key).toString());
    return true;
}

AdAccount AdAccount::fromServerElement(const QVariantMap &element)
{
    static const QStringList integerKeys{"id", "state", "city_id", "pos_type", "duration", "version"};
    AdAccount record;
    for (const QString &key : archiveKeys()) {
        const QVariant v = element.value(key);
        // Integer keys go through ValueText::integerValue and QString::number; all other keys go
        // through ValueText::describe.
        record.setValue(key, integerKeys.contains(key) ? QString::number(ValueText::integerValue(v))
                                                       : ValueText::describe(v));
    }
    return record;
}
