/*
 * Builds the face-to-face payment screen: a white bar with two titles and a sliding blue marker,
 * above a paged scroll view that holds the Alipay page (tag 0) and the WeChat page (tag 1). A tap
 * on the bar, caught by the event filter, or a scroll that settles on a page moves the marker
 * through setMarker, which also recolours the titles. A page's help and upload buttons call back
 * through the delegate methods. An upload records the page's tag in uploadTag_, offers an action
 * sheet and then the photo picker, and posts the picked image as a JPEG.
 */
#include "FaceToFacePayViewController.h"

#include "AlertController.h"
#include "Animation.h"
#include "Button.h"
#include "Clock.h"
#include "FacePayHelpViewController.h"
#include "KJUploadFile.h"
#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "PhoneScreen.h"
#include "Public.h"
#include "QZHighlightButton.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "Touch.h"
#include "UserModelInRun.h"

#include <QBuffer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace {
// The title ignores the mouse, so a release over it falls through to payTypeView_, where the event
// filter sees it.
QLabel *typeTitle(const QString &text, QWidget *parent)
{
    auto *label = new Label(text, parent);
    label->setAlignment(Qt::AlignCenter);
    label->setFont(Look::font(16));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}
} // namespace

FaceToFacePayViewController::FaceToFacePayViewController()
{
    setObjectName(QStringLiteral("faceToFacePayController"));
}

// Gives 0 until initializeAppearance has created the marker.
double FaceToFacePayViewController::changeViewLeadingConstraint() const { return changeView_ ? changeView_->x() : 0; }

void FaceToFacePayViewController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("当面付"));
    const int w = PhoneScreen::main().width();
    const int h = PhoneScreen::main().height();
    payTypeView_ = new QWidget(this);
    payTypeView_->setObjectName(QStringLiteral("payTypeView"));
    payTypeView_->setAutoFillBackground(true);
    QPalette bar = payTypeView_->palette();
    bar.setColor(QPalette::Window, Qt::white);
    payTypeView_->setPalette(bar);
    payTypeView_->setGeometry(0, 0, w, int(kTypeBarHeight));
    alipayTitle_ = typeTitle(QStringLiteral("支付宝"), payTypeView_);
    // With w = 375 the Alipay half spans 0 to 187 and the WeChat half spans 187 to 375. The right
    // half takes w - w / 2 = 188, so the two halves always cover the full width.
    alipayTitle_->setGeometry(0, 0, w / 2, int(kTypeBarHeight));
    wxTitle_ = typeTitle(QStringLiteral("微信"), payTypeView_);
    wxTitle_->setGeometry(w / 2, 0, w - w / 2, int(kTypeBarHeight));
    changeView_ = new QWidget(payTypeView_);
    changeView_->setObjectName(QStringLiteral("changeView"));
    changeView_->setAutoFillBackground(true);
    QPalette marker = changeView_->palette();
    marker.setColor(QPalette::Window, Look::accentBlue());
    changeView_->setPalette(marker);
    // The marker is a 3-pixel strip along the bar's bottom edge, one half wide.
    changeView_->setGeometry(0, int(kTypeBarHeight) - 3, w / 2, 3);
    // Taps on the bar are handled in eventFilter below, not by the titles.
    payTypeView_->installEventFilter(this);
    payTypeView_->show();

    scrollView_ = new ScrollView(this);
    scrollView_->setObjectName(QStringLiteral("payScrollView"));
    scrollView_->setGeometry(0, int(kTypeBarHeight), w, h - 104);
    scrollView_->setPagingEnabled(true);
    scrollView_->setBounces(false);
    scrollView_->setDelegate(this);
    // Two screen widths of content, so paging stops only at offsets 0 and w.
    scrollView_->setContentSize(QSizeF(2.0 * w, 0));
    const auto &run = UserModelInRun::SharedModel();
    alipayView_ = new FacePayTypeView(scrollView_->contentView());
    alipayView_->setObjectName(QStringLiteral("alipayView"));
    QPalette page0 = alipayView_->palette();
    page0.setColor(QPalette::Window, Look::grey(236));
    alipayView_->setPalette(page0);
    // Each path must be set before the loop below calls setViewAppearence, which fills the page
    // from it.
    alipayView_->setImageURLString(run.alipay_qr());
    wxpayView_ = new FacePayTypeView(scrollView_->contentView());
    wxpayView_->setObjectName(QStringLiteral("wxpayView"));
    QPalette page1 = wxpayView_->palette();
    page1.setColor(QPalette::Window, Look::grey(238));
    wxpayView_->setPalette(page1);
    wxpayView_->setImageURLString(run.wx_qr());
    // The WeChat buttons get tag 1 before setViewAppearence runs, because that call and the
    // delegate callbacks read the tag to know the page.
    wxpayView_->helpButton()->setProperty("tag", 1);
    wxpayView_->uploadButton()->setProperty("tag", 1);
    int x = 0;
    // The pages sit side by side at x = 0 and x = w, each as tall as the scroll view.
    for (FacePayTypeView *page : {alipayView_, wxpayView_}) {
        page->setViewAppearence();
        page->setDelegate(this);
        page->setGeometry(x, 0, w, scrollView_->height());
        page->show();
        x += w;
    }
    scrollView_->show();
    setMarker(0, false);
}

