// The photo-library picker: a screen inside the phone window over a folder of the app's home, with
// samples on its first use, thumbnails read off the main thread at a bounded size, files that are no
// readable image marked so, and the chosen image (or "取消") handed back as the phone's picker hands
// it, at a bounded size.
#include "AlertController.h"
#include "Button.h"
#include "Clock.h"
#include "ImagePickerController.h"
#include "PhoneWindow.h"
#include "TestHome.h"
#include "UiTest.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QtTest>

namespace {
// The caller's side: records what the picker says, and dismisses it as a screen does, or not.
class PickerCaller : public QObject, public ImagePickerControllerDelegate {
public:
    QList<QImage> picked;
    int cancelled = 0;
    bool dismissesOnPick = true;

    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController *picker, const QVariantMap &info) override
    {
        picked.append(info.value(ImagePickerController::kOriginalImageKey).value<QImage>());
        if (dismissesOnPick)
            picker->dismissViewController(true);
    }
    void imagePickerControllerDidCancel(ImagePickerController *picker) override
    {
        ++cancelled;
        ImagePickerControllerDelegate::imagePickerControllerDidCancel(picker);
    }
};

QImage solidPicture(QSize size, QColor color)
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

// The same colour, but for what scaling and JPEG change.
bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 16 && qAbs(a.green() - b.green()) < 16 && qAbs(a.blue() - b.blue()) < 16;
}
} // namespace

class ImagePickerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstUseLaysOutSamplesOnce();
    void readsEachFileAtABoundedSize_data();
    void readsEachFileAtABoundedSize();
    void thumbnailsFillInAfterTheGridShows();
    void answersTheCaller_data();
    void answersTheCaller();

private:
    ImagePickerController *present();
    void settle();
    ViewController *presented() const { return root_->presentedViewController(); }

    std::unique_ptr<TestHome> home_;
    std::unique_ptr<ScopedManualClock> clock_;
    std::unique_ptr<PhoneWindow> window_;
    QPointer<ViewController> root_;
};

void ImagePickerTest::init()
{
    home_ = std::make_unique<TestHome>();
    clock_ = std::make_unique<ScopedManualClock>();
    window_ = std::make_unique<PhoneWindow>();
    QVERIFY(UiTest::showWindow(window_.get()));
    root_ = new ViewController;
    window_->setRootViewController(root_);
}

void ImagePickerTest::cleanup()
{
    window_.reset();
    UiTest::processDeferredDeletes();
    clock_.reset();
    home_.reset();
}

void ImagePickerTest::settle()
{
    for (int i = 0; i < 5; ++i) {
        (*clock_)->advance(0.2);
        QCoreApplication::processEvents();
    }
    UiTest::processDeferredDeletes();
}

// Presented, with every thumbnail read.
ImagePickerController *ImagePickerTest::present()
{
    auto *picker = new ImagePickerController;
    if (!root_->presentViewController(picker, true))
        return nullptr;
    settle();
    if (!QTest::qWaitFor([picker] { return !picker->isReadingThumbnails(); }, 20000))
        return nullptr;
    return picker;
}

void ImagePickerTest::firstUseLaysOutSamplesOnce()
{
    const QString folder = home_->path() + "/Pictures";
    QVERIFY(!QFile::exists(folder));
    ImagePickerController *picker = present();
    QVERIFY(picker);
    QCOMPARE(ImagePickerController::photoLibraryFolder(), folder);
    // The samples, shown as a grid inside the phone window, over all of it.
    QCOMPARE(picker->photoFiles().size(), 2);
    QCOMPARE(QFileInfo(picker->photoFiles().first()).path(), folder);
    QCOMPARE(picker->window(), static_cast<QWidget *>(window_.get()));
    QCOMPARE(picker->geometry(), window_->rect());
    QVERIFY(UiTest::find(picker, "photo1")->isVisible());
    QVERIFY(!UiTest::find(picker, "noPhotos"));
    QVERIFY(UiTest::click(UiTest::find(picker, "pickerCancel")));
    settle();
    QVERIFY(!presented());

    // The driver deleted them: the library stays empty, and says so.
    for (const QString &file : QDir(folder).entryList(QDir::Files))
        QVERIFY(QFile::remove(folder + '/' + file));
    picker = present();
    QVERIFY(picker);
    QVERIFY(picker->photoFiles().isEmpty());
    QVERIFY(UiTest::find(picker, "noPhotos")->isVisible());
    QVERIFY(QDir(folder).entryList(QDir::Files).isEmpty());
}

