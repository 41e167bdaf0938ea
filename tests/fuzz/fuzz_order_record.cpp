// The reply of "Order/getOrderByIdAndState" as the new-order intake reads it: the order-receiving
// filter with its distance to the pickup (each of the driver's settings in turn), then the pop-up
// filled from the order record.
#include "AppDelegate.h"
#include "AppSupport.h"
#include "Public.h"
#include "QZReminderController.h"
#include "ReceiveOrederSettingTool.h"
#include "UserModelInRun.h"

#include <QVariantMap>

namespace {
// Created once at initialization and reused by every run; its filter and distance methods are what
// each input exercises.
AppDelegate *app = nullptr;
const QString kDriver = QStringLiteral("57");
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzz::setUpApp();
    app = new AppDelegate;
    // A fixed driver position gives the distance to each order's pickup a point to measure from.
    UserModelInRun::SharedModel().setLatitude(39.915119);
    UserModelInRun::SharedModel().setLongitude(116.403963);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QVariant reply = Public::convertJsonStringToDictionary(QString::fromUtf8(Fuzz::bytes(data, size)));
    if (reply.metaType().id() != QMetaType::QVariantMap)
        return 0;
    const QVariantMap order = reply.toMap();
    // turn steps through 20 settings: the type changes every run over four values, the distance
    // type 0 to 4 every four runs; e.g. turn 9 gives type "1" and distance "2".
    static const char *const kTypes[] = {"0", "1", "2", "7"};
    static int turn = 0;
    const QString type = QLatin1String(kTypes[turn % 4]);
    const QString distance = QString::number(turn / 4 % 5);
    ++turn;
    ReceiveOrederSettingTool::instance().writeReceiveOrederSettingWithSource(
        {{"driverState", "1"}, {"soundState", "1"}, {"receiveOrderType", type},
         {"receiveOrderDistanceType", distance}, {"receiveOrderReadSpeedType", "0"}},
        kDriver);
    const bool passes = app->orderPassesReceiveSettings(order, kDriver);
    // Types "0" and "7" set no filter, so any order must pass under them whatever it holds.
    if ((type == "0" || type == "7") && !passes)
        Fuzz::fail("an order dropped with no filter set");
    (void)app->calculateMetersBetweenMapPointsWithOrderSource(order);

    // The pop-up is built, loaded and deleted each run, and drain then runs what it left posted or
    // pending deletion.
    auto *reminder = new QZReminderController;
    reminder->setOrderDataSource(order);
    reminder->setAssign(QStringLiteral("1"));
    reminder->loadViewIfNeeded();
    delete reminder;
    Fuzz::drain();
    return 0;
}
