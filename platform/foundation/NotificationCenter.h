#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <QVector>
#include <functional>

struct Notification {
    QString name;
    QObject *object = nullptr;
    QVariantMap userInfo;
};

// The in-process notification centre: loosely coupled parts of the app talk through named
// notifications. Delivery is synchronous, on the poster's (main) thread.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification &)>;

    static NotificationCenter &defaultCenter();

    // Adds an observation. An empty name observes every name; a null object, any sender. Adding the
    // same observer twice gives two deliveries, as on the phone: callers that must hold one
    // subscription remove it first. Observations end when the observer is destroyed.
    void addObserver(QObject *observer, const QString &name, QObject *object, Handler handler);
    void removeObserver(QObject *observer);
    void removeObserver(QObject *observer, const QString &name, QObject *object = nullptr);

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    // How many observations of this name there are (tests and diagnostics).
    int observationCount(const QString &name) const;
    int observationCount(QObject *observer, const QString &name) const;

private:
    struct Entry {
        quint64 id;
        QPointer<QObject> observer;
        QObject *rawObserver;
        QString name;
        QPointer<QObject> object;
        bool anyObject;
        Handler handler;
    };
    QVector<Entry> entries_;
    quint64 nextId_ = 1;
};
