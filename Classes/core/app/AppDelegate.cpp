/*
 * The application delegate keeps one shared instance, runs start-up in a fixed order and reacts to
 * changes of application state and to relogin and new-order notifications. A new order goes from
 * respondsNewOrderNotification through a repeat guard on its message id, which is kept in user
 * defaults, then an asynchronous order fetch, then the receive-settings filter in
 * orderPassesReceiveSettings, and ends in presentReminder on the window's root screen. Observers
 * are added when the app becomes active and removed when it enters the background or terminates.
 * Remote pushes are dispatched only when the app is not active. The guard's disk write runs in the
 * background beside the fetch, and a failed fetch hands the guard back through releaseGuard.
 */
#include "AppDelegate.h"

#include "AdAccountTool.h"
#include "AppSettings.h"
#include "CrashReporter.h"
#include "IdleTimer.h"
#include "KJAudioHelper.h"
#include "LocationManager.h"
#include "LocationService.h"
#include "MapGeometry.h"
#include "MapManager.h"
#include "MessageUdpSocket.h"
#include "NavigationGuideWindow.h"
#include "NavigationManager.h"
#include "NavigationServices.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZBaseNavigationController.h"
#include "QZConfigController.h"
#include "QZReminderController.h"
#include "QZUserInformationTool.h"
#include "QZUserLoginController.h"
#include "ShareService.h"
#include "SpeechSynthesizer.h"
#include "ReceiveOrederSettingTool.h"
#include "RequestClass.h"
#include "ServerMessageDispatch.h"
#include "UserDefaults.h"
#include "UUID.h"
#include "UserModelInRun.h"
#include "ValueText.h"
#include "ViewController.h"

#include <QLoggingCategory>
#include <cmath>

Q_LOGGING_CATEGORY(lcIntake, "ouxun.intake", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "ouxun.app", QtInfoMsg)

namespace {
// Each constructor sets this, and the destructor clears it only if it still points to that
// instance, so shared() gives the latest live delegate or nullptr.
AppDelegate *sharedDelegate = nullptr;

// Puts the repeat guard back as it was before an order whose fetch failed, unless a later order
// took it meanwhile, so that the same order can still arrive again.
void releaseGuard(const QString &taken, const QString &previous, const std::shared_future<bool> &written)
{
    // The guard's own write first, so that it cannot land on top of the one that takes it back.
    if (written.valid())
        written.wait();
    auto &defaults = UserDefaults::standard();
    // Another order has taken the guard since this one did; writing previous back would drop that
    // later guard and let its order be shown again, so the guard is left as it is.
    if (defaults.string(QLatin1String(AppDelegate::kOldUdpMsgIdKey)) != taken)
        return;
    // A null previous is read as "no guard before this order", so the key is removed rather than
    // written back.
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
    // Parented to the delegate, so the cue player is deleted with it; the push dispatcher is given
    // this instance.
    audioHelper_ = new KJAudioHelper(this);
}

AppDelegate::~AppDelegate()
{
    // Observers go first, so no notification lambda that captures this can run while the delegate
    // is being destroyed or after.
    NotificationCenter::defaultCenter().removeObserver(this);
    // The application's delegate is cleared only if it still points here; a delegate set later is
    // left untouched.
    if (Application::shared().delegate() == this)
        Application::shared().setDelegate(nullptr);
    stopLocationService();
    if (sharedDelegate == this)
        sharedDelegate = nullptr;
}

AppDelegate *AppDelegate::shared() { return sharedDelegate; }

// Falls back to the platform's key window until setWindow is called, and again once the set window
// is destroyed, because window_ is a QPointer that nulls itself.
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
    // The observationCount checks make this step idempotent: becoming active many times adds each
    // observer only once, so one notification never starts two order fetches.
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
    // Remote pushes share the new-order and relogin handlers with the real-time channel; relogin
    // gets an empty Notification because its handler ignores the argument.
    ServerMessageDispatch::dispatchRemotePush(
        userInfo, audioHelper_,
        {[this](const Notification &n) { respondsNewOrderNotification(n); },
         [this] { respondsReloginNotification(Notification{}); }});
}

