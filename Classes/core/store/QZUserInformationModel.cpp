/*
 * Gives access by name to the driver's 19 text fields by pairing a fixed list of names with a
 * pointer table in the same order. toMap and fromMap both walk that list, so the archive keys are
 * exactly those names.
 */
#include "QZUserInformationModel.h"

const QStringList &QZUserInformationModel::fieldNames()
{
    static const QStringList names{"user_id", "mobile", "name", "haspwd", "head_img", "sex", "driving_licence",
                                   "simple_name", "tc_name", "car_num", "area", "car_type", "check_bz", "check_head",
                                   "device_type", "type", "login_token", "city_id", "pop_code"};
    return names;
}

QString *QZUserInformationModel::field(const QString &fieldName)
{
    // This table must follow the order of fieldNames. Index 0, "user_id", maps to &user_id, and
    // index 18, "pop_code", maps to &pop_code; a member out of place would read and write the
    // wrong field.
    QString *const fields[] = {&user_id,   &mobile,      &name,     &haspwd,     &head_img,    &sex,
                               &driving_licence, &simple_name, &tc_name, &car_num, &area,        &car_type,
                               &check_bz,  &check_head,  &device_type, &type,   &login_token, &city_id,
                               &pop_code};
    // An unknown name gives -1 and so nullptr. value then returns a null text and setValue does
    // nothing.
    const int index = static_cast<int>(fieldNames().indexOf(fieldName));
    return index >= 0 ? fields[index] : nullptr;
}

QString QZUserInformationModel::value(const QString &fieldName) const
{
    const QString *f = const_cast<QZUserInformationModel *>(this)->field(fieldName);
    return f ? *f : QString();
}

void QZUserInformationModel::setValue(const QString &fieldName, const QString &text)
{
    if (QString *f = field(fieldName))
        *f = text;
}

QVariantMap QZUserInformationModel::toMap() const
{
    QVariantMap map;
    for (const QString &f : fieldNames())
        map.insert(f, value(f));
    return map;
}

bool QZUserInformationModel::fromMap(const QVariantMap &map)
{
    for (const QString &f : fieldNames()) {
        const QVariant v = map.value(f);
        // All 19 fields are checked before any is set, so a bad map leaves the model unchanged. A
        // missing key yields an invalid QVariant, whose type is not QString, and so also fails.
        if (v.metaType().id() != QMetaType::QString)
            return false;
    }
    for (const QString &f : fieldNames())
        setValue(f, map.value(f).toString());
    return true;
}
