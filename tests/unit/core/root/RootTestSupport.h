#pragma once

#include "PropertyList.h"
#include "QZBaseBackViewController.h"
#include "QZUserInformationModel.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"

#include <QVariantMap>

// Shared set-up of the root screens' tests: a stored driver and the settings file as it is on disk.
namespace RootTest {

// A screen with a title and the back item, standing for any screen the test pushes or presents.
inline QZBaseBackViewController *titledScreen(const QString &title)
{
    auto *screen = new QZBaseBackViewController;
    screen->setTitle(title);
    return screen;
}

inline QZUserInformationModel storeDriver(const QString &userId = QStringLiteral("57"),
                                          const QString &mobile = QStringLiteral("13800000000"),
                                          const QString &token = QStringLiteral("tok-1"))
{
    QZUserInformationModel driver;
    for (const QString &field : QZUserInformationModel::fieldNames())
        driver.setValue(field, QString(""));
    driver.user_id = userId;
    driver.mobile = mobile;
    driver.login_token = token;
    driver.name = QStringLiteral("张师傅");
    driver.haspwd = QStringLiteral("1");
    driver.city_id = QStringLiteral("131");
    QZUserInformationTool::shareQZUserInformationTool().saveAccount(driver);
    return driver;
}

// The settings entry of a driver exactly as the file holds it.
inline QVariantMap storedSettings(const QString &userId = QStringLiteral("57"))
{
    return PropertyList::readFile(ReceiveOrederSettingTool::instance().getFilePath()).toMap().value(userId).toMap();
}

inline void writeSettings(const QVariantMap &settings, const QString &userId = QStringLiteral("57"))
{
    ReceiveOrederSettingTool::instance().writeReceiveOrederSettingWithSource(settings, userId);
}

inline QVariantMap settings(const QString &driverState, const QString &soundState, const QString &type = "0",
                            const QString &distance = "0", const QString &speed = "0")
{
    return {{"driverState", driverState},
            {"soundState", soundState},
            {"receiveOrderType", type},
            {"receiveOrderDistanceType", distance},
            {"receiveOrderReadSpeedType", speed}};
}

} // namespace RootTest