void AppDelegate::respondsReloginNotification(const Notification &)
{
    qCInfo(lcApp) << "relogin: the stored driver goes, the login screen comes";
    // The stored driver and the last order id are cleared, and the defaults flushed, before the
    // login screen is put up.
    QZUserInformationTool::shareQZUserInformationTool().removeAccount();
    auto &defaults = UserDefaults::standard();
    defaults.remove(QLatin1String(kLastOrderIdKey));
    defaults.synchronize();
    presentLogin();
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
    // Emptiness is decided by checkEmptyWithString; only a non-empty id is compared with the
    // stored guard and later written to it.
    const bool guarded = !Public::checkEmptyWithString(udpMsgId);
    QString taken;
    QString previous;
    if (guarded) {
        // The id is compared as its describe text, and the stored guard is read synchronously
        // before any request goes out.
        taken = ValueText::describe(udpMsgId);
        previous = UserDefaults::standard().string(QLatin1String(kOldUdpMsgIdKey));
        // The same id as the last message taken is a repeat, whichever channel it came on, and is
        // dropped without a fetch.
        if (taken == previous)
            return;
    }
    // Set once the request is on its way (below); the reply cannot come before.
    const auto guardWritten = std::make_shared<std::shared_future<bool>>();

    // The order id goes through an integer, so the request parameter and the signature use the
    // same canonical digits.
    const QString orderId = QString::number(ValueText::integerValue(message.value(QStringLiteral("order_id"))));
    const QVariant assignValue = message.value(QStringLiteral("assign"));
    // A missing or JSON-null assign becomes "0"; any other value is sent as its text and also
    // handed on to the pop-up.
    const QString assign = !assignValue.isValid() || ValueText::isJsonNull(assignValue)
        ? QStringLiteral("0")
        : ValueText::describe(assignValue);
    const QString userId = driver->user_id;

    // Signs the order id and the fixed state "0" in that order, matching the state parameter
    // below; changing one without the other changes the signature.
    const QString sign = Public::getSign({orderId, QStringLiteral("0")});
    const QVariantMap parameters{{QStringLiteral("tcer_id"), userId},
                                 {QStringLiteral("order_id"), orderId},
                                 {QStringLiteral("state"), QStringLiteral("0")},
                                 {QStringLiteral("assign"), assign},
                                 {QStringLiteral("timestamp"), Public::getTimestamp()},
                                 {QStringLiteral("sign"), sign}};
    // The reply may arrive after the delegate is gone: the QPointer lets the success path skip
    // presentation, while releasing the guard needs no delegate and still runs.
    QPointer<AppDelegate> self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Order/getOrderByIdAndState")), parameters,
        [self, userId, assign, guarded, taken, previous, guardWritten](const QByteArray &body, const HttpResponse &) {
            const QVariant reply = Public::convertJsonStringToDictionary(QString::fromUtf8(body));
            // Only a JSON object counts as a readable order; an array, a scalar or a parse failure
            // is treated like a failed fetch.
            if (reply.metaType().id() != QMetaType::QVariantMap) {
                // Unreadable: the order was not seen, so it may come again.
                if (guarded)
                    releaseGuard(taken, previous, *guardWritten);
                return;
            }
            // The guard is on disk before the order can be shown, so a crash never shows it twice.
            if (guarded && guardWritten->valid())
                guardWritten->wait();
            if (self)
                self->takeFetchedOrder(reply.toMap(), userId, assign);
        },
        [guarded, taken, previous, guardWritten](const RequestError &error, const HttpResponse &) {
            qCInfo(lcIntake) << "new order not fetched:" << error.message;
            if (guarded)
                releaseGuard(taken, previous, *guardWritten);
        },
        false);
    // The disk write takes milliseconds that the order's request must not wait for: it runs beside
    // the request, which is already on its way.
    if (guarded)
        *guardWritten = UserDefaults::standard().storeInBackground(QLatin1String(kOldUdpMsgIdKey), taken);
}