bool FaceToFacePayViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Only a release that completes a tap inside the bar switches pages, and it is consumed. Every
    // other event goes to the base class.
    if (watched == payTypeView_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (Touch::endsTapInside(payTypeView_, mouse)) {
            payTypeTapAction(mouse->position().x());
            return true;
        }
    }
    return QZBaseBackViewController::eventFilter(watched, event);
}

void FaceToFacePayViewController::setMarker(double x, bool animated)
{
    // Only x changes; the marker keeps its y and size. When animated, it glides over
    // kMarkerMoveDuration seconds.
    const QRect to(int(x), changeView_->y(), changeView_->width(), changeView_->height());
    if (animated)
        Animation::animateChanges(payTypeView_, kMarkerMoveDuration, AnimationCurve::EaseInOut,
                                  [this, to] { changeView_->setGeometry(to); });
    else
        changeView_->setGeometry(to);
    // The title over the marker reads as selected.
    const bool wx = x > 0;
    // With x = 0 Alipay's title turns blue and WeChat's turns grey. Any x above 0 reverses the
    // colours.
    for (QLabel *title : {alipayTitle_, wxTitle_}) {
        QPalette palette = title->palette();
        palette.setColor(QPalette::WindowText, (title == wxTitle_) == wx ? Look::accentBlue() : Look::grey(102));
        title->setPalette(palette);
    }
}

void FaceToFacePayViewController::payTypeTapAction(double x)
{
    // x is in bar coordinates. With w = 375, a tap at 100 (< 187.5) jumps the marker to 0 and
    // scrolls to offset 0. A tap at 300 animates the marker to 187.5 and scrolls to offset 375.
    const double w = PhoneScreen::main().width();
    if (x < w / 2) {
        setMarker(0, false);
        scrollView_->setContentOffset(QPointF(0, 0), true);
    } else {
        setMarker(w / 2, true);
        scrollView_->setContentOffset(QPointF(w, 0), true);
    }
}

void FaceToFacePayViewController::scrollViewDidScroll(ScrollView *scrollView)
{
    // Only the exact page offsets 0 and w move the marker. Offsets in between, during a swipe,
    // leave it where it is.
    const double w = PhoneScreen::main().width();
    const double x = scrollView->contentOffset().x();
    if (x == 0)
        setMarker(0, false);
    else if (x == w)
        setMarker(w / 2, false);
}

void FaceToFacePayViewController::helpButtonActionWithTag(int tag)
{
    // The help screen receives the page's tag. With no navigation controller it is deleted, since
    // nothing else owns it.
    auto *help = new FacePayHelpViewController;
    help->setHelpButtoonTag(tag);
    if (NavigationController *nav = navigationController())
        nav->pushViewController(help, true);
    else
        delete help;
}

void FaceToFacePayViewController::upLoadActionWithTag(int tag)
{
    auto *sheet = new AlertController(QString(), QString(), AlertController::Style::ActionSheet);
    sheet->setObjectName(QStringLiteral("uploadSheet"));
    // The sheet's action may fire after this screen is gone; the guard then makes it do nothing.
    QPointer<FaceToFacePayViewController> self(this);
    sheet->addAction(QStringLiteral("从图库中选取"), AlertAction::Style::Default, [self, tag] {
        if (self)
            self->choosePictureForPage(tag);
    });
    sheet->addAction(QStringLiteral("取消"), AlertAction::Style::Cancel);
    presentViewController(sheet, true);
}

