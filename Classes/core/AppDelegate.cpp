/*
 * Takes in new orders from real-time notifications and remote pushes and turns each into a pop-up.
 * respondsNewOrderNotification requires a logged-in driver, applies a repeat guard kept in
 * UserDefaults and requests the order. On success, takeFetchedOrder drops error replies, runs
 * orderPassesReceiveSettings (which also stores the settings it used) and then presentReminder.
 * Failed or unreadable fetches hand the guard back through releaseGuard so the same message id can
 * be taken again. Remote pushes go through ServerMessageDispatch, whose callbacks lead back into
 * the same two handlers that the observers use.
 */
#include "AppDelegate.h"

#include "KJAudioHelper.h"
#include "MapGeometry.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZReminderController.h"
#include "QZUserInformationTool.h"
#include "ReceiveOrederSettingTool.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "UserDefaults.h"
#include "UserModelInRun.h"
#include "ValueText.h"
#include "ViewController.h"

#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcIntake, "ouxun.intake", QtInfoMsg)

namespace {
// Set by the latest constructor and cleared by the destructor only if it still points at that
// instance.
AppDelegate *sharedDelegate = nullptr;

// Puts the repeat guard back as it was before an order whose fetch failed, unless a later order
// took it meanwhile, so that the same order can still arrive again.
void releaseGuard(const QString &taken, const QString &previous)
{
    auto &defaults = UserDefaults::standard();
    // If another order has replaced the stored id since, restoring would undo that order's guard.
    // Example: with previous "7" and taken "8", a failed fetch puts back "7" while "8" is still
    // stored, but leaves "9" alone if that is stored.
    if (defaults.string(QLatin1String(AppDelegate::kOldUdpMsgIdKey)) != taken)
        return;
    // A null previous means no id was stored before, so the key is removed rather than set to an
    // empty text.
    if (previous.isNull())
        defaults.remove(QLatin1String(AppDelegate::kOldUdpMsgIdKey));
    else
        defaults.setValue(QLatin1String(AppDelegate::kOldUdpMsgIdKey), previous);
    defaults.synchronize();
}
} // namespace

AppDelegate::AppDelegate(QObject *parent) : QObject(parent)
{
    sharedDelegate = this;
    audioHelper_ = new KJAudioHelper(this);
}