void ImagePickerTest::readsEachFileAtABoundedSize_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // "png" or "jpeg" of `size`, "phone photo", or the bytes themselves
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("thumbnail"); // empty: marked "无法读取"
    QTest::addColumn<QSize>("picked");    // empty: "无法读取这张照片" when tapped
    QTest::addColumn<bool>("goneBeforeTap");
    // A cell is 92 points, 184 pixels at the tests' screen scale of 2.
    QTest::newRow("png") << "code.png" << QByteArray("png") << QSize(60, 40) << QSize(40, 40) << QSize(60, 40) << false;
    QTest::newRow("jpeg without an extension") << "photo" << QByteArray("jpeg") << QSize(60, 40) << QSize(40, 40) << QSize(60, 40) << false;
    QTest::newRow("48-megapixel phone photo") << "IMG_0001.JPG" << QByteArray("phone photo") << QSize(8000, 6000)
                                              << QSize(184, 184) << QSize(2000, 1500) << false;
    QTest::newRow("panorama") << "pano.png" << QByteArray("png") << QSize(2000, 100) << QSize(184, 184) << QSize(2000, 100) << false;
    QTest::newRow("thin strip") << "strip.png" << QByteArray("png") << QSize(2000, 2) << QSize() << QSize() << false;
    QTest::newRow("thin column") << "column.png" << QByteArray("png") << QSize(2, 2000) << QSize() << QSize() << false;
    QTest::newRow("text named as a picture") << "note.png" << QByteArray("not a picture") << QSize() << QSize() << QSize() << false;
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << QSize() << QSize() << QSize() << false;
    QTest::newRow("gone since the grid was made") << "gone.png" << QByteArray("png") << QSize(50, 50) << QSize(50, 50) << QSize() << true;
    QTest::newRow("truncated png") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << QSize() << QSize() << QSize() << false;
}

// Each file has its cell: a readable picture shows its middle square, never more than a cell's
// pixels, and is handed over at most 2048 pixels long; anything else is marked, and a tap on it (or
// on a photo gone since) tells the driver, who picks another.
void ImagePickerTest::readsEachFileAtABoundedSize()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QSize, size);
    QFETCH(QSize, thumbnail);
    QFETCH(QSize, picked);
    QFETCH(bool, goneBeforeTap);
    const QString folder = ImagePickerController::photoLibraryFolder();
    const QString path = folder + '/' + name;
    if (content == "phone photo") {
        QVERIFY(UiTest::writePhonePhoto(path));
    } else if (content == "png" || content == "jpeg") {
        QVERIFY(solidPicture(size, Qt::red).save(path, content.constData()));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(QDir(folder).mkdir("album.png")); // a folder is no photo
    ImagePickerController *picker = present();
    QVERIFY(picker);
    QCOMPARE(picker->photoFiles().size(), 3); // with the two samples
    const int index = int(picker->photoFiles().indexOf(path));
    QVERIFY(index >= 0);
    auto *cell = UiTest::find<Button>(picker, QStringLiteral("photo%1").arg(index));
    QVERIFY(cell);
    if (thumbnail.isEmpty()) {
        QCOMPARE(picker->thumbnailStateAt(index), ImagePickerController::ThumbnailState::Unreadable);
        QCOMPARE(cell->currentTitle(), QString("无法读取"));
    } else {
        QCOMPARE(picker->thumbnailStateAt(index), ImagePickerController::ThumbnailState::Shown);
        QCOMPARE(picker->thumbnailAt(index).size(), thumbnail);
        QVERIFY(cell->currentTitle().isEmpty());
    }

    PickerCaller caller;
    picker->setPickerDelegate(&caller);
    if (goneBeforeTap)
        QVERIFY(QFile::remove(path));
    QVERIFY(UiTest::click(cell));
    settle();
    if (picked.isEmpty()) {
        auto *alert = qobject_cast<AlertController *>(picker->presentedViewController());
        QVERIFY(alert);
        QCOMPARE(alert->title(), QString("无法读取这张照片"));
        QVERIFY(caller.picked.isEmpty());
        alert->tapAction(0);
        settle();
        QCOMPARE(presented(), picker);
        const int sample = int(picker->photoFiles().indexOf(folder + "/sample-1.png"));
        QVERIFY(sample >= 0);
        QVERIFY(UiTest::click(UiTest::find(picker, QStringLiteral("photo%1").arg(sample))));
        settle();
        QCOMPARE(caller.picked.size(), 1);
        QVERIFY(!presented());
        return;
    }
    QVERIFY(!presented());
    QCOMPARE(caller.picked.size(), 1);
    const QImage image = caller.picked.first();
    QCOMPARE(image.size(), picked);
    if (content == "phone photo") {
        // The whole picture, only smaller: red on the left, blue on the right.
        QVERIFY(near(image.pixelColor(100, 750), QColor(220, 30, 30)));
        QVERIFY(near(image.pixelColor(1900, 750), QColor(30, 30, 220)));
    }
}

