// The image loader: placeholder, one callback per request, memory and disk caches, one download
// for many waiters.
#include "Clock.h"
#include "ImageLoader.h"
#include "TestHome.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Encodes a square of one colour as PNG bytes in memory, so the server serves a real image and
// tests can tell images apart by size: png(4, Qt::blue) decodes to a 4x4 blue image.
QByteArray png(int size, Qt::GlobalColor color)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return data;
}
} // namespace

// A small HTTP server: each path answers with a status and a body, or is held until released.
class ImageServer : public QObject {
    Q_OBJECT
public:
    // What one path answers. The default is a 200 with an empty body, sent at once.
    struct Answer {
        int status = 200;
        QByteArray body;
        bool hold = false;  // no answer until release()
        bool close = false; // closes the connection without an answer
    };
    // Tests fill this before the request arrives. read() answers a path missing here with 404 "not
    // found".
    QHash<QString, Answer> answers;
    // Counts requests per path as read() parses them, including held and closed ones. Tests use it
    // to check how many downloads the loader made, such as 1 for three waiters on one address.
    QHash<QString, int> requests;

    // Listens on a free local port. Each accepted socket's data goes to read(), and the socket is
    // deleted once the peer disconnects.
    ImageServer()
    {
        server_.listen(QHostAddress::LocalHost);
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = server_.nextPendingConnection()) {
                connect(s, &QTcpSocket::readyRead, this, [this, s] { read(s); });
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
            }
        });
    }
    QUrl url(const QString &path) const { return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path)); }
    // Answers every socket held for the path with the path's current answer, so a test may change
    // the body before releasing. It skips sockets already deleted, whose QPointer is then null,
    // and forgets them all so a second release sends nothing.
    void release(const QString &path)
    {
        for (const QPointer<QTcpSocket> &s : held_.values(path))
            if (s)
                reply(s, answers.value(path));
        held_.remove(path);
    }

private:
    // Gathers bytes per socket until the blank line that ends the request head. It then takes the
    // path as the second space-separated word, so "GET /ad.png HTTP/1.1" gives "/ad.png".
    void read(QTcpSocket *s)
    {
        QByteArray &buf = buffers_[s];
        buf += s->readAll();
        if (!buf.contains("\r\n\r\n"))
            return;
        const QString path = QString::fromLatin1(buf.split(' ').value(1));
        // Cleared so that a further request on the same socket is parsed from its own start.
        buf.clear();
        ++requests[path];
        const Answer answer = answers.value(path, Answer{404, "not found"});
        // An abort drops the connection with no status line at all, which the loader must report
        // as a failure. A held socket waits in held_ until release().
        if (answer.close)
            s->abort();
        else if (answer.hold)
            held_.insert(path, s);
        else
            reply(s, answer);
    }
    // Writes a minimal HTTP/1.1 response whose reason text is just "X", with the body length and
    // Connection: close. It then asks the socket to disconnect once the bytes are written.
    static void reply(QTcpSocket *s, const Answer &a)
    {
        s->write("HTTP/1.1 " + QByteArray::number(a.status) + " X\r\nContent-Length: " + QByteArray::number(a.body.size())
                 + "\r\nConnection: close\r\n\r\n" + a.body);
        s->disconnectFromHost();
    }
    QTcpServer server_;
    QHash<QTcpSocket *, QByteArray> buffers_;
    // Several sockets may wait on one path. QPointer lets release() notice a socket deleted after
    // its client disconnected.
    QMultiHash<QString, QPointer<QTcpSocket>> held_;
};

// One completion as the loader reported it; the address argument is not kept.
struct Call {
    QImage image;
    QString error;
    ImageLoader::CacheType type;
};

class ImageLoaderTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void placeholderWhileFetchingThenTheImage();
    void failedFetchCallsBackOnce_data();
    void failedFetchCallsBackOnce();
    void imagesComeFromMemoryThenDisk();
    void damagedOrStaleDiskCopyIsFetchedAgain();
    void oneDownloadServesEveryWaiter();
    void viewShowsItsLatestAddressAndAGoneViewHearsNothing();
    void slowServerTimesOutOnTheClock();
    void sharedLoaderWritesIntoTheCurrentHome();

