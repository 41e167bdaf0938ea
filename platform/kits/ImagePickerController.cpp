#include "ImagePickerController.h"

#include "AlertController.h"
#include "AppFolders.h"
#include "Button.h"
#include "Label.h"
#include "NavigationBar.h"
#include "NavigationItem.h"
#include "PhoneScreen.h"
#include "ScrollView.h"
#include "SystemFont.h"
#include "ViewHelpers.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QLabel>
#include <QLoggingCategory>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>
#include <QRandomGenerator>
#include <atomic>
#include <cmath>
#include <functional>

Q_LOGGING_CATEGORY(lcImagePicker, "ouxun.imagepicker", QtInfoMsg)

const QString ImagePickerController::kOriginalImageKey = QStringLiteral("UIImagePickerControllerOriginalImage");

namespace {

bool photoLibraryAvailable = true;

double pickerTileSize(double width)
{
    return std::floor((width - (ImagePickerController::kColumns - 1) * ImagePickerController::kSpacing)
                      / ImagePickerController::kColumns);
}

// The sample pictures of a new library: a payment code as a phone photographs it from a sticker,
// and a street.
QImage samplePaymentCode()
{
    constexpr int modules = 29;
    constexpr int module = 14;
    constexpr int margin = 4 * module;
    QImage image(modules * module + 2 * margin, modules * module + 2 * margin, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter p(&image);
    p.translate(margin, margin);
    const QColor ink(20, 20, 20);
    QRandomGenerator pattern(2017); // the same picture every time
    auto finder = [&](int x, int y) {
        p.fillRect(x * module, y * module, 7 * module, 7 * module, ink);
        p.fillRect((x + 1) * module, (y + 1) * module, 5 * module, 5 * module, Qt::white);
        p.fillRect((x + 2) * module, (y + 2) * module, 3 * module, 3 * module, ink);
    };
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            const bool inFinder = (x < 8 && y < 8) || (x >= modules - 8 && y < 8) || (x < 8 && y >= modules - 8);
            if (!inFinder && pattern.bounded(2) == 1)
                p.fillRect(x * module, y * module, module, module, ink);
        }
    }
    finder(0, 0);
    finder(modules - 7, 0);
    finder(0, modules - 7);
    return image;
}

QImage sampleStreet()
{
    QImage image(960, 720, QImage::Format_RGB32);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, 430);
    sky.setColorAt(0, QColor(96, 160, 222));
    sky.setColorAt(1, QColor(205, 228, 245));
    p.fillRect(0, 0, 960, 430, sky);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(255, 236, 160));
    p.drawEllipse(QPointF(760, 120), 56, 56);
    p.fillRect(0, 430, 960, 290, QColor(108, 150, 88));
    p.setBrush(QColor(70, 70, 76));
    p.drawPolygon(QPolygonF({QPointF(400, 430), QPointF(560, 430), QPointF(900, 720), QPointF(60, 720)}));
    p.setBrush(QColor(240, 240, 240));
    for (int i = 0; i < 4; ++i) {
        const double top = 450 + i * 70, bottom = top + 40;
        const double halfTop = 4 + i * 3, halfBottom = halfTop + 3;
        p.drawPolygon(QPolygonF({QPointF(480 - halfTop, top), QPointF(480 + halfTop, top),
                                 QPointF(480 + halfBottom, bottom), QPointF(480 - halfBottom, bottom)}));
    }
    const QColor walls[] = {QColor(196, 160, 128), QColor(170, 178, 190), QColor(214, 196, 160)};
    for (int i = 0; i < 3; ++i)
        p.fillRect(30 + i * 110, 250 - i * 40, 90, 180 + i * 40, walls[i]);
    return image;
}

void writeSamples(const QString &folder)
{
    const QDir dir(folder);
    if (!samplePaymentCode().save(dir.filePath(QStringLiteral("sample-1.png")), "PNG")
        || !sampleStreet().save(dir.filePath(QStringLiteral("sample-2.jpg")), "JPEG", 90))
        qCWarning(lcImagePicker).noquote() << "photo library: samples not written to" << folder;
}

