/*
 * Brings passenger voice clips into a cache folder and hands the local path to the caller. fetch
 * answers through the event loop when the file is already there or the address is unusable.
 * Otherwise it joins or starts a download keyed by the cache file name. finished writes the body,
 * then gives the path (or an empty one) to every waiter of that download, skipping waiters whose
 * context object has been destroyed.
 */
#include "VoiceClipCache.h"

#include "AppFolders.h"
#include "AppSettings.h"
#include "Clock.h"
#include "RequestClass.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QSaveFile>

Q_LOGGING_CATEGORY(lcVoiceClip, "ouxun.voiceclip", QtInfoMsg)

VoiceClipCache &VoiceClipCache::shared()
{
    static VoiceClipCache *cache = new VoiceClipCache(QCoreApplication::instance());
    return *cache;
}

QString VoiceClipCache::folder() { return AppFolders::ensure(AppFolders::caches() + QStringLiteral("/voiceCaches")); }

QString VoiceClipCache::cacheFileName(const QString &soundUrl)
{
    if (soundUrl.isEmpty())
        return QString();
    // The hex SHA-256 is cut to 40 characters and depends on the whole path. For example,
    // "a/b/clip.AMR" becomes the hash plus ".amr". "a/b/clip.mp3?x=1" has the extension "mp3?x=1",
    // which fails the pattern, so its name is the hash alone.
    const QString hash = QString::fromLatin1(
        QCryptographicHash::hash(soundUrl.toUtf8(), QCryptographicHash::Sha256).toHex().left(40));
    // The player tells formats by their content; the extension only helps a person reading the folder.
    static const QRegularExpression safeExtension(QStringLiteral("^[a-z0-9]{1,5}$"));
    const QString last = soundUrl.section(QLatin1Char('/'), -1);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    // The check dot > 0 ignores a dot in first place, so a last segment of ".amr" gets no
    // extension.
    const QString extension = dot > 0 ? last.mid(dot + 1).toLower() : QString();
    return safeExtension.match(extension).hasMatch() ? hash + QLatin1Char('.') + extension : hash;
}

QString VoiceClipCache::cachePath(const QString &soundUrl)
{
    const QString name = cacheFileName(soundUrl);
    return name.isEmpty() ? QString() : folder() + QLatin1Char('/') + name;
}

QUrl VoiceClipCache::sourceUrl(const QString &soundUrl)
{
    if (soundUrl.isEmpty())
        return QUrl();
    const QUrl url(QStringLiteral("http://%1/taxi/").arg(AppSettings::apiHost()) + soundUrl);
    // An API host that leaves the URL invalid or without a host gives an empty QUrl. fetch then
    // answers with an empty path and starts no download.
    return url.isValid() && !url.host().isEmpty() ? url : QUrl();
}

QString VoiceClipCache::cachedPath(const QString &soundUrl)
{
    const QString path = cachePath(soundUrl);
    return !path.isEmpty() && QFile::exists(path) ? path : QString();
}

void VoiceClipCache::deliver(const Waiter &waiter, const QString &path)
{
    if (!waiter.completion || (waiter.hasContext && !waiter.context))
        return;
    waiter.completion(path);
}

void VoiceClipCache::fetch(const QString &soundUrl, QObject *context, Completion completion)
{
    const Waiter waiter{context, context != nullptr, std::move(completion)};
    const QString name = cacheFileName(soundUrl);
    const QString cached = cachedPath(soundUrl);
    const QUrl url = sourceUrl(soundUrl);
    if (!cached.isEmpty() || url.isEmpty()) {
        // A cache hit is also delivered through a queued call, so the completion never runs inside
        // fetch.
        QMetaObject::invokeMethod(this, [waiter, cached] { deliver(waiter, cached); }, Qt::QueuedConnection);
        return;
    }
    // Downloads are keyed by file name, so a second request for the same path waits on the running
    // download instead of starting another.
    if (auto it = downloads_.find(name); it != downloads_.end()) {
        it->waiters.append(waiter);
        return;
    }
    downloads_.insert(name, Download{folder() + QLatin1Char('/') + name, {waiter}});
    QNetworkReply *reply = RequestClass::network().get(QNetworkRequest(url));
    // The flag is shared because the timeout lambda sets it and the finished lambda reads it. An
    // aborted reply still emits finished, and the flag makes it count as not answered.
    auto timedOut = std::make_shared<bool>(false);
    after(kTimeoutSeconds, reply, [reply, timedOut] {
        if (reply->isRunning()) {
            *timedOut = true;
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, name, reply, timedOut] { finished(name, reply, *timedOut); });
}

void VoiceClipCache::finished(const QString &name, QNetworkReply *reply, bool timedOut)
{
    reply->deleteLater();
    // The entry is taken out before the waiters run. A completion that calls fetch again for the
    // same clip then finds the file or starts a fresh download.
    const Download download = downloads_.take(name);
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // A timeout, a network error or a status outside 200–299 leaves the body empty, as does a 2xx
    // reply with no content. Each of these delivers an empty path.
    const bool answered = !timedOut && reply->error() == QNetworkReply::NoError && status >= 200 && status <= 299;
    const QByteArray body = answered ? reply->readAll() : QByteArray();
    QString path;
    if (body.isEmpty()) {
        qCInfo(lcVoiceClip).noquote() << "voice clip not fetched:" << reply->url().toString() << "status" << status
                                      << reply->errorString();
    } else {
        QSaveFile file(download.path);
        // A short write skips commit, so QSaveFile leaves nothing at the final path.
        if (file.open(QIODevice::WriteOnly) && file.write(body) == body.size() && file.commit()) {
            path = download.path;
            qCInfo(lcVoiceClip) << "保存成功";
        } else {
            qCWarning(lcVoiceClip).noquote() << "voice clip not written:" << download.path << file.errorString();
        }
    }
    for (const Waiter &waiter : download.waiters)
        deliver(waiter, path);
}
