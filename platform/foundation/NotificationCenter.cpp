/*
 * Keeps one flat list of observations in a single process-wide instance. post matches each entry
 * by name and sender, then calls handlers in the order they were added. Every entry gets an
 * increasing id, which post uses to notice entries removed while it is delivering. An observer's
 * entries go away on removeObserver or when its destroyed signal fires.
 */
#include "NotificationCenter.h"

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

void NotificationCenter::addObserver(QObject *observer, const QString &name, QObject *object, Handler handler)
{
    if (!observer || !handler)
        return;
    const bool firstForObserver = std::none_of(entries_.begin(), entries_.end(),
                                               [observer](const Entry &e) { return e.rawObserver == observer; });
    // anyObject records that null was passed here. A sender destroyed later also reads as null
    // through its QPointer, so the entry must not then start matching posts that give no sender.
    entries_.append(Entry{nextId_++, observer, observer, name, object, object == nullptr, std::move(handler)});
    if (firstForObserver) {
        QObject::connect(observer, &QObject::destroyed, observer, [this, observer] {
            entries_.removeIf([observer](const Entry &e) { return e.rawObserver == observer; });
        });
    }
}

void NotificationCenter::removeObserver(QObject *observer)
{
    entries_.removeIf([observer](const Entry &e) { return e.rawObserver == observer; });
}

void NotificationCenter::removeObserver(QObject *observer, const QString &name, QObject *object)
{
    entries_.removeIf([&](const Entry &e) {
        return e.rawObserver == observer && (name.isEmpty() || e.name == name)
            && (object == nullptr || e.object.data() == object);
    });
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    const Notification note{name, object, userInfo};
    // Handlers may add or remove observations: walk a snapshot of ids and skip those gone since.
    QVector<quint64> ids;
    for (const Entry &e : std::as_const(entries_)) {
        if ((e.name.isEmpty() || e.name == name) && (e.anyObject || e.object.data() == object) && e.observer)
            ids.append(e.id);
    }
    for (quint64 id : ids) {
        Handler handler;
        for (const Entry &e : std::as_const(entries_)) {
            if (e.id == id && e.observer) {
                // The handler is copied out. If it removes its own entry, or adds entries so that
                // the list grows, the function that is running would otherwise be destroyed or
                // moved.
                handler = e.handler;
                break;
            }
        }
        if (handler)
            handler(note);
    }
}

int NotificationCenter::observationCount(const QString &name) const
{
    // Counts only live observers, and only observations of exactly this name: those that observe
    // every name count under the empty name.
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(),
                                          [&](const Entry &e) { return e.observer && e.name == name; }));
}

int NotificationCenter::observationCount(QObject *observer, const QString &name) const
{
    return static_cast<int>(std::count_if(entries_.begin(), entries_.end(), [&](const Entry &e) {
        return e.rawObserver == observer && e.name == name;
    }));
}
