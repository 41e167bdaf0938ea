#include "IdleTimer.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDebug>

namespace {
const QString kService = QStringLiteral("org.freedesktop.ScreenSaver");
const QString kPath = QStringLiteral("/org/freedesktop/ScreenSaver");
const QString kInterface = QStringLiteral("org.freedesktop.ScreenSaver");

QDBusMessage call(const QString &method)
{
    return QDBusMessage::createMethodCall(kService, kPath, kInterface, method);
}
} // namespace

IdleTimer &IdleTimer::shared()
{
    static IdleTimer *timer = new IdleTimer; // lives as long as the process
    return *timer;
}

void IdleTimer::setIdleTimerDisabled(bool disabled)
{
    if (disabled_ == disabled)
        return;
    disabled_ = disabled;
    sync();
}

// Brings the screen saver in line with the switch. Calls never block the main thread: replies come
// back on the event loop, and a reply that arrives after the switch has moved is undone.
void IdleTimer::sync()
{
    if (pending_)
        return; // the reply handler syncs again
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    if (disabled_ && cookie_ == 0) {
        QDBusMessage message = call(QStringLiteral("Inhibit"));
        const QString app = QCoreApplication::applicationName().isEmpty() ? QStringLiteral("ouxun-driver")
                                                                          : QCoreApplication::applicationName();
        message << app << QStringLiteral("接单中，保持屏幕常亮");
        pending_ = true;
        auto *watcher = new QDBusPendingCallWatcher(bus.asyncCall(message), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            pending_ = false;
            const QDBusPendingReply<uint> reply = *w;
            if (reply.isError() || reply.value() == 0) {
                qInfo().noquote() << "Idle timer: the screen saver did not take the inhibition:" << reply.error().message();
                return;
            }
            cookie_ = reply.value();
            emit inhibitingChanged(true);
            sync();
        });
    } else if (!disabled_ && cookie_ != 0) {
        QDBusMessage message = call(QStringLiteral("UnInhibit"));
        message << cookie_;
        cookie_ = 0;
        bus.asyncCall(message);
        emit inhibitingChanged(false);
    }
}