void AppDelegate::takeFetchedOrder(const QVariantMap &order, const QString &userId, const QString &assign)
{
    // A non-zero error field drops the order silently, and the guard stays taken, so this message
    // id is not fetched again.
    if (ValueText::intValue(order.value(QStringLiteral("error"))) != 0)
        return;
    if (!orderPassesReceiveSettings(order, userId))
        return;
    // An order_type of 2 is also posted as kAddObjInAppointment with the order as user info,
    // before the pop-up comes up.
    if (ValueText::intValue(order.value(QStringLiteral("order_type"))) == 2)
        NotificationCenter::defaultCenter().post(QLatin1String(ServerMessageDispatch::kAddObjInAppointment), nullptr,
                                                 order);
    presentReminder(order, assign);
}

bool AppDelegate::orderPassesReceiveSettings(const QVariantMap &order, const QString &userId)
{
    // The settings are read from storage again for every order and kept in the member, so
    // receiveOederSettingModel() reflects the driver of the last order filtered.
    receiveOederSettingModel_ =
        QZReceiveOederSettingModel(ReceiveOrederSettingTool::instance().readReceiveOrederSettingByUserid(userId));
    // order_type goes through describe and then intValue, so numeric and string values compare
    // alike.
    const int orderType = ValueText::intValue(ValueText::describe(order.value(QStringLiteral("order_type"))));
    // receiveOrderType picks the filter; any value other than 1 or 2, unset included, lets every
    // order through.
    switch (ValueText::intValue(receiveOederSettingModel_.receiveOrderType)) {
    case 1: {
        if (orderType == 2)
            return false;
        const QString distance = calculateMetersBetweenMapPointsWithOrderSource(order);
        // receiveOrderDistanceType is taken as kilometres, with 0 meaning no limit. For example, 3
        // gives a limit of "3000", so an order 3200 m away fails (3000 < 3200) and one 3000 m away
        // passes.
        const qint64 km = ValueText::integerValue(receiveOederSettingModel_.receiveOrderDistanceType);
        const QString limit = km == 0 ? QStringLiteral("0") : QString::number(km * 1000);
        const qint64 limitMetres = ValueText::integerValue(limit);
        return !(limitMetres != 0 && limitMetres < ValueText::integerValue(distance));
    }
    case 2:
        // Setting 2 rejects order_type 1 only; every other type passes, with no distance check.
        return orderType != 1;
    default:
        return true;
    }
}

QString AppDelegate::calculateMetersBetweenMapPointsWithOrderSource(const QVariantMap &order)
{
    // The driver's position is whatever the shared run model holds, which the location service's
    // update handler overwrites on each valid fix.
    const auto &run = UserModelInRun::SharedModel();
    const MapPoint driver = MapGeometry::mapPointForCoordinate({run.latitude(), run.longitude()});
    // start_lat and start_lng arrive as integers scaled by a million; for example 31230416 becomes
    // 31.230416 degrees.
    const double startLat = ValueText::doubleValue(ValueText::describe(order.value(QStringLiteral("start_lat")))) / 1000000.0;
    const double startLng = ValueText::doubleValue(ValueText::describe(order.value(QStringLiteral("start_lng")))) / 1000000.0;
    const MapPoint pickup = MapGeometry::mapPointForCoordinate({startLat, startLng});
    // The distance between the two projected map points is rounded up to whole metres and written
    // with no decimals, so 1234.2 gives "1235".
    return ValueText::fixedText(std::ceil(MapGeometry::metersBetweenMapPoints(driver, pickup)), 0);
}

void AppDelegate::presentReminder(const QVariantMap &order, const QString &assign)
{
    // Held as a QPointer because the root may be destroyed before a dismissal completion runs.
    QPointer<ViewController> root = rootViewController();
    if (!root) {
        qCWarning(lcIntake) << "no window to show the new order on";
        return;
    }
    // The reminder is handed to the navigation stack that wraps it, and that stack is what gets
    // presented.
    auto *reminder = new QZReminderController;
    reminder->setOrderDataSource(order);
    reminder->setAssign(assign);
    QPointer<QZBaseNavigationController> wrapped = new QZBaseNavigationController(reminder);
    // The pop-up hides the bar as it appears; hidden from the start, the stack builds none.
    wrapped->setNavigationBarHidden(true);
    // Guidance, opened from an order screen, lies over the phone's screens: it makes way as they
    // do, so that the driver sees the new order and can grab it.
    if (NavigationGuideWindow *guide = NavigationManager::shared().guideWindow(); guide && guide->isVisible()) {
        qCInfo(lcIntake) << "guidance ends for a new order";
        guide->endNavigation();
    }
    // An order screen or an earlier pop-up makes way, without animation, for the new order.
    if (root->presentedViewController()) {
        // The new pop-up is presented only after the dismissal ends; both pointers are checked
        // again, since either may have been destroyed in the meantime.
        root->dismissViewController(false, [root, wrapped] {
            if (root && wrapped)
                root->presentViewController(wrapped, true);
        });
    } else {
        root->presentViewController(wrapped, true);
    }
    // Logged once it shows: the line must not hold the pop-up up.
    qCInfo(lcIntake).noquote() << "new order" << ValueText::describe(order.value(QStringLiteral("id")))
                               << "shown to the driver";
    // Emitted right away, even when presentation is still waiting for a dismissal to finish.
    emit reminderPresented(order);
}

