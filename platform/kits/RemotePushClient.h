#pragma once

#include <QAbstractSocket>
#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>

class QTcpSocket;
class Timer;

// The phone's remote notifications, over the push gateway of the operator stand-in (wire/OuxunWire.h:
// one JSON object a line over TCP to PUSH_HOST:PUSH_PORT). The app registers its notification types,
// then registers for remote notifications: the client connects, registers this installation, hands
// the device token (32 bytes) to the app, and delivers every payload, acknowledging each. A dropped
// or refused connection is tried again after 1, 2, 4 ... up to 60 seconds on the platform Clock.
class RemotePushClient : public QObject {
    Q_OBJECT
public:
    enum NotificationType { TypeNone = 0, TypeBadge = 1, TypeSound = 2, TypeAlert = 4 };
    enum class FetchResult { NewData = 0, NoData = 1, Failed = 2 };
    using FetchCompletionHandler = std::function<void(FetchResult)>;

    static constexpr double kFirstRetryDelay = 1.0;
    static constexpr double kMaxRetryDelay = 60.0;
    static constexpr double kConnectTimeout = 10.0;
    static constexpr int kMaxLineLength = 1024 * 1024;

    explicit RemotePushClient(QObject *parent = nullptr);
    ~RemotePushClient() override;

    // Keeps the types (a mask of NotificationType); didRegisterUserNotificationSettings follows on
    // the event loop.
    void registerUserNotificationSettings(int types);
    int notificationTypes() const { return types_; }

    // Connects and registers with the kept types; the token comes through
    // didRegisterForRemoteNotificationsWithDeviceToken. A gateway that cannot be reached is reported
    // once through didFailToRegisterForRemoteNotificationsWithError and tried again.
    void registerForRemoteNotifications();
    bool isRegisteredForRemoteNotifications() const { return !token_.isEmpty(); }
    QByteArray deviceToken() const { return token_; }

    // The connection to the gateway (tests and diagnostics).
    QAbstractSocket::SocketState connectionState() const;
    double nextRetryDelay() const { return retryDelay_; }
    // The result the app gave for the last payload, or -1 before any.
    int lastFetchResult() const { return lastFetchResult_; }

    // This installation's id, kept in the app's folder (Library/push-installation-id) and made on
    // first use: the gateway gives the same id the same token.
    static QString installationId();
    // The platform's text of a token: "<" hex digits in groups of four bytes ">", e.g. "<0abc1234 5678...>".
    static QString tokenDescription(const QByteArray &token);

signals:
    void didRegisterUserNotificationSettings(int types);
    void didRegisterForRemoteNotificationsWithDeviceToken(const QByteArray &deviceToken);
    void didFailToRegisterForRemoteNotificationsWithError(const QString &error);
    // The payload ("aps" beside the app's own keys). The app calls the handler once it is done.
    void didReceiveRemoteNotification(const QVariantMap &payload, const RemotePushClient::FetchCompletionHandler &completionHandler);

private:
    void connectToGateway();
    void connectionLost(const QString &why);
    void readLines();
    void handleLine(const QByteArray &line);
    void handleToken(const QVariantMap &message);
    void handlePush(const QVariantMap &message);
    void send(const QVariantMap &message);
    void cancelTimer();

    QTcpSocket *socket_ = nullptr;
    QPointer<Timer> timer_; // the connect timeout or the next retry
    QByteArray buffer_;
    QByteArray token_;
    QSet<qint64> seenIds_;
    QList<qint64> seenOrder_;
    int types_ = TypeNone;
    bool wanted_ = false;
    bool tokenSinceRequest_ = false;
    bool failureReported_ = false;
    double retryDelay_ = kFirstRetryDelay;
    int lastFetchResult_ = -1;
};
