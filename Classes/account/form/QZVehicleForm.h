#pragma once

#include <QString>
#include <QVariantMap>

// The driver and vehicle part of the registration and personal-information forms: name, plate
// area and number, driving-permit or ID-card number, taxi company.
class QZVehicleForm {
public:
    // The first failed check, in this order, as its error text, or "" when it passes: "name",
    // "platenumber" with "platenumberArea", "DrivingPermitNo" (its text by the plate area),
    // "taxiCode". Values are taken as texts; "(null)" and "<null>" count as empty.
    static QString validationError(const QVariantMap &form);

    // The plate-area picker's choice: "platenumberArea" = "provinceforshort" then "cityCode",
    // "cityid" = "cityID".
    static void applyPlateArea(QVariantMap &form, const QVariantMap &choice);
    // The company picker's choice: "taxiCode" = "tc_name", "taxiCompany" = "simple_name".
    static void applyCompany(QVariantMap &form, const QVariantMap &company);
};