// --- main interface --------------------------------------------------------------------------

PhoneWindow *AppDelegate::instantiateMainWindow()
{
    // The window has no parent; the caller owns it.
    auto *window = new PhoneWindow;
    window->setWindowTitle(QStringLiteral("鸥迅司机"));
    auto *stack = new QZBaseNavigationController(new QZConfigController);
    stack->setNavigationBarHidden(true);
    window->setRootViewController(stack);
    return window;
}

// --- launch ----------------------------------------------------------------------------------

bool AppDelegate::applicationWillFinishLaunching(Application *, const QVariantMap &)
{
    // The request goes out at once; its reply comes on the event loop while the start-up steps run.
    requestAdvertisementDatas();
    // Returning true lets launch go on; the advertisement reply is handled on its own whenever it
    // arrives.
    return true;
}

bool AppDelegate::applicationDidFinishLaunching(Application *application, const QVariantMap &launchOptions)
{
    qCInfo(lcApp) << "launch: start-up steps";
    // Only logs changes of the root screen; with no window yet nothing is connected, and a window
    // set later is not watched.
    if (PhoneWindow *w = window()) {
        connect(w, &PhoneWindow::rootViewControllerChanged, this, [](ViewController *root) {
            if (root)
                qCInfo(lcApp) << "root screen:" << root->metaObject()->className();
        });
    }
    // The device UUID comes first and is also kept in Public.
    getDeviceUUID();
    initMapAndLocation();

    // Background refresh decides whether the app-wide location service exists: when it is denied
    // or restricted the driver gets an alert and locationService_ stays null, which
    // stopLocationService allows for.
    switch (LocationService::backgroundRefreshStatus()) {
    case LocationService::BackgroundRefreshStatus::Denied:
        qCInfo(lcApp) << "launch: background refresh denied, no location service";
        Public::showAlertVIewWithTitle(
            QStringLiteral("提示"),
            QStringLiteral("没有后台应用刷新功能，鸥迅司机不能正常使用。去 设置 > 鸥迅司机 > 允许\"鸥迅司机\"访问后台应用刷新"));
        break;
    case LocationService::BackgroundRefreshStatus::Available: {
        locationService_ = new LocationService(this);
        locationService_->setAllowsBackgroundLocationUpdates(true);
        // Each valid fix overwrites the run model's coordinates, which the distance filter reads
        // for new orders.
        connect(locationService_, &LocationService::didUpdateUserLocation, this, [](const QGeoPositionInfo &location) {
            if (!location.isValid())
                return;
            auto &run = UserModelInRun::SharedModel();
            run.setLongitude(location.coordinate().longitude());
            run.setLatitude(location.coordinate().latitude());
        });
        locationService_->startUserLocationService();
        qCInfo(lcApp).noquote() << "launch: location service started"
                                << (locationService_->logFile().isEmpty() ? QStringLiteral("(no positions)")
                                                                          : locationService_->logFile());
        break;
    }
    case LocationService::BackgroundRefreshStatus::Restricted:
        qCInfo(lcApp) << "launch: background refresh restricted, no location service";
        Public::showAlertVIewWithTitle(QStringLiteral("提示"),
                                       QStringLiteral("这个程序的功能是有限的,因为后台应用程序刷新是禁用的。"));
        break;
    }

    registerUserNotificationWithApplication(application);

    MessageUdpSocket::defaultUdpSocket().connectedToHost(AppSettings::locationHost(), kLocationServerPort, true);
    qCInfo(lcApp).noquote() << "launch: real-time channel to" << AppSettings::locationHost()
                            << AppSettings::locationUdpPort();

    // The speech engine is set up from the speech app id, passed as "appid=<id>".
    SpeechSynthesizer::createUtility(QStringLiteral("appid=%1").arg(AppSettings::speechAppId()));

    ShareService::shared().registerApp(
        AppSettings::shareAppKey(), {ShareService::PlatformWechat, ShareService::PlatformQQ},
        [](int platform, QVariantMap &config) {
            if (platform == ShareService::PlatformQQ) {
                config.insert(QStringLiteral("app_id"), AppSettings::qqAppId());
                config.insert(QStringLiteral("app_key"), AppSettings::qqAppKey());
                config.insert(QStringLiteral("auth_type"), QStringLiteral("sso_and_web"));
            } else if (platform == ShareService::PlatformWechat) {
                config.insert(QStringLiteral("app_id"), AppSettings::wechatAppId());
                config.insert(QStringLiteral("app_secret"), AppSettings::wechatAppSecret());
            }
        });

    // Keeps the device from idling into sleep while the app runs.
    IdleTimer::shared().setIdleTimerDisabled(true);

    handleRemoteNotificationWhenAppNotStartWithSource(launchOptions);

    // The cue player of remote pushes is made with the application object.

    CrashReporter::Config crashConfig = CrashReporter::defaultConfig();
    crashConfig.debugModeEnabled = true;
    if (!CrashReporter::start(AppSettings::crashReporterKey(), QStringLiteral("AppStore"), crashConfig))
        qCWarning(lcApp) << "launch: crash reporter not started";
    qCInfo(lcApp) << "launch: finished";
    return true;
}

