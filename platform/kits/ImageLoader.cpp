/*
 * Loads http and https images for labels or callers, looking in a memory cache, then a folder of
 * files, then the network. Memory entries are keyed by the normalized URL and weighed in KiB; disk
 * files are named by the MD5 of that key and expire by age. A request for a URL already being
 * fetched joins that fetch's waiters, so one download serves them all. Cache hits and refusals are
 * delivered on a later turn of the event loop, network results as the reply finishes; a label
 * takes an image only when it answers that label's latest setImage call.
 */
#include "ImageLoader.h"

#include "AppFolders.h"
#include "Clock.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>

namespace {
// Dynamic property on each label holding the serial of its latest setImage call.
const char kSerialProperty[] = "_ouxunImageRequest";
constexpr int kMemoryLimitKiB = 64 * 1024;

// Cost in KiB, at least 1: a 100 by 100 ARGB32 image of 40000 bytes costs 39, and one under 1 KiB
// still costs 1.
int costOf(const QImage &image) { return std::max<int>(1, static_cast<int>(image.sizeInBytes() / 1024)); }
} // namespace

ImageLoader &ImageLoader::shared()
{
    // An empty folder makes folder() follow the app's caches folder at each call.
    static ImageLoader *loader = new ImageLoader(QString()); // lives as long as the process
    return *loader;
}

QString ImageLoader::folder() const
{
    // The shared loader keeps its files in the app's folder as it is at each use, so that what it
    // writes goes with the folder the app (or a test's home) has then.
    return folder_.isEmpty() ? AppFolders::caches() + QStringLiteral("/images") : folder_;
}

ImageLoader::ImageLoader(const QString &diskFolder, QObject *parent)
    : QObject(parent), folder_(diskFolder), network_(new QNetworkAccessManager(this)), memory_(kMemoryLimitKiB)
{
}

ImageLoader::~ImageLoader()
{
    // Disconnected first so that abort(), which finishes the reply, does not call finished() on
    // the loader being destroyed; waiters of these fetches get no answer.
    for (Fetch *fetch : std::as_const(fetches_)) {
        fetch->reply->disconnect(this);
        fetch->reply->abort();
        delete fetch;
    }
}

QString ImageLoader::keyOf(const QUrl &url) { return url.adjusted(QUrl::NormalizePathSegments).toString(QUrl::FullyEncoded); }

QString ImageLoader::diskPath(const QUrl &url) const
{
    // The MD5 hex gives a 32-character file name with no path characters, whatever the URL holds.
    return folder() + QLatin1Char('/')
        + QString::fromLatin1(QCryptographicHash::hash(keyOf(url).toUtf8(), QCryptographicHash::Md5).toHex());
}

QImage ImageLoader::memoryImage(const QUrl &url) const
{
    const QImage *image = memory_.object(keyOf(url));
    return image ? *image : QImage();
}

void ImageLoader::clearMemory() { memory_.clear(); }

void ImageLoader::clearDisk()
{
    QDir dir(folder());
    for (const QString &name : dir.entryList(QDir::Files))
        dir.remove(name);
}

void ImageLoader::setImage(QLabel *view, const QUrl &url, const QPixmap &placeholder, Completion completion)
{
    if (!view)
        return;
    // A fresh serial per call; a reply for an earlier call on the same label finds a newer serial
    // and leaves the pixmap alone.
    const quint64 serial = nextSerial_++;
    view->setProperty(kSerialProperty, serial);
    const QImage cached = memoryImage(url);
    // A memory hit shows at once; the request below still runs and delivers the same image and the
    // completion later.
    if (!cached.isNull())
        view->setPixmap(QPixmap::fromImage(cached));
    else
        view->setPixmap(placeholder);
    request(url, Waiter{view, view, serial, std::move(completion)});
}

void ImageLoader::load(const QUrl &url, QObject *context, Completion completion)
{
    // No view and serial 0: only the completion gets the image.
    request(url, Waiter{context, nullptr, 0, std::move(completion)});
}

void ImageLoader::request(const QUrl &url, Waiter waiter)
{
    const QString scheme = url.scheme().toLower();
    // Refused addresses also fail asynchronously, so the completion always comes after this call
    // returns.
    if (!url.isValid() || url.host().isEmpty() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))) {
        deliverLater(url, std::move(waiter), {}, QStringLiteral("not an http or https image address"), CacheType::None);
        return;
    }
    const QString key = keyOf(url);
    if (const QImage *image = memory_.object(key)) {
        deliverLater(url, std::move(waiter), *image, {}, CacheType::Memory);
        return;
    }
    const QImage fromDisk = readDisk(url);
    if (!fromDisk.isNull()) {
        // A disk hit is put back into memory so the next request for it is a memory hit.
        memory_.insert(key, new QImage(fromDisk), costOf(fromDisk));
        deliverLater(url, std::move(waiter), fromDisk, {}, CacheType::Disk);
        return;
    }
    // A fetch for this key is already running: this waiter shares its answer.
    if (Fetch *running = fetches_.value(key)) {
        running->waiters.append(std::move(waiter));
        return;
    }

    auto *fetch = new Fetch;
    fetch->waiters.append(std::move(waiter));
    fetches_.insert(key, fetch);
    QNetworkRequest req(url);
    // Redirects are followed unless one goes from https to http.
    req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    fetch->reply = network_->get(req);
    QNetworkReply *reply = fetch->reply;
    connect(reply, &QNetworkReply::downloadProgress, this, [fetch, reply](qint64 received, qint64 total) {
        // Aborts as soon as the announced or received size passes the limit; the error is set
        // first so finished() reports it instead of the abort.
        if (received > kMaxImageBytes || total > kMaxImageBytes) {
            fetch->error = QStringLiteral("the image is larger than %1 bytes").arg(kMaxImageBytes);
            reply->abort();
        }
    });
    connect(reply, &QNetworkReply::finished, this, [this, key] { finished(key); });
    fetch->timeout = after(kTimeout, reply, [fetch, reply] {
        fetch->error = QStringLiteral("the image server did not answer in time");
        reply->abort();
    });
}