private:
    // The completion appends by reference, so the list must outlive every callback the loader can
    // still make for it.
    ImageLoader::Completion recorder(QList<Call> &calls)
    {
        return [&calls](const QImage &image, const QString &error, ImageLoader::CacheType type, const QUrl &) {
            calls.append({image, error, type});
        };
    }
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<ImageLoader> loader_;
    std::unique_ptr<ImageServer> server_;
    QPixmap placeholder_;
};

// Each test gets a fresh cache folder, loader and server. The 2x2 placeholder and the 4x4 served
// image let a test tell by size which one a view shows.
void ImageLoaderTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    loader_ = std::make_unique<ImageLoader>(dir_->filePath(QStringLiteral("images")));
    server_ = std::make_unique<ImageServer>();
    server_->answers.insert(QStringLiteral("/ad.png"), {200, png(4, Qt::blue)});
    QImage gray(2, 2, QImage::Format_RGB32);
    gray.fill(Qt::gray);
    placeholder_ = QPixmap::fromImage(gray);
}

void ImageLoaderTest::cleanup()
{
    // The loader goes first, so its fetches end before the server and the folder it writes into
    // are destroyed.
    loader_.reset();
    server_.reset();
    dir_.reset();
}

void ImageLoaderTest::placeholderWhileFetchingThenTheImage()
{
    QLabel view;
    QList<Call> calls;
    loader_->setImage(&view, server_->url(QStringLiteral("/ad.png")), placeholder_, recorder(calls));
    // The placeholder is set before setImage returns, while the fetch is still under way.
    QCOMPARE(view.pixmap().size(), QSize(2, 2));
    QTRY_COMPARE(calls.size(), 1);
    QCOMPARE(calls[0].error, QString());
    QCOMPARE(calls[0].type, ImageLoader::CacheType::None);
    QCOMPARE(calls[0].image.size(), QSize(4, 4));
    QCOMPARE(view.pixmap().size(), QSize(4, 4));
    QCOMPARE(view.pixmap().toImage().pixelColor(0, 0), QColor(Qt::blue));
    QVERIFY(QFile::exists(loader_->diskPath(server_->url(QStringLiteral("/ad.png")))));
    // Runs queued events once more, so a second callback, if any were queued, would be counted by
    // the check below.
    QCoreApplication::processEvents();
    QCOMPARE(calls.size(), 1);
}

void ImageLoaderTest::failedFetchCallsBackOnce_data()
{
    QTest::addColumn<QString>("address"); // a path on the test server, or a whole address
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("close");
    QTest::newRow("not found") << "/missing.png" << 404 << QByteArray("no") << false;
    QTest::newRow("server error") << "/broken.png" << 500 << png(4, Qt::red) << false;
    QTest::newRow("not an image") << "/page.png" << 200 << QByteArray("<html>hello</html>") << false;
    QTest::newRow("cut off") << "/cut.png" << 200 << QByteArray() << true;
    // An empty string does not start with '/', so this row and the next two use the address as
    // given and ignore status and body.
    QTest::newRow("no address") << "" << 0 << QByteArray() << false;
    QTest::newRow("local file") << "file:///etc/hostname" << 0 << QByteArray() << false;
    QTest::newRow("missing stored path") << "http://127.0.0.1:1/taxi_admin/(null)" << 0 << QByteArray() << false;
}

void ImageLoaderTest::failedFetchCallsBackOnce()
{
    QFETCH(QString, address);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, close);
    QUrl url(address);
    // A path is served by the test server with the row's answer; anything else is a whole address,
    // and status and body are unused.
    if (address.startsWith(QLatin1Char('/'))) {
        server_->answers.insert(address, {status, body, false, close});
        url = server_->url(address);
    }
    QLabel view;
    QList<Call> calls;
    loader_->setImage(&view, url, placeholder_, recorder(calls));
    QCOMPARE(calls.size(), 0); // never inside the call
    QTRY_COMPARE(calls.size(), 1);
    QVERIFY(calls[0].image.isNull());
    QVERIFY(!calls[0].error.isEmpty());
    QCOMPARE(view.pixmap().size(), QSize(2, 2)); // the placeholder stays
    // A failed fetch must leave no disk copy behind.
    QVERIFY(!QFile::exists(loader_->diskPath(url)));
    QCoreApplication::processEvents();
    QCOMPARE(calls.size(), 1);
}

