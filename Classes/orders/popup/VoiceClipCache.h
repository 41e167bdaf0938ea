#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>
#include <functional>

class QNetworkReply;

// The passenger voice clips kept in Library/Caches/voiceCaches: fetched once from the business API
// server ("http://<api host>/taxi/" followed by the order's "sound_url") and kept for good.
//
// A clip's file is named by a hash of its whole path plus its extension when that is a short run of
// letters and digits, so two passengers' clips never share a file and no path from a server can
// name a file outside the folder. Only a 2xx reply with a body is kept; it is written to a temporary
// file and renamed into place, so a half-written clip is never found. One download runs per clip:
// a second request for a clip on its way waits for the same download.
class VoiceClipCache : public QObject {
    Q_OBJECT
public:
    // The path of the cached file, or empty when the clip could not be had.
    using Completion = std::function<void(const QString &path)>;

    static constexpr double kTimeoutSeconds = 30.0;

    static VoiceClipCache &shared();

    // The cache folder, made (with its parents) when missing.
    static QString folder();
    // The file name of a clip path; empty for an empty path.
    static QString cacheFileName(const QString &soundUrl);
    // folder() + "/" + cacheFileName(); empty for an empty path.
    static QString cachePath(const QString &soundUrl);
    // Where the clip is fetched from; invalid when the path makes no address.
    static QUrl sourceUrl(const QString &soundUrl);
    // The cached file when it is there, else empty.
    static QString cachedPath(const QString &soundUrl);

    // Makes sure the clip is in the cache. The completion runs once, on the event loop and never
    // inside the call, unless `context` is destroyed first; without a context and completion the
    // clip is only fetched (the pop-up's prefetch).
    void fetch(const QString &soundUrl, QObject *context = nullptr, Completion completion = {});

    // Downloads now running.
    int pendingDownloads() const { return int(downloads_.size()); }

private:
    struct Waiter {
        QPointer<QObject> context;
        bool hasContext = false;
        Completion completion;
    };
    struct Download {
        QString path;
        QVector<Waiter> waiters;
    };

    using QObject::QObject;
    void finished(const QString &name, QNetworkReply *reply, bool timedOut);
    static void deliver(const Waiter &waiter, const QString &path);

    QHash<QString, Download> downloads_;
};
