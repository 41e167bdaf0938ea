#pragma once

#include <QObject>
#include <QString>
#include <functional>

// The turn-by-turn navigation kit's core services: initialised with the map kit's access key, then
// started asynchronously. Route planning and the guidance window build on a started kit.
class NavigationServices : public QObject {
    Q_OBJECT
public:
    static NavigationServices &shared();

    // Keeps the key; false when it is malformed (the start then fails).
    bool initServices(const QString &accessKey);
    // Starts the services on the event loop; either handler may be empty.
    void startServicesAsync(std::function<void()> success, std::function<void()> failure);

    bool isServicesInited() const { return inited_; }
    bool isStarted() const { return started_; }

signals:
    void started();

private:
    NavigationServices() = default;
    QString key_;
    bool inited_ = false;
    bool started_ = false;
};