void ImageLoaderTest::imagesComeFromMemoryThenDisk()
{
    const QUrl url = server_->url(QStringLiteral("/ad.png"));
    QList<Call> calls;
    QObject screen;
    loader_->load(url, &screen, recorder(calls));
    QTRY_COMPARE(calls.size(), 1);

    QLabel view;
    loader_->setImage(&view, url, placeholder_, recorder(calls));
    // A memory hit is shown before setImage returns, unlike the fetch in the first test.
    QCOMPARE(view.pixmap().size(), QSize(4, 4)); // from memory, no placeholder flash
    QTRY_COMPARE(calls.size(), 2);
    QCOMPARE(calls[1].type, ImageLoader::CacheType::Memory);

    // With memory cleared and a new loader on the same folder, only the disk copy can serve. A
    // request count still at 1 shows the server was not asked again.
    loader_->clearMemory();
    ImageLoader nextRun(dir_->filePath(QStringLiteral("images"))); // a later run of the app
    nextRun.load(url, &screen, recorder(calls));
    QTRY_COMPARE(calls.size(), 3);
    QCOMPARE(calls[2].type, ImageLoader::CacheType::Disk);
    QCOMPARE(calls[2].image.size(), QSize(4, 4));
    QCOMPARE(server_->requests.value(QStringLiteral("/ad.png")), 1);
}

void ImageLoaderTest::damagedOrStaleDiskCopyIsFetchedAgain()
{
    const QUrl url = server_->url(QStringLiteral("/ad.png"));
    QList<Call> calls;
    QObject screen;
    loader_->load(url, &screen, recorder(calls));
    QTRY_COMPARE(calls.size(), 1);

    // Overwrites the cached file with bytes that are no image. A new loader must then fetch again,
    // so the type is None and the server count reaches 2.
    QFile copy(loader_->diskPath(url));
    QVERIFY(copy.open(QIODevice::WriteOnly | QIODevice::Truncate));
    copy.write("damaged");
    copy.close();
    ImageLoader second(dir_->filePath(QStringLiteral("images")));
    second.load(url, &screen, recorder(calls));
    QTRY_COMPARE(calls.size(), 2);
    QCOMPARE(calls[1].type, ImageLoader::CacheType::None);
    QCOMPARE(calls[1].image.size(), QSize(4, 4));
    QCOMPARE(server_->requests.value(QStringLiteral("/ad.png")), 2);

    // Moves the clock past the disk copy's maximum age, so even a readable copy counts as stale
    // and is fetched a third time.
    ScopedManualClock clock(Clock::nowSeconds() + ImageLoader::kDiskMaxAge + 60); // a week and a minute later
    ImageLoader third(dir_->filePath(QStringLiteral("images")));
    third.load(url, &screen, recorder(calls));
    QTRY_COMPARE(calls.size(), 3);
    QCOMPARE(calls[2].type, ImageLoader::CacheType::None);
    QCOMPARE(server_->requests.value(QStringLiteral("/ad.png")), 3);
}

void ImageLoaderTest::oneDownloadServesEveryWaiter()
{
    // Holding the answer keeps the first fetch open while the other two requests are made, so all
    // three wait on it.
    server_->answers[QStringLiteral("/ad.png")].hold = true;
    const QUrl url = server_->url(QStringLiteral("/ad.png"));
    QLabel a, b;
    QList<Call> calls;
    QObject screen;
    loader_->setImage(&a, url, placeholder_, recorder(calls));
    loader_->setImage(&b, url, placeholder_, recorder(calls));
    loader_->load(url, &screen, recorder(calls));
    // One request on the server serves two views and one plain load.
    QTRY_COMPARE(server_->requests.value(QStringLiteral("/ad.png")), 1);
    server_->release(QStringLiteral("/ad.png"));
    QTRY_COMPARE(calls.size(), 3);
    QCOMPARE(a.pixmap().size(), QSize(4, 4));
    QCOMPARE(b.pixmap().size(), QSize(4, 4));
    QCOMPARE(server_->requests.value(QStringLiteral("/ad.png")), 1);
}

