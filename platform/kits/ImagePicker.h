#pragma once

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>

class QWidget;

// The phone's photo-library picker. On the desktop it is a file dialog over the phone window that
// picks an image file; a test names the file the next pick takes instead (or that the driver
// cancels). The completion runs once, on the event loop, with the picked image (null when the
// driver cancelled or the file is not an image), unless the context is gone by then.
class ImagePicker {
public:
    using Completion = std::function<void(const QImage &image)>;

    static bool isPhotoLibraryAvailable();
    static void pickImage(QWidget *over, QObject *context, Completion completion);

    // Tests: the file the next pick takes, or an empty text for a cancelled pick; the library can
    // be switched off.
    static void setNextPickedFile(const QString &path);
    static void setPhotoLibraryAvailable(bool available);
    static void resetForTests();
    static int pickCount();
};