void AppDelegate::getDeviceUUID()
{
    deviceUUID_ = UUID::getUUID();
    Public::setKeptDeviceUUID(deviceUUID_);
}

void AppDelegate::initMapAndLocation()
{
    // The desktop answers like a phone of system version 8 or later.
    if (!locationManager_) {
        // Both managers are made only once; a repeated call just starts the map manager and the
        // navigation services again.
        locationManager_ = new LocationManager(this);
        locationManager_->requestWhenInUseAuthorization();
    }
    if (!mapManager_) {
        mapManager_ = new MapManager(this);
        connect(mapManager_, &MapManager::onGetNetworkState, this, [](int error) {
            if (error == 0)
                qCInfo(lcApp) << "联网成功";
            else
                qCInfo(lcApp).noquote() << QStringLiteral("onGetNetworkState %1").arg(error);
        });
        connect(mapManager_, &MapManager::onGetPermissionState, this, [](int error) {
            if (error == 0)
                qCInfo(lcApp) << "授权成功";
            else
                qCInfo(lcApp).noquote() << QStringLiteral("onGetPermissionState %1").arg(error);
        });
    }
    const QString key = AppSettings::mapAccessKey();
    // A failed start is only logged, and the navigation services are still initialised with the
    // same key.
    if (!mapManager_->start(key))
        qCWarning(lcApp) << "manager start failed!";
    NavigationServices::shared().initServices(key);
    NavigationServices::shared().startServicesAsync({}, {});
}

void AppDelegate::registerUserNotificationWithApplication(Application *)
{
    // Signals are wired only on the first call, so registering again adds no duplicate handlers.
    if (!pushClient_) {
        pushClient_ = new RemotePushClient(this);
        connect(pushClient_, &RemotePushClient::didRegisterUserNotificationSettings, this,
                &AppDelegate::applicationDidRegisterUserNotificationSettings);
        connect(pushClient_, &RemotePushClient::didRegisterForRemoteNotificationsWithDeviceToken, this,
                &AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken);
        connect(pushClient_, &RemotePushClient::didFailToRegisterForRemoteNotificationsWithError, this,
                &AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError);
        connect(pushClient_, &RemotePushClient::didReceiveRemoteNotification, this,
                [this](const QVariantMap &payload, const RemotePushClient::FetchCompletionHandler &done) {
                    applicationDidReceiveRemoteNotification(payload, done);
                });
    }
    // Registration has two steps: the settings callback asks for remote notifications, and the
    // token then arrives in the device-token handler.
    pushClient_->registerUserNotificationSettings(RemotePushClient::TypeBadge | RemotePushClient::TypeSound
                                                  | RemotePushClient::TypeAlert);
}