void ImageLoaderTest::viewShowsItsLatestAddressAndAGoneViewHearsNothing()
{
    // The positional fields are status, body and hold, so this answer is held until release.
    server_->answers.insert(QStringLiteral("/slow.png"), {200, png(8, Qt::red), true});
    QLabel view;
    QList<Call> first, second;
    loader_->setImage(&view, server_->url(QStringLiteral("/slow.png")), placeholder_, recorder(first));
    // The same view is given a new address while its first fetch is still held.
    loader_->setImage(&view, server_->url(QStringLiteral("/ad.png")), placeholder_, recorder(second));
    QTRY_COMPARE(second.size(), 1);
    QTRY_COMPARE(server_->requests.value(QStringLiteral("/slow.png")), 1);
    server_->release(QStringLiteral("/slow.png"));
    QTRY_COMPARE(first.size(), 1); // its fetch ended: it hears so
    QCOMPARE(first[0].image.size(), QSize(8, 8));
    QCOMPARE(view.pixmap().size(), QSize(4, 4)); // but the view keeps its later image

    server_->answers[QStringLiteral("/ad2.png")] = {200, png(4, Qt::green), true};
    // The view is deleted while its fetch is held. The download still completes into memory, but
    // its completion must not run.
    auto *gone = new QLabel;
    QList<Call> none;
    loader_->setImage(gone, server_->url(QStringLiteral("/ad2.png")), placeholder_, recorder(none));
    QTRY_COMPARE(server_->requests.value(QStringLiteral("/ad2.png")), 1);
    delete gone;
    server_->release(QStringLiteral("/ad2.png"));
    QTRY_VERIFY(!loader_->memoryImage(server_->url(QStringLiteral("/ad2.png"))).isNull());
    QCOMPARE(none.size(), 0);
}

void ImageLoaderTest::sharedLoaderWritesIntoTheCurrentHome()
{
    // A home that is gone (a test's, or the app's moved folder) is not made again by a later write.
    server_->answers.insert(QStringLiteral("/second.png"), {200, png(3, Qt::red)});
    QObject screen;
    QList<Call> calls;
    QString firstHome;
    {
        // The shared loader puts its disk path under the home current when it loads, here inside
        // the first TestHome's folder.
        TestHome home;
        firstHome = home.path();
        ImageLoader::shared().load(server_->url(QStringLiteral("/ad.png")), &screen, recorder(calls));
        QTRY_COMPARE(calls.size(), 1);
        QVERIFY(ImageLoader::shared().diskPath(server_->url(QStringLiteral("/ad.png"))).startsWith(firstHome + "/Library/Caches/images/"));
    }
    // Leaving the scope removed the first home, and the next load must not create it again.
    QVERIFY(!QDir(firstHome).exists());

    TestHome secondHome;
    const QUrl second = server_->url(QStringLiteral("/second.png"));
    ImageLoader::shared().load(second, &screen, recorder(calls));
    QTRY_COMPARE(calls.size(), 2);
    QCOMPARE(calls[1].error, QString());
    // The second image's cache file lands in the second home, under the same file name the loader
    // reports.
    QVERIFY(QFile::exists(secondHome.path() + "/Library/Caches/images/" + QFileInfo(ImageLoader::shared().diskPath(second)).fileName()));
    QVERIFY(!QDir(firstHome).exists());
    // Clears the shared loader's memory so later tests start without these images.
    ImageLoader::shared().clearMemory();
}

void ImageLoaderTest::slowServerTimesOutOnTheClock()
{
    // The fetch's timeout is counted on this manual clock, not on real time, so the test steps it
    // exactly.
    ScopedManualClock clock;
    server_->answers[QStringLiteral("/ad.png")].hold = true;
    QLabel view;
    QList<Call> calls;
    loader_->setImage(&view, server_->url(QStringLiteral("/ad.png")), placeholder_, recorder(calls));
    QTRY_COMPARE(server_->requests.value(QStringLiteral("/ad.png")), 1);
    // With 0.1 s left before the timeout, nothing has been reported yet. The last 0.1 s brings the
    // error, and the placeholder stays on the view.
    clock->advance(ImageLoader::kTimeout - 0.1);
    QCOMPARE(calls.size(), 0);
    clock->advance(0.1);
    QTRY_COMPARE(calls.size(), 1);
    QCOMPARE(calls[0].error, QStringLiteral("the image server did not answer in time"));
    QCOMPARE(view.pixmap().size(), QSize(2, 2));
}

// QTEST_MAIN creates a full application object, which QLabel and QPixmap need.
QTEST_MAIN(ImageLoaderTest)
#include "tst_imageloader.moc"
