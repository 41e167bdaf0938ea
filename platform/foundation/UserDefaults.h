#pragma once

#include <QSettings>
#include <QString>
#include <QVariant>
#include <future>
#include <memory>

// The app's user defaults: a QSettings INI file in the app's folder. Values are texts or numbers.
// A change reaches the disk on synchronize(), or about a second later from a worker thread: never
// on the spot from the event loop, where a disk write would hold up whatever comes next.
class UserDefaults {
public:
    static UserDefaults &standard();
    ~UserDefaults();

    QVariant value(const QString &key) const;
    // The stored text, or a null QString when the key is absent.
    QString string(const QString &key) const;
    bool contains(const QString &key) const;
    void setValue(const QString &key, const QVariant &value);
    void remove(const QString &key);
    // Writes to disk now; false when the file could not be written.
    bool synchronize();
    // Sets the value at once and writes the defaults to the file on a worker thread, so that this
    // thread does not wait for the disk. The result says when the file holds them (true: a crash
    // of the app from then on keeps them) or could not be written (false); the disk's own sync
    // follows with the usual flush about a second later. Writes keep their order.
    std::shared_future<bool> storeInBackground(const QString &key, const QVariant &value);

    QString filePath() const;
    // Tests point OUXUN_HOME elsewhere and reopen.
    static void reopen();

private:
    UserDefaults();
    void scheduleFlush();
    QList<QPair<QString, QVariant>> snapshot() const;
    std::unique_ptr<QSettings> settings_;
    std::unique_ptr<QObject> autoSyncFilter_;
    bool flushScheduled_ = false;
    std::shared_future<bool> lastWrite_;  // the latest background write
};