AppDelegate::~AppDelegate()
{
    NotificationCenter::defaultCenter().removeObserver(this);
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate *AppDelegate::shared() { return sharedDelegate; }

// window_ is a QPointer, so a destroyed window also falls back to the key window.
PhoneWindow *AppDelegate::window() const { return window_ ? window_.data() : PhoneWindow::keyWindow(); }

ViewController *AppDelegate::rootViewController() const
{
    PhoneWindow *w = window();
    return w ? w->rootViewController() : nullptr;
}

void AppDelegate::addObserversWhenApplicationDidBecomeActive()
{
    auto &center = NotificationCenter::defaultCenter();
    const QString relogin = QLatin1String(ServerMessageDispatch::kReloginNotification);
    const QString newOrder = QLatin1String(ServerMessageDispatch::kNewOrderNotification);
    // Counting existing observations keeps repeated calls from registering a handler twice, which
    // would handle each notification twice.
    if (center.observationCount(this, relogin) == 0)
        center.addObserver(this, relogin, nullptr, [this](const Notification &n) { respondsReloginNotification(n); });
    if (center.observationCount(this, newOrder) == 0)
        center.addObserver(this, newOrder, nullptr, [this](const Notification &n) { respondsNewOrderNotification(n); });
}

void AppDelegate::removeObserverWhenApplicationDidEnterBackgroundOrWillTerminate()
{
    auto &center = NotificationCenter::defaultCenter();
    center.removeObserver(this, QLatin1String(ServerMessageDispatch::kReloginNotification));
    center.removeObserver(this, QLatin1String(ServerMessageDispatch::kNewOrderNotification));
}

void AppDelegate::unifiedHandlingReceiveRemoteNotificationWithDataSource(const QVariantMap &userInfo)
{
    // The relogin callback has no notification to pass on, so an empty one is built.
    ServerMessageDispatch::dispatchRemotePush(
        userInfo, audioHelper_,
        {[this](const Notification &n) { respondsNewOrderNotification(n); },
         [this] { respondsReloginNotification(Notification{}); }});
}

void AppDelegate::respondsReloginNotification(const Notification &)
{
    // Besides the account, last_order_id is removed from UserDefaults and the change is flushed.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    auto &defaults = UserDefaults::standard();
    defaults.remove(QStringLiteral("last_order_id"));
    defaults.synchronize();
}

void AppDelegate::respondsNewOrderNotification(const Notification &notification)
{
    const QVariantMap message = notification.userInfo;
    // The order request needs the driver's id; with nobody logged in there is no one to offer it to.
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    if (!driver)
        return;

    // Repeat guard: the last message id taken, on either channel and across launches. A push
    // without an id cannot be told apart from another and is not guarded.
    const QVariant udpMsgId = message.value(QStringLiteral("udp_msg_id"));
    // The guard applies only when checkEmptyWithString finds an id.
    const bool guarded = !Public::checkEmptyWithString(udpMsgId);
    QString taken;
    QString previous;
    if (guarded) {
        auto &defaults = UserDefaults::standard();
        taken = ValueText::describe(udpMsgId);
        previous = defaults.string(QLatin1String(kOldUdpMsgIdKey));
        // Only the most recent id is stored, so a message is dropped only when it repeats the one
        // just before; ids A, B, A let the second A through.
        if (taken == previous)
            return;
        // The id is stored before the fetch starts, so a copy arriving on the other channel while
        // the request is in flight is already turned away.
        defaults.setValue(QLatin1String(kOldUdpMsgIdKey), taken);
        defaults.synchronize();
    }

    // order_id is sent as the decimal text of its integer value.
    const QString orderId = QString::number(ValueText::integerValue(message.value(QStringLiteral("order_id"))));
    const QVariant assignValue = message.value(QStringLiteral("assign"));
    // A missing or JSON-null assign is sent as "0", and any other value as its text.
    const QString assign = !assignValue.isValid() || ValueText::isJsonNull(assignValue)
        ? QStringLiteral("0")
        : ValueText::describe(assignValue);
    const QString userId = driver->user_id;

    // The signature covers the order id and the state "0" that is sent with it.
    const QString sign = Public::getSign({orderId, QStringLiteral("0")});
    const QVariantMap parameters{{QStringLiteral("tcer_id"), userId},
                                 {QStringLiteral("order_id"), orderId},
                                 {QStringLiteral("state"), QStringLiteral("0")},
                                 {QStringLiteral("assign"), assign},
                                 {QStringLiteral("timestamp"), Public::getTimestamp()},
                                 {QStringLiteral("sign"), sign}};
    // The guard values are captured by copy so either callback can release the guard after this
    // object is gone; only taking the order needs self.
    QPointer<AppDelegate> self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Order/getOrderByIdAndState")), parameters,
        [self, userId, assign, guarded, taken, previous](const QByteArray &body, const HttpResponse &) {
            const QVariant reply = Public::convertJsonStringToDictionary(QString::fromUtf8(body));
            // Anything but a JSON object counts as unreadable.
            if (reply.metaType().id() != QMetaType::QVariantMap) {
                // Unreadable: the order was not seen, so it may come again.
                if (guarded)
                    releaseGuard(taken, previous);
                return;
            }
            // If the application object is gone, the order is dropped and the guard stays taken.
            if (self)
                self->takeFetchedOrder(reply.toMap(), userId, assign);
        },
        [guarded, taken, previous](const RequestError &error, const HttpResponse &) {
            qCInfo(lcIntake) << "new order not fetched:" << error.message;
            if (guarded)
                releaseGuard(taken, previous);
        },
        false);
}

