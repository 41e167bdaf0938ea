#pragma once

#include <QCache>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QVector>
#include <functional>

class QLabel;
class QNetworkAccessManager;
class QNetworkReply;
class Timer;

// The image loader and cache of image views. An image view shows its placeholder while the image is
// fetched and the image once it has come; the caller hears exactly once when the fetch ends,
// successfully or not, on the event loop and never inside the call. Images come from memory, from
// the disk cache (Library/Caches/images, a week at most) or over HTTP(S); one download serves every
// caller waiting for the same address.
class ImageLoader : public QObject {
    Q_OBJECT
public:
    enum class CacheType { None = 0, Disk = 1, Memory = 2 };
    // (image, error, where it came from, address): a null image and an error text when it failed.
    using Completion = std::function<void(const QImage &image, const QString &error, ImageLoader::CacheType cacheType, const QUrl &url)>;

    static constexpr double kTimeout = 15.0;                  // seconds without an answer
    static constexpr qint64 kMaxImageBytes = 20 * 1024 * 1024; // a larger body is refused
    static constexpr qint64 kDiskLimitBytes = 100 * 1024 * 1024;
    static constexpr double kDiskMaxAge = 7 * 24 * 3600.0;

    static ImageLoader &shared();
    // A loader with its own memory cache over the given disk folder (tests); with none, over the
    // app's Library/Caches/images wherever the app's folder is at each use.
    explicit ImageLoader(const QString &diskFolder, QObject *parent = nullptr);
    ~ImageLoader() override;

    // Shows `placeholder` in the view at once (or the image, when memory has it), then the image.
    // When the view is given another address before this one ends, it shows the later one, and
    // this completion still runs. Nothing runs for a view destroyed first.
    void setImage(QLabel *view, const QUrl &url, const QPixmap &placeholder = QPixmap(), Completion completion = {});
    // Fetches without a view; the completion is dropped when `context` is destroyed first.
    void load(const QUrl &url, QObject *context, Completion completion);

    QImage memoryImage(const QUrl &url) const;
    QString diskPath(const QUrl &url) const;
    void clearMemory();
    void clearDisk();

private:
    struct Waiter {
        QPointer<QObject> context;
        QPointer<QLabel> view;
        quint64 serial = 0;
        Completion completion;
    };
    struct Fetch {
        QNetworkReply *reply = nullptr;
        QPointer<Timer> timeout;
        QVector<Waiter> waiters;
        QString error;
    };

    void request(const QUrl &url, Waiter waiter);
    void deliverLater(const QUrl &url, Waiter waiter, const QImage &image, const QString &error, CacheType type);
    void deliver(const QUrl &url, const Waiter &waiter, const QImage &image, const QString &error, CacheType type);
    void finished(const QString &key);
    QImage readDisk(const QUrl &url);
    void writeDisk(const QUrl &url, const QByteArray &data);
    void pruneDisk();
    static QString keyOf(const QUrl &url);
    QString folder() const;

    QString folder_;
    QNetworkAccessManager *network_ = nullptr;
    QCache<QString, QImage> memory_;
    QHash<QString, Fetch *> fetches_;
    quint64 nextSerial_ = 1;
    QString prunedFolder_; // the folder pruned this run
};
