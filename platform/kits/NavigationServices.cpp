/*
 * Records whether the access key passed the map kit's check and whether the services were started.
 * Starting is deferred to the event loop and succeeds only after a valid initServices, emitting
 * started only on the first success.
 */
#include "NavigationServices.h"

#include "MapManager.h"

#include <QDebug>
#include <QTimer>

NavigationServices &NavigationServices::shared()
{
    static NavigationServices *services = new NavigationServices; // lives as long as the process
    return *services;
}

bool NavigationServices::initServices(const QString &accessKey)
{
    inited_ = MapManager::isValidAccessKey(accessKey);
    key_ = inited_ ? accessKey : QString();
    // A rejected key also clears a running start, so isStarted never holds without a valid key.
    if (!inited_)
        started_ = false;
    return inited_;
}

void NavigationServices::startServicesAsync(std::function<void()> success, std::function<void()> failure)
{
    QTimer::singleShot(0, this, [this, success = std::move(success), failure = std::move(failure)] {
        if (!inited_) {
            qWarning() << "Navigation services: started without a valid access key";
            if (failure)
                failure();
            return;
        }
        const bool first = !started_;
        started_ = true;
        if (first)
            emit started();
        if (success)
            success();
    });
}