void AppDelegate::takeFetchedOrder(const QVariantMap &order, const QString &userId, const QString &assign)
{
    // A reply with a non-zero error is dropped, and the guard is not released.
    if (ValueText::intValue(order.value(QStringLiteral("error"))) != 0)
        return;
    if (!orderPassesReceiveSettings(order, userId))
        return;
    // Order type 2 is also announced under kAddObjInAppointment before the pop-up; every order
    // that passes the filter gets the pop-up.
    if (ValueText::intValue(order.value(QStringLiteral("order_type"))) == 2)
        NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kAddObjInAppointment), nullptr,
                                                 order);
    presentReminder(order, assign);
}

bool AppDelegate::orderPassesReceiveSettings(const QVariantMap &order, const QString &userId)
{
    // The settings are read afresh for this driver on every order and kept as the last used.
    receiveOederSettingModel_ =
        QZReceiveOederSettingModel(ReceiveOrederSettingTool::instance().readReceiveOrederSettingByUserid(userId));
    const int orderType = ValueText::intValue(ValueText::describe(order.value(QStringLiteral("order_type"))));
    // receiveOrderType 1 rejects order type 2 and applies a distance limit, 2 rejects order type
    // 1, and any other value lets every order through.
    switch (ValueText::intValue(receiveOederSettingModel_.receiveOrderType)) {
    case 1: {
        if (orderType == 2)
            return false;
        const QString distance = calculateMetersBetweenMapPointsWithOrderSource(order);
        const qint64 km = ValueText::integerValue(receiveOederSettingModel_.receiveOrderDistanceType);
        // The distance type counts kilometres and 0 means no limit. Example: 3 gives 3000 metres,
        // so a pickup 3200 metres away is rejected while one exactly 3000 away passes.
        const QString limit = km == 0 ? QStringLiteral("0") : QString::number(km * 1000);
        const qint64 limitMetres = ValueText::integerValue(limit);
        return !(limitMetres != 0 && limitMetres < ValueText::integerValue(distance));
    }
    case 2:
        return orderType != 1;
    default:
        return true;
    }
}

QString AppDelegate::calculateMetersBetweenMapPointsWithOrderSource(const QVariantMap &order)
{
    const auto &run = UserModelInRun::SharedModel();
    // The driver's position is the last one held by UserModelInRun.
    const MapPoint driver = MapGeometry::mapPointForCoordinate({run.latitude(), run.longitude()});
    // Order coordinates arrive multiplied by a million; e.g. 30572815 becomes 30.572815.
    const double startLat = ValueText::doubleValue(ValueText::describe(order.value(QStringLiteral("start_lat")))) / 1000000.0;
    const double startLng = ValueText::doubleValue(ValueText::describe(order.value(QStringLiteral("start_lng")))) / 1000000.0;
    const MapPoint pickup = MapGeometry::mapPointForCoordinate({startLat, startLng});
    // Rounded up, then printed with no decimals: 12.1 metres becomes "13".
    return QString::asprintf("%.f", std::ceil(MapGeometry::metersBetweenMapPoints(driver, pickup)));
}

void AppDelegate::presentReminder(const QVariantMap &order, const QString &assign)
{
    QPointer<ViewController> root = rootViewController();
    // Without a root screen the order is logged and dropped, and the guard stays taken.
    if (!root) {
        qCWarning(lcIntake) << "no window to show the new order on";
        return;
    }
    auto *reminder = new QZReminderController;
    reminder->setOrderDataSource(order);
    reminder->setAssign(assign);
    QPointer<QZBaseNavigationController> wrapped = new QZBaseNavigationController(reminder);
    // An order screen or an earlier pop-up makes way, without animation, for the new order.
    if (root->presentedViewController()) {
        root->dismissViewController(false, [root, wrapped] {
            if (root && wrapped)
                root->presentViewController(wrapped, true);
        });
    } else {
        root->presentViewController(wrapped, true);
    }
    // Emitted right away, even when presentation waits for the dismissal.
    emit reminderPresented(order);
}
