#pragma once

#include "QZUserInformationTool.h"

// Shared set-up of the pages' tests: the logged-in driver they act for.
namespace PagesTest {

inline void storeDriver(const QString &userId = QStringLiteral("57"))
{
    QZUserInformationModel driver;
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString(""));
    driver.user_id = userId;
    driver.mobile = QStringLiteral("13800000000");
    driver.city_id = QStringLiteral("131");
    driver.pop_code = QStringLiteral("P5701");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
}

} // namespace PagesTest
