#pragma once

#include <QObject>

// The platform's location permission. A desktop session has no per-app location permission to ask
// the user for, so a request is granted at once for the life of the process.
class LocationManager : public QObject {
    Q_OBJECT
public:
    enum class AuthorizationStatus { NotDetermined = 0, Restricted = 1, Denied = 2, AuthorizedAlways = 3, AuthorizedWhenInUse = 4 };
    Q_ENUM(AuthorizationStatus)

    explicit LocationManager(QObject *parent = nullptr);

    static AuthorizationStatus authorizationStatus();
    // Asks for permission while the app is in use; the answer comes on the event loop.
    void requestWhenInUseAuthorization();

signals:
    void didChangeAuthorizationStatus(LocationManager::AuthorizationStatus status);
};
