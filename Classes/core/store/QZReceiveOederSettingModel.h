#pragma once

#include <QString>
#include <QVariantMap>

// One driver's order-receiving settings as texts. A field is null when its key was missing.
class QZReceiveOederSettingModel {
public:
    QString driverState;               // "1".."4", the duty state code
    QString soundState;                // "1" speak and play cues, "0" silent
    QString receiveOrderType;          // "0" all, "1" immediate only, "2" appointment only
    QString receiveOrderDistanceType;  // "0" no limit, "1".."4" km (immediate only)
    QString receiveOrderReadSpeedType; // "0" normal, "1" fast

    QZReceiveOederSettingModel() = default;
    // Each field from the equal key: a text as it is, a number as its decimal text; a missing key,
    // or a value that is no text or number, leaves the field null.
    explicit QZReceiveOederSettingModel(const QVariantMap &dictionary);
    // The fields that are set, under their names.
    QVariantMap toDictionary() const;

    bool operator==(const QZReceiveOederSettingModel &) const = default;
};