void AppDelegate::applicationDidRegisterUserNotificationSettings(int)
{
    if (pushClient_)
        pushClient_->registerForRemoteNotifications();
}

QString AppDelegate::deviceTokenText(const QString &tokenDescription)
{
    QString text = tokenDescription;
    // For example "<ab12 cd34>" becomes "ab12cd34"; a description without brackets only loses its
    // spaces.
    if (text.startsWith(QLatin1Char('<')))
        text.remove(0, 1);
    if (text.endsWith(QLatin1Char('>')))
        text.chop(1);
    text.remove(QLatin1Char(' '));
    return text;
}

void AppDelegate::applicationDidRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken)
{
    const QString token = deviceTokenText(RemotePushClient::tokenDescription(deviceToken));
    auto &defaults = UserDefaults::standard();
    defaults.setValue(QLatin1String(kDeviceTokenKey), token);
    defaults.synchronize();
    // Only the first eight characters of the token go to the log.
    qCInfo(lcApp).noquote() << "push: registered, device token" << token.left(8) + QStringLiteral("…");
}

void AppDelegate::applicationDidFailToRegisterForRemoteNotificationsWithError(const QString &error)
{
    // The earlier token stays; the client tries again by itself.
    qCInfo(lcApp).noquote() << "push: registration failed:" << error;
}

void AppDelegate::applicationDidReceiveRemoteNotification(const QVariantMap &userInfo,
                                                          const RemotePushClient::FetchCompletionHandler &completionHandler)
{
    // NewData is reported whatever the push led to.
    applicationDidReceiveRemoteNotification(userInfo);
    if (completionHandler)
        completionHandler(RemotePushClient::FetchResult::NewData);
}

void AppDelegate::applicationDidReceiveRemoteNotification(const QVariantMap &userInfo)
{
    const Application::State state = Application::shared().applicationState();
    const QString type = ValueText::describe(userInfo.value(QStringLiteral("msg_type")));
    if (state == Application::State::Active) {
        // In front the real-time channel brings the same message.
        qCInfo(lcApp).noquote() << "push: type" << type << "while active, not acted on";
        return;
    }
    qCInfo(lcApp).noquote() << "push: type" << type << (state == Application::State::Inactive ? "while inactive" : "in the background");
    // The inactive and background states both go to the push dispatcher.
    unifiedHandlingReceiveRemoteNotificationWithDataSource(userInfo);
}

void AppDelegate::handleRemoteNotificationWhenAppNotStartWithSource(const QVariantMap &launchOptions)
{
    // A push that started the app is read, not acted on.
    const QVariantMap payload = launchOptions.value(QLatin1String(kLaunchOptionsRemoteNotificationKey)).toMap();
    const QVariantMap aps = payload.value(QStringLiteral("aps")).toMap();
    // Only logged; the alert text is empty when aps or alert is missing.
    if (!payload.isEmpty())
        qCInfo(lcApp) << "launch: started by a push, not acted on" << aps.value(QStringLiteral("alert")).toString();
}

// --- launch advertisement --------------------------------------------------------------------

void AppDelegate::requestAdvertisementDatas()
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // With no logged-in driver, the advertisement of the fallback city is asked for.
    const QString city = driver ? driver->city_id : AppSettings::fallbackCityId();
    // The signed values follow the order of city_id, pos_type and obj_type below.
    const QString sign = Public::getSign({city, QStringLiteral("0"), QStringLiteral("2")});
    const QVariantMap parameters{{QStringLiteral("city_id"), city},
                                 {QStringLiteral("pos_type"), QStringLiteral("0")},
                                 {QStringLiteral("obj_type"), QStringLiteral("2")},
                                 {QStringLiteral("timestamp"), Public::getTimestamp()},
                                 {QStringLiteral("sign"), sign}};
    qCInfo(lcApp).noquote() << "launch: asking for the advertisement of city" << city;
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Ad/getAdForCity")), parameters,
        [](const QByteArray &body, const HttpResponse &) { takeAdvertisementReply(body); },
        [](const RequestError &error, const HttpResponse &) {
            qCInfo(lcApp).noquote() << "launch: advertisement not fetched:" << error.message;
        },
        false);
}

