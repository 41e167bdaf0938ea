#pragma once

#include "NotificationCenter.h"
#include "PhoneWindow.h"
#include "QZReceiveOederSettingModel.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

class KJAudioHelper;
class ViewController;

// The one application object of the process. This part holds the new-order intake and the
// remote-push dispatch: a new order (from the real-time channel's "NewOrderNotification" or a
// remote push) passes the repeat guard, is fetched from the business API, filtered by the driver's
// order-receiving settings and presented as the new-order pop-up on the window's root screen.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr const char *kOldUdpMsgIdKey = "old_udp_msg_id";

    explicit AppDelegate(QObject *parent = nullptr);
    ~AppDelegate() override;

    // The application object, while one exists.
    static AppDelegate *shared();

    // The app's window; until one is set, the key window.
    PhoneWindow *window() const;
    void setWindow(PhoneWindow *window) { window_ = window; }
    // Where the new-order pop-up, the order screen and the version prompt are presented.
    ViewController *rootViewController() const;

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
    QString calculateMetersBetweenMapPointsWithOrderSource(const QVariantMap &order);
    // The account was used on another device: the stored driver goes.
    void respondsReloginNotification(const Notification &notification);

    // Whether the settings let this fetched order through (and keeps them as the last used).
    bool orderPassesReceiveSettings(const QVariantMap &order, const QString &userId);

signals:
    // The pop-up for this order was put on screen (or queued behind a dismissal).
    void reminderPresented(const QVariantMap &order);

private:
    void takeFetchedOrder(const QVariantMap &order, const QString &userId, const QString &assign);
    void presentReminder(const QVariantMap &order, const QString &assign);

    QPointer<PhoneWindow> window_;
    KJAudioHelper *audioHelper_ = nullptr;
    QZReceiveOederSettingModel receiveOederSettingModel_;
};
