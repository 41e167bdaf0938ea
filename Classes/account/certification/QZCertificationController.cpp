/*
 * Real-name certification screen with a status area on top and two child screens below it. Only
 * one child shows at a time: the form, or the submit-result screen. showingForm_ picks which one
 * initShowView reveals. The form's delegate call records the result and switches to the result
 * screen. The result screen's call either leaves the screen on success or switches back to the
 * form. The image and prompt above track each step through showStatus.
 */
#include "QZCertificationController.h"

#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "ViewHelpers.h"

#include <QLabel>

namespace {
constexpr int kStatusAreaHeight = 150;
constexpr int kImageSize = 64;
} // namespace

QZCertificationController::QZCertificationController()
{
    setObjectName(QStringLiteral("certificationController"));
}

void QZCertificationController::initializeDataSource()
{
    // The screen opens on the form with no result yet.
    showingForm_ = true;
    lastResult_ = false;
}

void QZCertificationController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("实名认证"));
    certificationImageView_ = new Label(this);
    certificationImageView_->setObjectName(QStringLiteral("certificationImageView"));
    certificationImageView_->setScaledContents(true);
    warmPromptLabel_ = new Label(this);
    warmPromptLabel_->setObjectName(QStringLiteral("warmPromptLabel"));
    warmPromptLabel_->setAlignment(Qt::AlignCenter);
    warmPromptLabel_->setWordWrap(true);
    warmPromptLabel_->setFont(Look::font(15));
    theSubBackgroundView_ = new QWidget(this);
    theSubBackgroundView_->setObjectName(QStringLiteral("theSubBackgroundView"));
    // The status starts as the request to submit ID details, the same state a failed result
    // returns to.
    showStatus(QStringLiteral("certification_IDcard"), QStringLiteral("请您提交身份证信息"), Look::grey(51));
    viewDidLayoutSubviews();
    // The children are parented to theSubBackgroundView_, so this has to run after that view
    // exists.
    setupChildControllers();
}

void QZCertificationController::viewDidLayoutSubviews()
{
    if (!theSubBackgroundView_)
        return;
    // With a width of 375, the image sits at (155, 24) and the prompt at y 96 with height 46. The
    // child area then starts at y 150.
    certificationImageView_->setGeometry((width() - kImageSize) / 2, 24, kImageSize, kImageSize);
    warmPromptLabel_->setGeometry(20, 24 + kImageSize + 8, width() - 40, kStatusAreaHeight - kImageSize - 40);
    theSubBackgroundView_->setGeometry(0, kStatusAreaHeight, width(), std::max(0, height() - kStatusAreaHeight));
    // Both children are sized, hidden or not, so the one shown next already fits.
    for (ViewController *child : {static_cast<ViewController *>(normalController_.data()),
                                  static_cast<ViewController *>(submitController_.data())})
        if (child)
            child->setGeometry(theSubBackgroundView_->rect());
}

void QZCertificationController::showStatus(const QString &imageName, const QString &text, const QColor &colour)
{
    statusImageName_ = imageName;
    certificationImageView_->setPixmap(imageNamed(imageName));
    warmPromptLabel_->setText(text);
    QPalette palette = warmPromptLabel_->palette();
    palette.setColor(QPalette::WindowText, colour);
    warmPromptLabel_->setPalette(palette);
}

void QZCertificationController::setupChildControllers()
{
    normalController_ = new QZCertificationNormalController();
    normalController_->setDelegate(this);
    // bank_card_ is passed here and again in initShowView, so a value set later still reaches the
    // form when it is shown.
    normalController_->setBank_card(bank_card_);
    submitController_ = new QZCertificationSubmitController();
    submitController_->setDelegate(this);
    // Both live in the content area for the screen's whole life; one of them shows.
    for (ViewController *child : {static_cast<ViewController *>(normalController_.data()),
                                  static_cast<ViewController *>(submitController_.data())}) {
        child->hide();
        child->setParent(theSubBackgroundView_);
        addChildViewController(child);
    }
    initShowView();
}

void QZCertificationController::initShowView()
{
    // Editing ends before the switch so no hidden field keeps the keyboard.
    endEditing();
    ViewController *shown = nullptr;
    if (showingForm_) {
        normalController_->setBank_card(bank_card_);
        shown = normalController_;
    } else {
        // The result screen receives the last outcome and the record that the form reported.
        submitController_->setResult(lastResult_, lastResultRecord_);
        shown = submitController_;
    }
    for (ViewController *child : {static_cast<ViewController *>(normalController_.data()),
                                  static_cast<ViewController *>(submitController_.data())})
        if (child != shown)
            child->hide();
    shown->setGeometry(theSubBackgroundView_->rect());
    shown->show();
    shown->loadViewIfNeeded();
}

void QZCertificationController::certificationNormalController(QZCertificationNormalController *,
                                                              const QVariantMap &certificationSource, bool isSuccess)
{
    // Success shows a green status; failure shows a red one asking for the name and ID to be
    // entered again.
    if (isSuccess)
        showStatus(QStringLiteral("certification_success"), QStringLiteral("您的实名认证已成功"), Look::rgb(32, 141, 47));
    else
        showStatus(QStringLiteral("certification_failure"),
                   QStringLiteral("您提交的姓名后身份证号有误\n请再次填写后重新提交"), Look::rgb(227, 69, 69));
    lastResult_ = isSuccess;
    lastResultRecord_ = certificationSource;
    showingForm_ = false;
    initShowView();
}

void QZCertificationController::certificationSubmitController(QZCertificationSubmitController *,
                                                              bool isCertificateSuccess)
{
    // A confirmed success closes the whole screen; anything else returns to a fresh form.
    if (isCertificateSuccess) {
        clickBackBtn();
        return;
    }
    showStatus(QStringLiteral("certification_IDcard"), QStringLiteral("请您提交身份证信息"), Look::grey(51));
    showingForm_ = true;
    initShowView();
}

void QZCertificationController::clickBackBtn()
{
    dismissViewController(true);
}
