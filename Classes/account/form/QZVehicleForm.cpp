/*
 * Holds static helpers that work on the driver-and-vehicle part of a form kept as a QVariantMap.
 * Validation reads each value as text through ValueText::describe and treats what
 * Public::checkEmptyWithString calls empty as missing. The two apply methods copy a picker's
 * choice into the form keys that validation and submission read.
 */
#include "QZVehicleForm.h"

#include "Public.h"
#include "ValueText.h"

QString QZVehicleForm::validationError(const QVariantMap &form)
{
    auto text = [&form](const char *key) { return ValueText::describe(form.value(QLatin1String(key))); };
    auto empty = [&text](const char *key) { return Public::checkEmptyWithString(text(key)); };
    if (empty("name"))
        return QStringLiteral("请输入姓名!");
    if (empty("platenumber") || empty("platenumberArea"))
        return QStringLiteral("车牌号不正确!");
    if (empty("DrivingPermitNo"))
        return text("platenumberArea").startsWith(QStringLiteral("京")) ? QStringLiteral("请输入准驾证号/服务监督卡号!")
                                                                        : QStringLiteral("请输入身份证号!");
    if (empty("taxiCode"))
        return QStringLiteral("出租车公司代码不正确!");
    return {};
}

void QZVehicleForm::applyPlateArea(QVariantMap &form, const QVariantMap &choice)
{
    // The area is the two texts joined: a province short form "X" and city code "A" give "XA".
    form.insert(QStringLiteral("platenumberArea"), ValueText::describe(choice.value(QStringLiteral("provinceforshort"))) +
                                                       ValueText::describe(choice.value(QStringLiteral("cityCode"))));
    form.insert(QStringLiteral("cityid"), ValueText::describe(choice.value(QStringLiteral("cityID"))));
}

void QZVehicleForm::applyCompany(QVariantMap &form, const QVariantMap &company)
{
    form.insert(QStringLiteral("taxiCode"), ValueText::describe(company.value(QStringLiteral("tc_name"))));
    form.insert(QStringLiteral("taxiCompany"), ValueText::describe(company.value(QStringLiteral("simple_name"))));
}