void AppDelegate::takeAdvertisementReply(const QByteArray &body)
{
    const QVariant reply = Public::convertJsonStringToDictionary(QString::fromUtf8(body));
    // Only a non-empty JSON array is read, and only its first element is used.
    if (reply.metaType().id() != QMetaType::QVariantList || reply.toList().isEmpty()) {
        qCInfo(lcApp) << "launch: no advertisement in the reply";
        return;
    }
    const QVariantMap element = reply.toList().first().toMap();
    AdAccountTool &store = AdAccountTool::shareAdAccountTool();
    const AdAccount *stored = store.currentAdInfo();
    // No stored advertisement counts as version 0, so a reply with version 0 is then ignored.
    const qint64 storedVersion = stored ? ValueText::integerValue(stored->version) : 0;
    const qint64 version = ValueText::integerValue(ValueText::describe(element.value(QStringLiteral("version"))));
    // Equal versions keep the stored advertisement; any difference, higher or lower, replaces it.
    if (storedVersion == version) {
        qCInfo(lcApp) << "launch: advertisement version" << version << "kept";
        return;
    }
    // The old entry is removed before the new one is saved.
    store.removeAdInfo();
    store.saveAdInfo(AdAccount::fromServerElement(element));
    qCInfo(lcApp) << "launch: advertisement version" << version << "stored";
}

// --- states ----------------------------------------------------------------------------------

void AppDelegate::applicationWillResignActive(Application *) {}

void AppDelegate::applicationDidEnterBackground(Application *)
{
    // Without these observers, real-time new orders and relogin notices are ignored until the app
    // is active again; pushes are dispatched meanwhile.
    removeObserverWhenApplicationDidEnterBackgroundOrWillTerminate();
}

void AppDelegate::applicationWillEnterForeground(Application *application)
{
    // Clears the icon badge on the way back to the foreground.
    application->setApplicationIconBadgeNumber(0);
}

void AppDelegate::applicationDidBecomeActive(Application *) { addObserversWhenApplicationDidBecomeActive(); }

void AppDelegate::applicationWillTerminate(Application *)
{
    qCInfo(lcApp) << "terminate: closing the real-time channel and the location service";
    MessageUdpSocket::defaultUdpSocket().cutOfUdpSocket();
    removeObserverWhenApplicationDidEnterBackgroundOrWillTerminate();
    stopLocationService();
    // The object-store template holds nothing, so there is no context to save.
}

void AppDelegate::stopLocationService()
{
    if (!locationService_)
        return;
    locationService_->stopUserLocationService();
    locationService_->setAllowsBackgroundLocationUpdates(false);
    // Its connections to this delegate are cut, so the position handler no longer writes to the
    // run model.
    locationService_->disconnect(this);
    // Deleted here rather than left to the parent, so the service stops at once; the pointer is
    // then reset so a second call returns early.
    delete locationService_.data();
    locationService_ = nullptr;
}

// --- relogin ---------------------------------------------------------------------------------

void AppDelegate::presentLogin()
{
    QPointer<ViewController> root = rootViewController();
    if (!root) {
        qCWarning(lcApp) << "relogin: no window to show the login screen on";
        return;
    }
    // One login screen at a time: a second notice while it shows (or is on its way) adds none.
    if (loginStack_ && !loginStack_->isBeingDismissed()) {
        qCInfo(lcApp) << "relogin: the login screen is up already";
        return;
    }
    auto *stack = new QZBaseNavigationController(new QZUserLoginController);
    loginStack_ = stack;
    // A pop-up, an order screen or a prompt makes way first.
    if (ViewController *presented = root->presentedViewController())
        qCInfo(lcApp) << "relogin: dismissing" << presented->metaObject()->className() << "first";
    // The login stack takes the place of whatever the root is presenting at the time.
    root->presentInPlaceOfPresented(stack);
}