// The grid shows at once, before any file is read; the thumbnails fill in, each in its own cell.
// A picker closed before they are all read takes none of the rest.
void ImagePickerTest::thumbnailsFillInAfterTheGridShows()
{
    const QString folder = ImagePickerController::photoLibraryFolder();
    for (const QString &file : QDir(folder).entryList(QDir::Files))
        QVERIFY(QFile::remove(folder + '/' + file));
    constexpr int kPhotos = 300;
    const auto colour = [](int i) { return QColor::fromHsv(i * 359 / kPhotos, 200, 220); };
    for (int i = 0; i < kPhotos; ++i)
        QVERIFY(solidPicture(QSize(400, 300), colour(i)).save(folder + QStringLiteral("/photo-%1.png").arg(i, 3, 10, QChar('0')), "PNG"));

    for (int opening = 0; opening < 2; ++opening) {
        auto *picker = new ImagePickerController;
        QVERIFY(root_->presentViewController(picker, true));
        QCOMPARE(picker->photoFiles().size(), kPhotos);
        for (int i = 0; i < kPhotos; ++i)
            QCOMPARE(picker->thumbnailStateAt(i), ImagePickerController::ThumbnailState::Reading);
        QVERIFY(UiTest::find(picker, QStringLiteral("photo%1").arg(kPhotos - 1)));
        if (opening == 0) {
            // Closed at once: the thumbnails still being read go nowhere.
            picker->cancel();
            settle();
            QVERIFY(!presented());
            continue;
        }
        settle();
        QTRY_VERIFY_WITH_TIMEOUT(!picker->isReadingThumbnails(), 20000);
        for (int i = 0; i < kPhotos; ++i) {
            QCOMPARE(picker->photoFiles().at(i), folder + QStringLiteral("/photo-%1.png").arg(i, 3, 10, QChar('0')));
            QCOMPARE(picker->thumbnailStateAt(i), ImagePickerController::ThumbnailState::Shown);
            QVERIFY(near(picker->thumbnailAt(i).pixelColor(90, 90), colour(i)));
        }
    }
}

void ImagePickerTest::answersTheCaller_data()
{
    QTest::addColumn<bool>("withCaller");
    QTest::addColumn<bool>("cancel");
    QTest::newRow("picked: to the caller, who dismisses") << true << false;
    QTest::newRow("picked without a caller: closes") << false << false;
    QTest::newRow("cancelled: the caller hears, it closes") << true << true;
    QTest::newRow("cancelled without a caller: closes") << false << true;
}

void ImagePickerTest::answersTheCaller()
{
    QFETCH(bool, withCaller);
    QFETCH(bool, cancel);
    // Larger than a thumbnail, and taller than wide: it comes back whole.
    const QString path = ImagePickerController::photoLibraryFolder() + "/tall.png";
    QVERIFY(solidPicture(QSize(600, 1000), QColor(10, 200, 30)).save(path, "PNG"));
    PickerCaller caller;
    ImagePickerController *picker = present();
    QVERIFY(picker);
    if (withCaller)
        picker->setPickerDelegate(&caller);
    const int index = int(picker->photoFiles().indexOf(path));
    QVERIFY(index >= 0);
    QVERIFY(UiTest::click(UiTest::find(picker, cancel ? QStringLiteral("pickerCancel") : QStringLiteral("photo%1").arg(index))));
    settle();
    QVERIFY(!presented());
    QCOMPARE(caller.cancelled, withCaller && cancel ? 1 : 0);
    QCOMPARE(caller.picked.size(), withCaller && !cancel ? 1 : 0);
    if (!caller.picked.isEmpty()) {
        QCOMPARE(caller.picked.first().size(), QSize(600, 1000));
        QCOMPARE(caller.picked.first().pixelColor(300, 500), QColor(10, 200, 30));
    }
}

QTEST_MAIN(ImagePickerTest)
#include "tst_imagepicker.moc"
