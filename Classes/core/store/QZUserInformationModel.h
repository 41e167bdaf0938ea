#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

// The logged-in driver: 19 texts, archived under keys equal to their names.
class QZUserInformationModel {
public:
    QString user_id, mobile, name, haspwd, head_img, sex, driving_licence, simple_name, tc_name, car_num, area,
        car_type, check_bz, check_head, device_type, type, login_token, city_id, pop_code;

    // The field names in archive order.
    static const QStringList &fieldNames();

    QString value(const QString &field) const;
    void setValue(const QString &field, const QString &text);

    QVariantMap toMap() const;
    // Reads the 19 texts; false when the map is not a driver record (a field missing or not a text).
    bool fromMap(const QVariantMap &map);

    bool operator==(const QZUserInformationModel &other) const { return toMap() == other.toMap(); }

private:
    QString *field(const QString &fieldName);
};