void FaceToFacePayViewController::choosePictureForPage(int tag)
{
    // The tag is kept before the availability check. The upload that follows the picker reads it
    // to choose the page, the upload type and the file name.
    uploadTag_ = tag;
    if (!ImagePickerController::isPhotoLibraryAvailable())
        return;
    auto *picker = new ImagePickerController;
    picker->setPickerDelegate(this);
    presentViewController(picker, true);
}

void FaceToFacePayViewController::imagePickerControllerDidFinishPickingMediaWithInfo(ImagePickerController *picker,
                                                                                     const QVariantMap &info)
{
    // A missing or non-image entry yields a null QImage, which the check below skips. The upload
    // starts only once the picker's dismissal has finished.
    const QImage image = info.value(ImagePickerController::kOriginalImageKey).value<QImage>();
    QPointer<FaceToFacePayViewController> self(this);
    picker->dismissViewController(true, [self, image] {
        if (self && !image.isNull())
            self->uploadFacePayImageToServerWithImage(image);
    });
}

void FaceToFacePayViewController::uploadFacePayImageToServerWithImage(const QImage &image)
{
    // Tag 0 uploads as type "1" (Alipay); any other tag uploads as type "2" (WeChat). With no
    // signed-in driver the id is empty. The sign covers the type and the id, in that order.
    const bool alipay = uploadTag_ == 0;
    const auto *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    const QString userId = driver ? driver->user_id : QString();
    const QString type = alipay ? QStringLiteral("1") : QStringLiteral("2");
    const QString sign = Public::getSign({type, userId});
    const QVariantMap parameters{{QStringLiteral("id"), userId},
                                 {QStringLiteral("type"), type},
                                 {QStringLiteral("sign"), sign},
                                 {QStringLiteral("timestamp"), Public::getTimestamp()}};
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    // The image is encoded into memory at quality 80. Converting to RGB32 first drops any alpha,
    // which JPEG cannot store.
    image.convertToFormat(QImage::Format_RGB32).save(&buffer, "JPEG", kJpegQuality);
    const KJUploadFile file(QStringLiteral("file"), alipay ? QStringLiteral("alipayCode.jpg") : QStringLiteral("wxpayCode.jpg"),
                            jpeg);
    const ScreenGuard self(this);
    FacePayTypeView *page = alipay ? alipayView_ : wxpayView_;
    // The page is tracked separately, so the reply can show the image only on a page that still
    // exists.
    QPointer<FacePayTypeView> pageGuard(page);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("Tc/uploadCodeImg")), parameters, {file},
        [self, alipay, image, pageGuard](const QByteArray &body, const HttpResponse &) {
            const QJsonObject reply = QJsonDocument::fromJson(body).object();
            const QJsonValue error = reply.value(QStringLiteral("error"));
            const QJsonValue url = reply.value(QStringLiteral("url"));
            bool numeric = false;
            // The error code passes through a string, so a JSON 0 and a JSON "0" both count.
            // {"error":"0","url":"a.jpg"} is stored; {"error":0,"url":""} and {"error":"x"} are
            // not.
            const int code = error.toVariant().toString().toInt(&numeric);
            const bool stored = numeric && code == 0 && url.isString() && !url.toString().isEmpty();
            // Only an accepted upload replaces the stored code; otherwise the old one stays.
            if (!stored) {
                // A rejected upload shows the server's errormsg, or a generic retry text when that
                // is empty, but only while the screen exists.
                if (!self)
                    return;
                const QString message = reply.value(QStringLiteral("errormsg")).toString();
                Public::showErrorMessage(message.isEmpty() ? QStringLiteral("上传失败，请重试") : message);
                return;
            }
            // The returned URL becomes the stored code for the chosen type.
            auto &run = UserModelInRun::SharedModel();
            if (alipay)
                run.setAlipay_qr(url.toString());
            else
                run.setWx_qr(url.toString());
            // The stored code is the driver's whatever became of the screen; only a screen still
            // there shows it.
            if (self && pageGuard)
                pageGuard->showUploadedImage(image);
        },
        [self](const RequestError &, const HttpResponse &) {
            // A transport failure shows its message 0.2 seconds later, and only if the screen
            // still exists when the failure arrives.
            if (self)
                after(0.2, self.context(), [] { Public::showErrorMessage(QStringLiteral("网络原因上传失败")); });
        },
        true, QStringLiteral("正在上传,请稍等..."));
}
