#pragma once

#include <QObject>
#include <QString>

// The map kit's manager: the kit is started once with its access key (32 letters and digits) and
// then reports its network and permission states (0 for success) to its general delegate, here the
// two signals. The map widget asks whether the kit was started and with which key.
class MapManager : public QObject {
    Q_OBJECT
public:
    explicit MapManager(QObject *parent = nullptr);

    // False, and nothing reported, when the key is malformed; otherwise the kit is started and the
    // two states follow on the event loop.
    bool start(const QString &accessKey);

    static bool isValidAccessKey(const QString &key);
    // The key the kit was started with in this process, or an empty text.
    static QString startedAccessKey();
    static bool isStarted() { return !startedAccessKey().isEmpty(); }

signals:
    void onGetNetworkState(int error);
    void onGetPermissionState(int error);
};