// Pictures are read at a bounded size: a phone photo of 48 megapixels decoded whole would take
// 192 MB (more than the image reader allows), and a thumbnail of a thin strip, scaled to fill its
// square, would be a hundred thousand pixels long.
constexpr int kLargestPicked = 2048;  // pixels on the longer side of a picked picture
constexpr int kMostElongated = 20;    // longer side over shorter side; beyond it nothing sensible shows

bool hasSensibleProportions(const QSize &size)
{
    return !size.isEmpty() && std::max(size.width(), size.height()) <= qint64(kMostElongated) * std::min(size.width(), size.height());
}

// The picture in the file as its orientation says, or null when it is no readable image. `scaled`
// gets a size of the picture and answers the size to read it at.
QImage readPicture(const QString &path, const std::function<QSize(QSize)> &scaled)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (size.isValid()) {
        if (!hasSensibleProportions(size))
            return {};
        reader.setScaledSize(scaled(size));
    }
    QImage image = reader.read();
    if (!hasSensibleProportions(image.size()))
        return {};
    // A reader that does not tell the size beforehand has read it whole.
    if (const QSize wanted = scaled(image.size()); wanted != image.size())
        image = image.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    return image;
}

// The picture to hand over: halved until it fits, as a JPEG decoder halves at almost no cost.
QImage readPickedPicture(const QString &path)
{
    return readPicture(path, [](QSize size) {
        while (std::max(size.width(), size.height()) > kLargestPicked)
            size = QSize((size.width() + 1) / 2, (size.height() + 1) / 2);
        return size;
    });
}

// The thumbnail of a grid cell `side` pixels wide: the middle square of the picture, as the
// phone's grid shows it.
QImage readThumbnail(const QString &path, int side)
{
    const QSize cell(side, side);
    const QImage image = readPicture(path, [cell](QSize size) {
        return size.width() > cell.width() || size.height() > cell.height() ? size.scaled(cell, Qt::KeepAspectRatioByExpanding) : size;
    });
    if (image.isNull())
        return image;
    const int square = std::min(image.width(), image.height());
    return image.copy((image.width() - square) / 2, (image.height() - square) / 2, square, square);
}

// Thumbnails are read on threads of their own, so that the grid shows at once however many
// photos there are, and no route planned on the shared pool waits behind them. They only read
// files; the grid takes their pictures on the main thread.
QThreadPool &photoReaders()
{
    static QThreadPool *pool = [] {
        auto *readers = new QThreadPool;
        // Done before the application goes, so that no reader answers into it as it is taken down.
        qAddPostRoutine([] {
            photoReaders().clear();
            photoReaders().waitForDone();
        });
        return readers;
    }();
    return *pool;
}

// The one screen of the picker: the grid of thumbnails, or a note when there is no photo. Each
// cell shows grey until its file is read, then the picture or, for a file that is no readable
// image, "无法读取".
class PhotoGridScreen : public ViewController {
public:
    PhotoGridScreen(const QStringList &files, int thumbnailPixels, std::function<void(int)> picked)
        : files_(files), thumbnailPixels_(thumbnailPixels), picked_(std::move(picked)),
          thumbnails_(files.size()), states_(files.size(), ImagePickerController::ThumbnailState::Reading)
    {
        setObjectName(QStringLiteral("photoGrid"));
    }

    ~PhotoGridScreen() override { *wanted_ = false; }

