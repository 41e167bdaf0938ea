/*
 * Keeps one process-wide picker state: a file set by a test for the next pick, an availability
 * flag and a count of picks. pickImage counts each call, then either takes that file once and
 * hands it over through a queued call on `context`, or opens a self-deleting file dialog. Both
 * paths read the image in `finish` and run the completion only while the context still lives.
 */
#include "ImagePicker.h"

#include <QFileDialog>
#include <QImageReader>
#include <QPointer>
#include <QStandardPaths>
#include <optional>

namespace {
struct PickerState {
    std::optional<QString> nextFile;
    bool available = true;
    int picks = 0;
};

PickerState &state()
{
    static PickerState s;
    return s;
}

QImage readImage(const QString &path)
{
    // An empty path stands for a cancelled pick and yields a null image without opening any file.
    if (path.isEmpty())
        return {};
    QImageReader reader(path);
    // Applies the file's orientation tag so the image comes upright.
    reader.setAutoTransform(true);
    return reader.read();
}
} // namespace

bool ImagePicker::isPhotoLibraryAvailable() { return state().available; }

void ImagePicker::pickImage(QWidget *over, QObject *context, Completion completion)
{
    ++state().picks;
    QPointer<QObject> guard(context);
    auto finish = [guard, completion](const QString &path) {
        const QImage image = readImage(path);
        if (guard && completion)
            completion(image);
    };
    if (state().nextFile) {
        const QString path = *state().nextFile;
        // Cleared here so only the next pick takes it; later picks open the dialog again.
        state().nextFile.reset();
        QMetaObject::invokeMethod(
            context, [finish, path] { finish(path); }, Qt::QueuedConnection);
        return;
    }
    auto *dialog = new QFileDialog(over ? over->window() : nullptr, QStringLiteral("从图库中选取"),
                                   QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                                   QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.gif *.webp)"));
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    QObject::connect(dialog, &QFileDialog::fileSelected, dialog, [finish](const QString &path) { finish(path); });
    QObject::connect(dialog, &QFileDialog::rejected, dialog, [finish] { finish(QString()); });
    dialog->open();
}

void ImagePicker::setNextPickedFile(const QString &path) { state().nextFile = path; }

void ImagePicker::setPhotoLibraryAvailable(bool available) { state().available = available; }

void ImagePicker::resetForTests() { state() = PickerState(); }

int ImagePicker::pickCount() { return state().picks; }
