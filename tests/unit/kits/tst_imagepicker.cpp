// The photo-library picker: a screen inside the phone window over a folder of the app's home, with
// samples on its first use, only readable images listed, and the chosen image (or "取消") handed
// back as the phone's picker hands it.
#include "AlertController.h"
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
} // namespace

class ImagePickerTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void firstUseLaysOutSamplesOnce();
    void listsOnlyReadableImages_data();
    void listsOnlyReadableImages();
    void answersTheCaller_data();
    void answersTheCaller();
    void aPhotoGoneSinceIsNotHandedOver();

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

ImagePickerController *ImagePickerTest::present()
{
    auto *picker = new ImagePickerController;
    if (!root_->presentViewController(picker, true))
        return nullptr;
    settle();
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

void ImagePickerTest::listsOnlyReadableImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // "png", "jpeg" or the bytes themselves
    QTest::addColumn<bool>("listed");
    QTest::newRow("png") << "code.png" << QByteArray("png") << true;
    QTest::newRow("jpeg without an extension") << "photo" << QByteArray("jpeg") << true;
    QTest::newRow("text named as a picture") << "note.png" << QByteArray("not a picture") << false;
    QTest::newRow("empty file") << "empty.jpg" << QByteArray() << false;
    QTest::newRow("truncated png") << "cut.png" << QByteArray("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) << false;
}

void ImagePickerTest::listsOnlyReadableImages()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(bool, listed);
    const QString folder = ImagePickerController::photoLibraryFolder();
    const QString path = folder + '/' + name;
    if (content == "png" || content == "jpeg") {
        QVERIFY(solidPicture(QSize(60, 40), Qt::red).save(path, content.constData()));
    } else {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    QVERIFY(QDir(folder).mkdir("album.png")); // a folder is no photo
    ImagePickerController *picker = present();
    QVERIFY(picker);
    QCOMPARE(picker->photoFiles().contains(path), listed);
    QCOMPARE(picker->photoFiles().size(), 2 + (listed ? 1 : 0)); // with the two samples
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

void ImagePickerTest::aPhotoGoneSinceIsNotHandedOver()
{
    const QString path = ImagePickerController::photoLibraryFolder() + "/gone.png";
    QVERIFY(solidPicture(QSize(50, 50), Qt::blue).save(path, "PNG"));
    PickerCaller caller;
    ImagePickerController *picker = present();
    QVERIFY(picker);
    picker->setPickerDelegate(&caller);
    QVERIFY(QFile::remove(path));
    QVERIFY(UiTest::click(UiTest::find(picker, QStringLiteral("photo%1").arg(picker->photoFiles().indexOf(path)))));
    settle();
    // The driver is told, and picks another.
    auto *alert = qobject_cast<AlertController *>(picker->presentedViewController());
    QVERIFY(alert);
    QCOMPARE(alert->title(), QString("无法读取这张照片"));
    QVERIFY(caller.picked.isEmpty());
    alert->tapAction(0);
    settle();
    QCOMPARE(presented(), picker);
    const int sample = int(picker->photoFiles().indexOf(ImagePickerController::photoLibraryFolder() + "/sample-1.png"));
    QVERIFY(sample >= 0);
    QVERIFY(UiTest::click(UiTest::find(picker, QStringLiteral("photo%1").arg(sample))));
    settle();
    QCOMPARE(caller.picked.size(), 1);
    QVERIFY(!presented());
}

QTEST_MAIN(ImagePickerTest)
#include "tst_imagepicker.moc"
