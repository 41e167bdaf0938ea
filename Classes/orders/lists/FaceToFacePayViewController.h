#pragma once

#include "FacePayTypeView.h"
#include "ImagePickerController.h"
#include "QZBaseBackViewController.h"
#include "ScrollView.h"

#include <QImage>

class QLabel;

// "当面付": the driver's own payment QR codes for a passenger to pay with, Alipay on page 0 and WeChat
// on page 1, switched by the two-part bar at the top or by swiping. Each page shows the stored code
// or an upload button; an upload picks an image from the photo library and sends it to the business
// API ("Tc/uploadCodeImg").
class FaceToFacePayViewController : public QZBaseBackViewController,
                                    public ScrollViewDelegate,
                                    public FacePayTypeViewDelegate,
                                    public ImagePickerControllerDelegate {
    Q_OBJECT
public:
    static constexpr double kTypeBarHeight = 40;
    static constexpr double kMarkerMoveDuration = 1.0;
    static constexpr int kJpegQuality = 80;   // the phone's compression quality 0.8

    FaceToFacePayViewController();

    QWidget *payTypeView() const { return payTypeView_; }
    // The bar's marker: its x is 0 under Alipay and half the screen width under WeChat.
    QWidget *changeView() const { return changeView_; }
    double changeViewLeadingConstraint() const;
    ScrollView *scrollView() const { return scrollView_; }
    FacePayTypeView *alipayView() const { return alipayView_; }
    FacePayTypeView *wxpayView() const { return wxpayView_; }
    int uploadTag() const { return uploadTag_; }

    void payTypeTapAction(double x);
    void scrollViewDidScroll(ScrollView *scrollView) override;
    void helpButtonActionWithTag(int tag) override;
    void upLoadActionWithTag(int tag) override;
    void uploadFacePayImageToServerWithImage(const QImage &image);
    // The picked image goes up once the picker has gone; a cancelled picker only closes.
    void imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController *picker,
                                                            const QVariantMap &info) override;

protected:
    void initializeAppearance() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setMarker(double x, bool animated);
    void choosePictureForPage(int tag);

    QWidget *payTypeView_ = nullptr;
    QLabel *alipayTitle_ = nullptr;
    QLabel *wxTitle_ = nullptr;
    QWidget *changeView_ = nullptr;
    ScrollView *scrollView_ = nullptr;
    FacePayTypeView *alipayView_ = nullptr;
    FacePayTypeView *wxpayView_ = nullptr;
    int uploadTag_ = 0;
};
