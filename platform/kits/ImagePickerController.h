#pragma once

#include "NavigationController.h"
#include "WeakDelegate.h"

#include <QImage>
#include <QPointer>
#include <QStringList>
#include <QVariantMap>

class ImagePickerController;

// Told what the driver did in the picker (not owned). Both operations are optional: without an
// answer of the caller's the picker closes itself, as the phone's picker does.
class ImagePickerControllerDelegate {
public:
    virtual ~ImagePickerControllerDelegate() = default;
    // A picture was chosen: `info` holds it, unedited but read at most 2048 pixels on its longer
    // side, as a QImage under kOriginalImageKey. The caller dismisses the picker.
    virtual void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController *picker,
                                                                    const QVariantMap &info);
    // "取消" was tapped.
    virtual void imagePickerControllerDidCancel(ImagePickerController *picker);
};

// The phone's photo-library picker, a screen presented inside the phone window like any other: a
// navigation stack whose one screen shows the photos of the library as a grid of thumbnails, oldest
// first, with "取消" in its bar. The library is the folder Pictures/ in the app's folder; its first
// use puts a sample or two there. Every file of the folder has its cell; thumbnails are read off the
// main thread and fill in as they come, and a file that is no readable image (or a thin strip of
// one) shows "无法读取"; tapping it tells the driver "无法读取这张照片".
class ImagePickerController : public NavigationController {
    Q_OBJECT
public:
    static const QString kOriginalImageKey; // "UIImagePickerControllerOriginalImage"
    static constexpr int kColumns = 4;
    static constexpr int kSpacing = 2; // points between thumbnails

    ImagePickerController();

    // Whether the photo library can be used (tests switch it off).
    static bool isPhotoLibraryAvailable();
    static void setPhotoLibraryAvailable(bool available);
    // The library's folder, made with its samples on first use.
    static QString photoLibraryFolder();

    void setPickerDelegate(ImagePickerControllerDelegate *delegate) { pickerDelegate_ = delegate; }
    ImagePickerControllerDelegate *pickerDelegate() const { return pickerDelegate_.get(); }

    // The files of the library, as paths in the order of the grid (thumbnail i is "photo<i>").
    QStringList photoFiles() const { return files_; }
    // What cell i shows: grey while its file is being read, then its thumbnail (the middle square,
    // at most a cell's pixels wide) or "无法读取".
    enum class ThumbnailState { Reading, Shown, Unreadable };
    ThumbnailState thumbnailStateAt(int index) const;
    QImage thumbnailAt(int index) const;
    // Whether some cell still waits for its file to be read.
    bool isReadingThumbnails() const;

    // As the driver's taps: a thumbnail, and "取消". Both do nothing once the picker is on its way out.
    void pickPhotoAt(int index);
    void cancel();

private:
    void listPhotos();

    WeakDelegate<ImagePickerControllerDelegate> pickerDelegate_;
    QStringList files_;
    QPointer<ViewController> grid_;
};
