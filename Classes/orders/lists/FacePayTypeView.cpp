/*
 * Shows the face-to-face payment page: a caption, then either a framed payment code image or, when
 * no code is stored, an upload button, and below them a link to the help page. setViewAppearence
 * picks the state from imageURLString_ and loads the image, keeping the network mark on while the
 * load runs. Taps on the upload button, the image or the help link reach the delegate with the
 * sender's "tag" property.
 */
#include "FacePayTypeView.h"

#include "Application.h"
#include "AppSettings.h"
#include "Button.h"
#include "ImageLoader.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZHighlightButton.h"
#include "Touch.h"

#include <QLabel>
#include <QMouseEvent>
#include <QPointer>

namespace {
constexpr int kCodeSide = 230;

// The page a button belongs to: its "tag" (0 Alipay, 1 WeChat); -1 for anything else.
int pageTag(QObject *sender)
{
    bool ok = false;
    // A missing or non-integer tag gives -1, which the actions ignore.
    const int tag = sender ? sender->property("tag").toInt(&ok) : -1;
    return ok ? tag : -1;
}
} // namespace

FacePayTypeView::FacePayTypeView(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("facePayTypeView"));
    setAutoFillBackground(true);
    captionLabel_ = new Label(this);
    captionLabel_->setObjectName(QStringLiteral("captionLabel"));
    captionLabel_->setAlignment(Qt::AlignCenter);
    captionLabel_->setFont(Look::font(14));
    QPalette caption = captionLabel_->palette();
    caption.setColor(QPalette::WindowText, Look::grey(102));
    captionLabel_->setPalette(caption);
    captionLabel_->setText(QStringLiteral("请乘客扫描下方收款码，直接付款给您"));
    codeFrame_ = new QWidget(this);
    codeFrame_->setObjectName(QStringLiteral("codeFrame"));
    codeFrame_->setAutoFillBackground(true);
    QPalette frame = codeFrame_->palette();
    frame.setColor(QPalette::Window, Qt::white);
    codeFrame_->setPalette(frame);
    codeImageView_ = new ImageView(this);
    codeImageView_->setObjectName(QStringLiteral("codeImageView"));
    // Payment codes come in any proportions (the wallets' own are taller than wide): scaled, not squashed.
    codeImageView_->setContentMode(ImageView::ContentMode::AspectFit);
    // The image takes taps: it uploads as the upload button does.
    codeImageView_->installEventFilter(this);
    uploadButton_ = new QZHighlightButton(this);
    uploadButton_->setObjectName(QStringLiteral("uploadButton"));
    uploadButton_->setTitle(QStringLiteral("上传收款码"));
    uploadButton_->setFont(Look::font(16));
    uploadButton_->setBackgroundColor(Look::accentBlue());
    // The tag is read when the button is tapped, so a tag changed later takes effect.
    uploadButton_->setProperty("tag", 0);
    connect(uploadButton_, &QAbstractButton::clicked, this, [this] { uploadAction(uploadButton_); });
    helpButton_ = new Button(this);
    helpButton_->setObjectName(QStringLiteral("helpButton"));
    helpButton_->setTitle(QStringLiteral("如何获取收款码？查看使用说明"));
    helpButton_->setTitleColor(Look::accentBlue());
    helpButton_->setFont(Look::font(14));
    helpButton_->setProperty("tag", 0);
    connect(helpButton_, &QAbstractButton::clicked, this, [this] { helpAction(helpButton_); });
    layoutPage();
}

FacePayTypeView::~FacePayTypeView()
{
    // The loader says nothing more once the page is gone: its load ends here.
    if (loading_)
        Application::shared().setNetworkActivityIndicatorVisible(false);
}

void FacePayTypeView::setViewAppearence()
{
    const QVariant &path = imageURLString_;
    // A path counts only if the variant is valid, not null and not holding a null-pointer value.
    const bool hasPath = path.isValid() && !path.isNull() && path.typeId() != QMetaType::Nullptr;
    if (hasPath) {
        uploadButton_->hide();
        codeImageView_->show();
        codeFrame_->show();
        // loading_ lets the destructor turn the network mark off if the page goes away before the
        // load ends.
        loading_ = true;
        Application::shared().setNetworkActivityIndicatorVisible(true);
        // The stored path is placed after "/taxi/" on the API host.
        const QUrl url(QStringLiteral("http://%1/taxi/%2").arg(AppSettings::apiHost(), path.toString()));
        // The callback may come after the page is gone, so the guarded pointer is checked before
        // loading_ is touched; the network mark is turned off either way.
        QPointer<FacePayTypeView> self(this);
        ImageLoader::shared().setImage(codeImageView_, url, QPixmap(),
                                       [self](const QImage &, const QString &, ImageLoader::CacheType, const QUrl &) {
                                           if (self)
                                               self->loading_ = false;
                                           Application::shared().setNetworkActivityIndicatorVisible(false);
                                       });
    } else {
        codeImageView_->hide();
        codeFrame_->hide();
        uploadButton_->show();
        uploadButton_->configureBasicattributes();
    }
    // Layout runs in both cases so that the visible parts are placed for the current width.
    layoutPage();
}

void FacePayTypeView::showUploadedImage(const QImage &image)
{
    codeImageView_->setPixmap(QPixmap::fromImage(image));
    codeImageView_->show();
    codeFrame_->show();
    uploadButton_->hide();
}

void FacePayTypeView::helpAction(QObject *sender)
{
    const int tag = pageTag(sender);
    // Only tags 0 and 1 reach the delegate, and only when a delegate is set.
    if ((tag == 0 || tag == 1) && delegate_)
        delegate_->helpButtonActionWithTag(tag);
}

void FacePayTypeView::uploadAction(QObject *sender)
{
    const int tag = pageTag(sender);
    if ((tag == 0 || tag == 1) && delegate_)
        delegate_->upLoadActionWithTag(tag);
}

// Uses the upload button as the sender, so an image tap reports that button's tag.
void FacePayTypeView::tapGesAction() { uploadAction(uploadButton_); }

bool FacePayTypeView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == codeImageView_ && event->type() == QEvent::MouseButtonRelease) {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // The release is consumed only when it completes a tap on the image; other events go on to
        // the base filter.
        if (Touch::endsTapInside(codeImageView_, mouse)) {
            tapGesAction();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FacePayTypeView::resizeEvent(QResizeEvent *) { layoutPage(); }

void FacePayTypeView::layoutPage()
{
    const int w = width();
    captionLabel_->setGeometry(0, 28, w, 24);
    // The code is centred: for a width of 375, x is (375 - 230) / 2 = 72. The white frame extends
    // 12 points past the code on every side, and the upload button's top of 82 + 115 - 22 = 175
    // centres its 44 points on the code's middle at 197.
    const int x = (w - kCodeSide) / 2;
    codeFrame_->setGeometry(x - 12, 70, kCodeSide + 24, kCodeSide + 24);
    codeImageView_->setGeometry(x, 82, kCodeSide, kCodeSide);
    uploadButton_->setGeometry((w - 200) / 2, 82 + kCodeSide / 2 - 22, 200, 44);
    // The help link sits 40 points under the code, at 82 + 230 + 40 = 352.
    helpButton_->setGeometry(20, 82 + kCodeSide + 40, w - 40, 32);
}
