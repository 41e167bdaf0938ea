#include "MapManager.h"

#include <QTimer>

namespace {
QString &startedKey()
{
    static QString key;
    return key;
}
} // namespace

MapManager::MapManager(QObject *parent) : QObject(parent) {}

bool MapManager::isValidAccessKey(const QString &key)
{
    if (key.size() != 32)
        return false;
    for (const QChar c : key) {
        if (!(c.isDigit() || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))))
            return false;
    }
    return true;
}

QString MapManager::startedAccessKey() { return startedKey(); }

bool MapManager::start(const QString &accessKey)
{
    if (!isValidAccessKey(accessKey))
        return false;
    startedKey() = accessKey;
    // The kit draws from local data and checks its key locally, so both states are success.
    QTimer::singleShot(0, this, [this] {
        emit onGetNetworkState(0);
        emit onGetPermissionState(0);
    });
    return true;
}
