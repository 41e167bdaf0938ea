/*
 * Converts a settings dictionary into five text fields and back again. A field that came in null
 * is left out of toDictionary, so a key that was missing stays missing on the round trip.
 */
#include "QZReceiveOederSettingModel.h"

#include "ValueText.h"

namespace {
QString field(const QVariantMap &dictionary, const char *key)
{
    const QVariant value = dictionary.value(QLatin1String(key));
    // Any other type, such as a nested map or a list, gives a null field, just as an absent key
    // does.
    if (ValueText::isText(value) || ValueText::isNumber(value))
        return ValueText::describe(value);
    return QString();
}
} // namespace

QZReceiveOederSettingModel::QZReceiveOederSettingModel(const QVariantMap &dictionary)
    : driverState(field(dictionary, "driverState")), soundState(field(dictionary, "soundState")),
      receiveOrderType(field(dictionary, "receiveOrderType")),
      receiveOrderDistanceType(field(dictionary, "receiveOrderDistanceType")),
      receiveOrderReadSpeedType(field(dictionary, "receiveOrderReadSpeedType"))
{
}

QVariantMap QZReceiveOederSettingModel::toDictionary() const
{
    QVariantMap map;
    auto put = [&map](const char *key, const QString &value) {
        // The test is null, not empty, so a field holding an empty text is still written out.
        if (!value.isNull())
            map.insert(QLatin1String(key), value);
    };
    put("driverState", driverState);
    put("soundState", soundState);
    put("receiveOrderType", receiveOrderType);
    put("receiveOrderDistanceType", receiveOrderDistanceType);
    put("receiveOrderReadSpeedType", receiveOrderReadSpeedType);
    return map;
}
