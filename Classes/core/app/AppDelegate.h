#pragma once

#include "Application.h"
#include "LocationService.h"
#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "QZReceiveOederSettingModel.h"
#include "RemotePushClient.h"
#include "ViewController.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class KJAudioHelper;
class LocationManager;
class MapManager;


// The one application object of the process.
//
// Start-up: before launch finishes it asks for the city's launch advertisement; when launch
// finishes it runs, in this order, the device identifier, location permission with the map and
// navigation kits, the app-wide location service, push registration, the real-time channel,
// speech, sharing, the idle timer, the launch's own push (not acted on), the cue player and the
// crash reporter. While the app is active it listens for the relogin notification and the
// new-order notification; remote pushes are acted on only while it is inactive or in the
// background. Termination closes the real-time channel and stops the location service.
//
// New orders: a new order (from the real-time channel's "NewOrderNotification" or a remote push)
// passes the repeat guard, is fetched from the business API, filtered by the driver's
// order-receiving settings and presented as the new-order pop-up on the window's root screen; a
// screen the root presents, and guidance open over the phone, make way for it.
class AppDelegate : public QObject, public ApplicationDelegate {
    Q_OBJECT
public:
    static constexpr const char *kOldUdpMsgIdKey = "old_udp_msg_id";
    static constexpr const char *kDeviceTokenKey = "iOS_DeviceToken";
    static constexpr const char *kLastOrderIdKey = "last_order_id";
    // The launch options' entry of a remote push that started the app.
    static constexpr const char *kLaunchOptionsRemoteNotificationKey = "UIApplicationLaunchOptionsRemoteNotificationKey";
    static constexpr int kLocationServerPort = 8081;

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The application object, while one exists.
    static AppDelegate *shared();

    // The app's window; until one is set, the key window.
    PhoneWindow *window() const;
    void setWindow(PhoneWindow *window) { window_ = window; }
    // Where the new-order pop-up, the order screen and the version prompt are presented.
    ViewController *rootViewController() const;

    // The main interface: the window with the launch page as the first screen of a stack whose
    // bar it hides.
    static PhoneWindow *instantiateMainWindow();

    // --- entry points the platform calls ---------------------------------------------------
    // Asks for the launch advertisement.
    bool applicationWillFinishLaunching(Application *application, const QVariantMap &launchOptions) override;
    // The start-up steps.
    bool applicationDidFinishLaunching(Application *application, const QVariantMap &launchOptions) override;
    void applicationDidRegisterUserNotificationSettings(int types);
    void applicationDidRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken);
    void applicationDidFailToRegisterForRemoteNotificationsWithError(const QString &error);
    // Acted on only while the app is inactive or in the background; the handler runs in any state.
    void applicationDidReceiveRemoteNotification(const QVariantMap &userInfo,
                                                 const RemotePushClient::FetchCompletionHandler &completionHandler);
    // The older form, without a handler.
    void applicationDidReceiveRemoteNotification(const QVariantMap &userInfo);
    void applicationWillResignActive(Application *application) override;
    void applicationDidEnterBackground(Application *application) override;
    void applicationWillEnterForeground(Application *application) override;
    void applicationDidBecomeActive(Application *application) override;
    void applicationWillTerminate(Application *application) override;

    // --- start-up steps ------------------------------------------------------------------
    void getDeviceUUID();
    QString deviceUUID() const { return deviceUUID_; }
    void initMapAndLocation();
    void registerUserNotificationWithApplication(Application *application);
    void handleRemoteNotificationWhenAppNotStartWithSource(const QVariantMap &launchOptions);
    // Asks for the city's launch advertisement and stores a new version of it.
    void requestAdvertisementDatas();
    // Takes an "Ad/getAdForCity" reply: a new version replaces the stored advertisement.
    static void takeAdvertisementReply(const QByteArray &body);
    // The stored text of a device token: its platform text without "<", ">" and blanks.
    static QString deviceTokenText(const QString &tokenDescription);

    LocationManager *locationManager() const { return locationManager_; }
    MapManager *mapManager() const { return mapManager_; }
    // The app-wide location service; nullptr when background refresh is not available.
    LocationService *locationService() const { return locationService_; }
    RemotePushClient *pushClient() const { return pushClient_; }

    // Plays the cues of remote pushes.
    KJAudioHelper *audioHelper() const { return audioHelper_; }
    // The settings the last new-order filter used.
    const QZReceiveOederSettingModel &receiveOederSettingModel() const { return receiveOederSettingModel_; }

    // Subscribes to "NewOrderNotification" and the relogin notification, at most once each.
    void addObserversWhenApplicationDidBecomeActive();
    void removeObserverWhenApplicationDidEnterBackgroundOrWillTerminate();

    // The push dispatcher, for pushes received while the app is inactive or in the background.
    void unifiedHandlingReceiveRemoteNotificationWithDataSource(const QVariantMap &userInfo);
    // The new-order intake; the notification's user info is the new-order message.
    void respondsNewOrderNotification(const Notification &notification);
    // Metres from the driver's last position to the order's pickup, rounded up, as text.
    static QString calculateMetersBetweenMapPointsWithOrderSource(const QVariantMap &order);
    // The account was used on another device (or nobody is logged in): the stored driver goes and
    // the login screen comes over the root screen, once, after any screen the root presents.
    void respondsReloginNotification(const Notification &notification);
    // The login stack the relogin handler put up, while it shows.
    ViewController *loginStack() const { return loginStack_; }

    // Whether the settings let this fetched order through (and keeps them as the last used).
    bool orderPassesReceiveSettings(const QVariantMap &order, const QString &userId);

signals:
    // The pop-up for this order was put on screen (or queued behind a dismissal).
    void reminderPresented(const QVariantMap &order);

private:
    void takeFetchedOrder(const QVariantMap &order, const QString &userId, const QString &assign);
    void presentReminder(const QVariantMap &order, const QString &assign);
    void presentLogin();
    void stopLocationService();

    QPointer<PhoneWindow> window_;
    QString deviceUUID_;
    LocationManager *locationManager_ = nullptr;
    MapManager *mapManager_ = nullptr;
    QPointer<LocationService> locationService_;
    RemotePushClient *pushClient_ = nullptr;
    QPointer<ViewController> loginStack_;
    KJAudioHelper *audioHelper_ = nullptr;
    QZReceiveOederSettingModel receiveOederSettingModel_;
};
