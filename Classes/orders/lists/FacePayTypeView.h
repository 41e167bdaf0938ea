#pragma once

#include "ImageView.h"
#include "WeakDelegate.h"

#include <QVariant>
#include <QWidget>

class Button;
class QLabel;
class QZHighlightButton;

// What a payment-code page asks of its screen: the page's tag is 0 for Alipay, 1 for WeChat.
class FacePayTypeViewDelegate {
public:
    virtual ~FacePayTypeViewDelegate() = default;
    virtual void helpButtonActionWithTag(int tag) = 0;
    virtual void upLoadActionWithTag(int tag) = 0;
};

// One page of the face-to-face payment screen (its buttons carry the page's number in their "tag"
// property): the driver's payment QR code loaded from the business
// API server (the status bar's network-activity mark shows while it loads), or an upload button
// while there is none, and a help button. Tapping the code image uploads a new one too.
class FacePayTypeView : public QWidget {
    Q_OBJECT
public:
    explicit FacePayTypeView(QWidget *parent = nullptr);
    ~FacePayTypeView() override;

    Button *helpButton() const { return helpButton_; }
    QZHighlightButton *uploadButton() const { return uploadButton_; }
    ImageView *codeImageView() const { return codeImageView_; }
    QLabel *captionLabel() const { return captionLabel_; }

    void setDelegate(FacePayTypeViewDelegate *delegate) { delegate_ = delegate; }
    // The relative path of the code image: a text, JSON null or nothing.
    void setImageURLString(const QVariant &path) { imageURLString_ = path; }
    QVariant imageURLString() const { return imageURLString_; }
    // Fills the page from the path; the tags of the buttons say which page it is.
    void setViewAppearence();
    // Shows an image the driver just uploaded, without fetching it back.
    void showUploadedImage(const QImage &image);
    // Ends with the code image's load (tests).
    bool isLoadingImage() const { return loading_; }

public slots:
    void helpAction(QObject *sender);
    void uploadAction(QObject *sender);
    void tapGesAction();

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPage();

    WeakDelegate<FacePayTypeViewDelegate> delegate_;
    QVariant imageURLString_;
    Button *helpButton_ = nullptr;
    QZHighlightButton *uploadButton_ = nullptr;
    ImageView *codeImageView_ = nullptr;
    QLabel *captionLabel_ = nullptr;
    QWidget *codeFrame_ = nullptr;
    bool loading_ = false;
};
