/*
 * Keeps the status in one process-wide variable shared by every LocationManager; a request grants
 * AuthorizedWhenInUse on the next event-loop turn.
 */
#include "LocationManager.h"

#include <QTimer>

namespace {
LocationManager::AuthorizationStatus status = LocationManager::AuthorizationStatus::NotDetermined;
}

LocationManager::LocationManager(QObject *parent) : QObject(parent) {}

LocationManager::AuthorizationStatus LocationManager::authorizationStatus() { return status; }

void LocationManager::requestWhenInUseAuthorization()
{
    QTimer::singleShot(0, this, [this] {
        // Already granted, perhaps by another manager, so no second signal.
        if (status == AuthorizationStatus::AuthorizedWhenInUse)
            return;
        status = AuthorizationStatus::AuthorizedWhenInUse;
        emit didChangeAuthorizationStatus(status);
    });
}
