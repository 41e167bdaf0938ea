// Opening the photo picker on a library of a few hundred camera photos (12 megapixels each): how
// long the main thread is held from the tap until the grid's first frame is drawn, and how long until
// every thumbnail shows. Baselines, in the same run: the same picker over an empty library (the
// screen's own cost), and reading every thumbnail one after the other on the main thread.
// Run by hand: bench_imagepicker [photos] [rounds]   (headless)
#include "ImagePickerController.h"
#include "PhoneWindow.h"
#include "TestHome.h"
#include "UiTest.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLinearGradient>
#include <QPainter>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

QByteArray cameraPhoto()
{
    QImage photo(4032, 3024, QImage::Format_RGB888);
    QPainter p(&photo);
    QLinearGradient sky(0, 0, 4032, 3024);
    sky.setColorAt(0, QColor(96, 160, 222));
    sky.setColorAt(1, QColor(108, 150, 88));
    p.fillRect(photo.rect(), sky);
    for (int i = 0; i < 40; ++i)
        p.fillRect(i * 100, 1500 - i * 20, 80, 600 + i * 20, QColor::fromHsv(i * 9, 120, 200));
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    photo.save(&buffer, "JPEG", 90);
    return bytes;
}

struct Opening {
    double shownMs = 0; // the tap to the grid's first frame, all on the main thread
    double readMs = 0;  // the tap to every thumbnail shown (-1: not within two minutes)
};

Opening open(PhoneWindow &window, ViewController *root)
{
    Opening result;
    QElapsedTimer clock;
    clock.start();
    auto *picker = new ImagePickerController;
    root->presentViewController(picker, false);
    window.snapshot();
    result.shownMs = clock.nsecsElapsed() / 1e6;
    const bool read = QTest::qWaitFor([picker] { return !picker->isReadingThumbnails(); }, 120000);
    result.readMs = read ? clock.nsecsElapsed() / 1e6 : -1;
    picker->dismissViewController(false);
    UiTest::processDeferredDeletes();
    return result;
}

// Every thumbnail read on this thread at a cell's size, as a picker that reads them before it shows
// would hold the main thread.
double readAllHere(const QString &folder, int side)
{
    QElapsedTimer clock;
    clock.start();
    for (const QFileInfo &file : QDir(folder).entryInfoList(QDir::Files)) {
        QImageReader reader(file.filePath());
        reader.setAutoTransform(true);
        reader.setScaledSize(reader.size().scaled(side, side, Qt::KeepAspectRatioByExpanding));
        reader.read();
    }
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int photos = argc > 1 ? qMax(1, atoi(argv[1])) : 300;
    const int rounds = argc > 2 ? qMax(1, atoi(argv[2])) : 5;

    TestHome home;
    PhoneWindow window;
    UiTest::showWindow(&window);
    auto *root = new ViewController;
    window.setRootViewController(root);

    // Two libraries, swapped in turn: the photos, and an empty one.
    const QString library = ImagePickerController::photoLibraryFolder();
    const QString full = home.path() + QStringLiteral("/Pictures-full");
    const QString empty = home.path() + QStringLiteral("/Pictures-empty");
    QDir(library).removeRecursively();
    QDir().mkpath(full);
    QDir().mkpath(empty);
    const QByteArray jpeg = cameraPhoto();
    for (int i = 0; i < photos; ++i) {
        QFile file(QStringLiteral("%1/IMG_%2.JPG").arg(full).arg(i, 4, 10, QChar('0')));
        if (!file.open(QIODevice::WriteOnly) || file.write(jpeg) != jpeg.size()) {
            std::fprintf(stderr, "the library could not be written\n");
            return 1;
        }
    }
    const PhoneScreen &screen = PhoneScreen::main();
    const int side = int(std::ceil(std::floor((screen.width() - 3 * ImagePickerController::kSpacing) / 4) * screen.scale()));

    QList<double> shown, read, emptyShown, here;
    for (int i = 0; i < rounds; ++i) {
        QDir().rename(full, library);
        const Opening withPhotos = open(window, root);
        QDir().rename(library, full);
        QDir().rename(empty, library);
        const Opening without = open(window, root);
        QDir().rename(library, empty);
        shown << withPhotos.shownMs;
        read << withPhotos.readMs;
        emptyShown << without.shownMs;
        here << readAllHere(full, side);
    }

    std::printf("%d photos of 4032x3024 (%.1f MB each), %d rounds, medians\n", photos, jpeg.size() / 1048576.0, rounds);
    std::printf("  the picker over them: grid drawn after %.1f ms, every thumbnail shown after %.1f ms\n", median(shown),
                median(read));
    std::printf("  over an empty library (baseline): drawn after %.1f ms; ratio %.2fx\n", median(emptyShown),
                median(shown) / median(emptyShown));
    std::printf("  every thumbnail read on the main thread first (baseline): %.1f ms; the grid shows %.1fx sooner\n",
                median(here), median(here) / median(shown));
    return 0;
}