    ImagePickerController::ThumbnailState thumbnailStateAt(int index) const
    {
        return states_.value(index, ImagePickerController::ThumbnailState::Unreadable);
    }
    QImage thumbnailAt(int index) const { return thumbnails_.value(index); }
    bool isReadingThumbnails() const { return states_.contains(ImagePickerController::ThumbnailState::Reading); }

protected:
    void viewDidLoad() override
    {
        setBackgroundColor(Qt::white);
        scrollView_ = new ScrollView(this);
        scrollView_->setObjectName(QStringLiteral("photoScrollView"));
        scrollView_->setAlwaysBounceVertical(true);
        for (int i = 0; i < files_.size(); ++i) {
            auto *tile = new Button(scrollView_->contentView());
            tile->setObjectName(QStringLiteral("photo%1").arg(i));
            tile->setBackgroundColor(QColor(238, 238, 238));
            tile->setFont(systemFont(12));
            tile->setTitleColor(QColor(142, 142, 147));
            QObject::connect(tile, &Button::clicked, this, [this, i] { picked_(i); });
            tiles_.append(tile);
        }
        if (files_.isEmpty()) {
            empty_ = new Label(QStringLiteral("没有照片"), this);
            empty_->setObjectName(QStringLiteral("noPhotos"));
            empty_->setAlignment(Qt::AlignCenter);
            empty_->setFont(systemFont(17));
            QPalette palette = empty_->palette();
            palette.setColor(QPalette::WindowText, QColor(142, 142, 147));
            empty_->setPalette(palette);
        }
        readThumbnails();
    }

    void viewDidLayoutSubviews() override
    {
        // Under a translucent bar the grid starts below it.
        const int top = NavigationBar::appearance().translucent ? NavigationBar::kHeight : 0;
        const QRect area(0, top, width(), std::max(0, height() - top));
        scrollView_->setGeometry(area);
        if (empty_)
            empty_->setGeometry(area);
        const double tile = pickerTileSize(width());
        const double step = tile + ImagePickerController::kSpacing;
        for (int i = 0; i < tiles_.size(); ++i) {
            const int column = i % ImagePickerController::kColumns;
            const int row = i / ImagePickerController::kColumns;
            tiles_.at(i)->setGeometry(int(std::round(column * step)), int(std::round(row * step)), int(tile), int(tile));
        }
        const int rows = int((tiles_.size() + ImagePickerController::kColumns - 1) / ImagePickerController::kColumns);
        scrollView_->setContentSize(QSizeF(width(), rows > 0 ? rows * step - ImagePickerController::kSpacing : 0));
    }

private:
    // One task per file, in the order of the grid; those not yet begun when the grid goes are let be.
    void readThumbnails()
    {
        QPointer<PhotoGridScreen> self(this);
        for (int i = 0; i < files_.size(); ++i) {
            photoReaders().start([self, wanted = wanted_, i, path = files_.at(i), side = thumbnailPixels_] {
                if (!*wanted)
                    return;
                const QImage thumbnail = readThumbnail(path, side);
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(), [self, i, thumbnail] {
                        if (self)
                            self->showThumbnail(i, thumbnail);
                    },
                    Qt::QueuedConnection);
            });
        }
    }

    void showThumbnail(int index, const QImage &thumbnail)
    {
        Button *tile = tiles_.value(index);
        if (!tile)
            return;
        if (thumbnail.isNull()) {
            qCInfo(lcImagePicker).noquote() << "photo library: not a readable image:" << QFileInfo(files_.at(index)).fileName();
            states_[index] = ImagePickerController::ThumbnailState::Unreadable;
            tile->setTitle(QStringLiteral("无法读取"));
            return;
        }
        states_[index] = ImagePickerController::ThumbnailState::Shown;
        thumbnails_[index] = thumbnail;
        QPixmap pixmap = QPixmap::fromImage(thumbnail);
        pixmap.setDevicePixelRatio(PhoneScreen::main().scale());
        tile->setBackgroundImage(StretchableImage(pixmap));
    }

    QStringList files_;
    int thumbnailPixels_;
    std::function<void(int)> picked_;
    QList<QImage> thumbnails_;
    QList<ImagePickerController::ThumbnailState> states_;
    std::shared_ptr<std::atomic_bool> wanted_ = std::make_shared<std::atomic_bool>(true);
    ScrollView *scrollView_ = nullptr;
    QLabel *empty_ = nullptr;
    QList<Button *> tiles_;
};

} // namespace

void ImagePickerControllerDelegate::imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController *picker,
                                                                                       const QVariantMap &)
{
    picker->dismissViewController(true);
}

