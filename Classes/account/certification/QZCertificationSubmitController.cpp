/*
 * Shows the outcome of a certification submission. initializeAppearance builds a card with two
 * title/value label pairs and a button below it. setResult stores the success flag and the
 * submitted map, and showResult copies both into the value labels and the button title. showResult
 * runs at build time, on every setResult and again in viewWillAppear, and it returns early until
 * the button exists, so setResult may come before or after the views are built. A tap reports the
 * stored flag to the weak delegate.
 */
#include "QZCertificationSubmitController.h"

#include "Button.h"
#include "Label.h"
#include "LookValues.h"
#include "QZHighlightButton.h"
#include "UIImageQW.h"
#include "ValueText.h"

#include <QLabel>
#include <QPainter>

namespace {
// This is the height of the card; the submit button is placed 30 points below it.
constexpr int kCardHeight = 104;

// The card behind the two lines, drawn from its stretchable picture.
class CardView : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        // The stretchable picture is drawn scaled over the whole widget rect on every paint.
        UIImageQW::resizedImage(QStringLiteral("certification_submit_bg")).draw(&painter, rect());
    }
};

// All four card labels share the 15-point font and differ only in text colour, which is set
// through the palette's WindowText role.
QLabel *makeLabel(QWidget *parent, const QString &name, const QString &text, const QColor &colour)
{
    auto *label = new Label(text, parent);
    label->setObjectName(name);
    label->setFont(Look::font(15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}
} // namespace

QZCertificationSubmitController::QZCertificationSubmitController()
{
    setObjectName(QStringLiteral("certificationSubmitController"));
}

QString QZCertificationSubmitController::maskedIdCardNumber(const QString &idCard)
{
    // For an 18-character number, the 11 middle characters are replaced by 10 asterisks, so the
    // masked text is 3 + 10 + 4 = 17 characters long.
    return QStringLiteral("%1**********%2").arg(idCard.left(3), idCard.right(4));
}

void QZCertificationSubmitController::initializeAppearance()
{
    QZBaseViewController::initializeAppearance();
    subBackgroundView_ = new CardView(this);
    subBackgroundView_->setObjectName(QStringLiteral("subBackgroundView"));
    nameTitleLabel_ = makeLabel(subBackgroundView_, QStringLiteral("nameTitleLabel"), QStringLiteral("真实姓名"),
                                Look::grey(136));
    idTitleLabel_ = makeLabel(subBackgroundView_, QStringLiteral("idTitleLabel"), QStringLiteral("身份证号"),
                              Look::grey(136));
    realNameLabel_ = makeLabel(subBackgroundView_, QStringLiteral("realNameLabel"), QString(), Look::textGrey());
    ID_cardNumberLabel_ = makeLabel(subBackgroundView_, QStringLiteral("ID_cardNumberLabel"), QString(), Look::textGrey());
    submitButton_ = new QZHighlightButton(this);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setBackgroundColor(Look::accentOrange());
    submitButton_->setFont(Look::font(17));
    submitButton_->configureBasicattributes();
    connect(submitButton_, &Button::clicked, this, &QZCertificationSubmitController::clickSubmitButton);
    // Fills the new labels from whatever setResult stored earlier, then lays out at once instead
    // of waiting for the next layout pass.
    showResult();
    viewDidLayoutSubviews();
}

void QZCertificationSubmitController::viewDidLayoutSubviews()
{
    // Layout can be requested before initializeAppearance has built the views; the QPointer is
    // null then and nothing is placed.
    if (!subBackgroundView_)
        return;
    // The card spans the width less 15 points on each side. The value labels start at x 98, right
    // after the 80-wide titles at x 18, and end at 98 + (w − 116) = w − 18, that is 18 points
    // short of the card's right edge.
    const int w = width() - 30;
    subBackgroundView_->setGeometry(15, 15, w, kCardHeight);
    nameTitleLabel_->setGeometry(18, 18, 80, 30);
    realNameLabel_->setGeometry(98, 18, w - 116, 30);
    idTitleLabel_->setGeometry(18, 56, 80, 30);
    ID_cardNumberLabel_->setGeometry(98, 56, w - 116, 30);
    // The button sits 30 points under the card: y = 15 + 104 + 30 = 149.
    submitButton_->setGeometry(15, 15 + kCardHeight + 30, w, 44);
}

void QZCertificationSubmitController::setResult(bool isCertificateSuccess, const QVariantMap &source)
{
    isCertificateSuccess_ = isCertificateSuccess;
    certificateSuccessDataSource_ = source;
    showResult();
}

void QZCertificationSubmitController::viewWillAppear(bool animated)
{
    QZBaseViewController::viewWillAppear(animated);
    // Refreshes the page in case the result changed while it was hidden.
    showResult();
}

void QZCertificationSubmitController::showResult()
{
    // Only the button is checked. initializeAppearance creates the labels before it, so an
    // existing button means the labels exist too.
    if (!submitButton_)
        return;
    submitButton_->setTitle(isCertificateSuccess_ ? QStringLiteral("我知道了") : QStringLiteral("重新提交"));
    // A missing key yields an invalid QVariant, and ValueText::describe decides what text that
    // becomes.
    realNameLabel_->setText(ValueText::describe(certificateSuccessDataSource_.value(QStringLiteral("realname"))));
    ID_cardNumberLabel_->setText(
        maskedIdCardNumber(ValueText::describe(certificateSuccessDataSource_.value(QStringLiteral("ID_card")))));
}

void QZCertificationSubmitController::clickSubmitButton()
{
    if (QZCertificationSubmitControllerDelegate *delegate = delegate_.get())
        delegate->certificationSubmitController(this, isCertificateSuccess_);
}