void ImageLoader::finished(const QString &key)
{
    // Taken out of the map first, so a request made during delivery starts a new fetch rather than
    // joining this finished one.
    Fetch *fetch = fetches_.take(key);
    if (!fetch)
        return;
    QNetworkReply *reply = fetch->reply;
    reply->deleteLater();
    if (fetch->timeout)
        fetch->timeout->invalidate();

    const QUrl url = reply->request().url();
    QImage image;
    // The error is chosen in order: the loader's own (size or timeout), then the network's, then a
    // status outside 200 to 299.
    QString error = fetch->error;
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error.isEmpty() && reply->error() != QNetworkReply::NoError)
        error = reply->errorString();
    if (error.isEmpty() && (status < 200 || status > 299))
        error = QStringLiteral("HTTP status %1").arg(status);
    QByteArray data;
    if (error.isEmpty()) {
        // Reading one byte past the limit shows whether the body is larger than allowed.
        data = reply->read(kMaxImageBytes + 1);
        if (data.size() > kMaxImageBytes)
            error = QStringLiteral("the image is larger than %1 bytes").arg(kMaxImageBytes);
        else if (!image.loadFromData(data))
            error = QStringLiteral("the answer is not an image");
    }
    if (error.isEmpty()) {
        memory_.insert(key, new QImage(image), costOf(image));
        // The downloaded bytes are kept as they came, not re-encoded.
        writeDisk(url, data);
    } else {
        image = QImage();
        qInfo().noquote() << "Image loader:" << url.toString() << ':' << error;
    }
    const QVector<Waiter> waiters = std::move(fetch->waiters);
    delete fetch;
    // Network results are delivered at once and marked CacheType::None, as failures are.
    for (const Waiter &waiter : waiters)
        deliver(url, waiter, image, error, CacheType::None);
}

void ImageLoader::deliverLater(const QUrl &url, Waiter waiter, const QImage &image, const QString &error, CacheType type)
{
    QTimer::singleShot(0, this, [this, url, waiter = std::move(waiter), image, error, type] { deliver(url, waiter, image, error, type); });
}

void ImageLoader::deliver(const QUrl &url, const Waiter &waiter, const QImage &image, const QString &error, CacheType type)
{
    if (!waiter.context)
        return; // the view or its screen has gone
    // The pixmap changes only for a real image and only while the label's serial still matches
    // this request; the completion is called either way.
    if (waiter.view && !image.isNull() && waiter.view->property(kSerialProperty).toULongLong() == waiter.serial)
        waiter.view->setPixmap(QPixmap::fromImage(image));
    if (waiter.completion)
        waiter.completion(image, error, type, url);
}

QImage ImageLoader::readDisk(const QUrl &url)
{
    const QString path = diskPath(url);
    const QFileInfo info(path);
    if (!info.exists())
        return {};
    // Age is measured from the file's modification time against Clock::nowSeconds().
    const double age = Clock::nowSeconds() - info.lastModified().toMSecsSinceEpoch() / 1000.0;
    QImage image;
    if (age <= kDiskMaxAge && info.size() <= kMaxImageBytes)
        image.load(path);
    // A missing file has already returned; an old, oversized or unreadable one is removed here.
    if (image.isNull())
        QFile::remove(path); // stale or damaged: fetch it again
    return image;
}

void ImageLoader::writeDisk(const QUrl &url, const QByteArray &data)
{
    const QString folder = AppFolders::ensure(this->folder());
    // Pruning runs at the first write into each folder, so a changed folder is pruned too.
    if (prunedFolder_ != folder) {
        prunedFolder_ = folder;
        pruneDisk();
    }
    // QSaveFile writes aside and renames on commit, so a failed write leaves no partial file under
    // the name.
    QSaveFile file(diskPath(url));
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        qWarning().noquote() << "Image loader: cannot keep" << url.toString() << "on disk:" << file.errorString();
}

// Once a run: drops what is older than a week, then the oldest files above the size limit.
void ImageLoader::pruneDisk()
{
    QDir dir(folder());
    QFileInfoList files = dir.entryInfoList(QDir::Files, QDir::Time); // newest first
    qint64 total = 0;
    const double now = Clock::nowSeconds();
    for (const QFileInfo &info : std::as_const(files)) {
        const double age = now - info.lastModified().toMSecsSinceEpoch() / 1000.0;
        // Newest files are kept first while they fit: with a limit of 100 and files of 60, 50 and
        // 30, the 50 is removed and the 30 kept, for 90 in all.
        if (age > kDiskMaxAge || total + info.size() > kDiskLimitBytes)
            QFile::remove(info.filePath());
        else
            total += info.size();
    }
}