void ImagePickerControllerDelegate::imagePickerControllerDidCancel(ImagePickerController *picker)
{
    picker->dismissViewController(true);
}

bool ImagePickerController::isPhotoLibraryAvailable() { return photoLibraryAvailable; }

void ImagePickerController::setPhotoLibraryAvailable(bool available) { photoLibraryAvailable = available; }

QString ImagePickerController::photoLibraryFolder()
{
    const QString folder = AppFolders::home() + QStringLiteral("/Pictures");
    if (!QFileInfo::exists(folder)) {
        AppFolders::ensure(folder);
        writeSamples(folder);
    }
    return folder;
}

ImagePickerController::ImagePickerController()
{
    setObjectName(QStringLiteral("imagePicker"));
    listPhotos();
    const PhoneScreen &screen = PhoneScreen::main();
    const int pixels = int(std::ceil(pickerTileSize(screen.width()) * screen.scale()));
    QPointer<ImagePickerController> self(this);
    auto *grid = new PhotoGridScreen(files_, pixels, [self](int index) {
        if (self)
            self->pickPhotoAt(index);
    });
    grid_ = grid;
    grid->setTitle(QStringLiteral("照片"));
    grid->navigationItem()->setRightBarButtonItem(new BarButtonItem(QStringLiteral("取消"), this, [this] { cancel(); }));
    grid->navigationItem()->rightBarButtonItem()->customView()->setObjectName(QStringLiteral("pickerCancel"));
    pushViewController(grid, false);
}

void ImagePickerController::listPhotos()
{
    QDir dir(photoLibraryFolder());
    const QFileInfoList entries = dir.entryInfoList(QDir::Files | QDir::Readable, QDir::Name);
    QList<QFileInfo> sorted(entries.begin(), entries.end());
    std::stable_sort(sorted.begin(), sorted.end(), [](const QFileInfo &a, const QFileInfo &b) {
        return a.lastModified() < b.lastModified();
    });
    files_.clear();
    for (const QFileInfo &entry : std::as_const(sorted))
        files_.append(entry.filePath());
}

ImagePickerController::ThumbnailState ImagePickerController::thumbnailStateAt(int index) const
{
    const auto *grid = static_cast<const PhotoGridScreen *>(grid_.data());
    return grid ? grid->thumbnailStateAt(index) : ThumbnailState::Unreadable;
}

QImage ImagePickerController::thumbnailAt(int index) const
{
    const auto *grid = static_cast<const PhotoGridScreen *>(grid_.data());
    return grid ? grid->thumbnailAt(index) : QImage();
}

bool ImagePickerController::isReadingThumbnails() const
{
    const auto *grid = static_cast<const PhotoGridScreen *>(grid_.data());
    return grid && grid->isReadingThumbnails();
}

void ImagePickerController::pickPhotoAt(int index)
{
    if (isBeingDismissed() || hasLeft() || index < 0 || index >= files_.size())
        return;
    const QImage image = readPickedPicture(files_.at(index));
    if (image.isNull()) {
        // No readable image, or gone or changed since the grid was made.
        auto *alert = new AlertController(QStringLiteral("无法读取这张照片"), QString());
        alert->setObjectName(QStringLiteral("unreadablePhoto"));
        alert->addAction(QStringLiteral("好"), AlertAction::Style::Cancel);
        presentViewController(alert, true);
        return;
    }
    const QVariantMap info{{kOriginalImageKey, image}};
    if (ImagePickerControllerDelegate *delegate = pickerDelegate_.get())
        delegate->imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
    else
        ImagePickerControllerDelegate().imagePickerControllerDidFinishPickingMediaWithInfo(this, info);
}

void ImagePickerController::cancel()
{
    if (isBeingDismissed() || hasLeft())
        return;
    if (ImagePickerControllerDelegate *delegate = pickerDelegate_.get())
        delegate->imagePickerControllerDidCancel(this);
    else
        ImagePickerControllerDelegate().imagePickerControllerDidCancel(this);
}
