/*
 * Builds a confirmation popup of labels and buttons, sizes it from the current message text and
 * shows it through PopupView for a controller. The caller creates it with initWithNib(), sets the
 * texts, hides singleConfirmButton if it wants the cancel and confirm pair, and then calls
 * configWarmPromptViewWithDelegate(), which lays out, picks the visible buttons and shows it. Both
 * confirm buttons end in clickConfirmButton, and cancel, close and a finished confirm all end in
 * dismisstheWarmPromtView.
 */
#include "QZWarmPromptView.h"

#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "Public.h"
#include "QZHighlightButton.h"

#include <QLabel>
#include <cmath>

QZWarmPromptView *QZWarmPromptView::initWithNib() { return new QZWarmPromptView(); }

QZWarmPromptView::QZWarmPromptView()
{
    setObjectName(QStringLiteral("QZWarmPromptView"));
    theTitleLabel_ = new Label(this);
    theTitleLabel_->setObjectName(QStringLiteral("theTitleLabel"));
    theTitleLabel_->setAlignment(Qt::AlignCenter);
    theTitleLabel_->setFont(Look::boldFont(20));
    QPalette titlePalette = theTitleLabel_->palette();
    titlePalette.setColor(QPalette::WindowText, Look::textGrey());
    theTitleLabel_->setPalette(titlePalette);

    theMessageLabel_ = new Label(this);
    theMessageLabel_->setObjectName(QStringLiteral("theMessageLabel"));
    theMessageLabel_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    theMessageLabel_->setWordWrap(true);
    theMessageLabel_->setFont(Look::font(Look::promptMessageFontSize));
    QPalette messagePalette = theMessageLabel_->palette();
    messagePalette.setColor(QPalette::WindowText, Look::promptMessageColor());
    theMessageLabel_->setPalette(messagePalette);

    // Shared setup for the three highlight buttons; the close button is a plain Button with an
    // image and is made separately.
    auto makeButton = [this](const char *name, const QString &title, const QColor &background) {
        auto *b = new QZHighlightButton(this);
        b->setObjectName(QLatin1String(name));
        b->setTitle(title);
        b->setBackgroundColor(background);
        return b;
    };
    cancelButton_ = makeButton("cancelButton", QStringLiteral("取消"), Look::secondaryButtonBackground());
    confirmButton_ = makeButton("confirmButton", QStringLiteral("确定"), Look::accentOrange());
    singleConfirmButton_ = makeButton("singleConfirmButton", QStringLiteral("确定"), Look::accentOrange());
    closeButton_ = new Button(this);
    closeButton_->setObjectName(QStringLiteral("closeButton"));
    closeButton_->setImage(imageNamed(QStringLiteral("icon_close")));

    // Both confirm buttons lead to the same slot, so the delegate cannot tell which of them was
    // tapped.
    connect(confirmButton_, &QAbstractButton::clicked, this, &QZWarmPromptView::clickConfirmButton);
    connect(singleConfirmButton_, &QAbstractButton::clicked, this, &QZWarmPromptView::clickConfirmButton);
    connect(cancelButton_, &QAbstractButton::clicked, this, &QZWarmPromptView::clickCancelButton);
    connect(closeButton_, &QAbstractButton::clicked, this, &QZWarmPromptView::clickRightTopCancelButton);

    // As the view description has them: the single button visible, the pair hidden.
    for (QWidget *w : std::initializer_list<QWidget *>{theTitleLabel_, theMessageLabel_, singleConfirmButton_, closeButton_})
        w->show();
    cancelButton_->hide();
    confirmButton_->hide();
}

void QZWarmPromptView::configWarmPromptViewWithDelegate(QZWarmPromptViewDelegate *delegate, QObject *controller)
{
    delegate_ = delegate;
    // Layout must come first: it measures the message label's current text, so the texts have to
    // be set before this call, and it fixes the size the popup is shown at.
    layoutPrompt();
    cancelButton_->configureBasicattributes();
    confirmButton_->configureBasicattributes();
    singleConfirmButton_->configureBasicattributes();
    // The caller's choice is read from the single button: if it was hidden before this call, the
    // cancel and confirm pair shows; otherwise the pair stays hidden.
    const bool pair = singleConfirmButton_->isHidden();
    cancelButton_->setVisible(pair);
    confirmButton_->setVisible(pair);
    showPopup(controller);
}

void QZWarmPromptView::layoutPrompt()
{
    const PhoneWindow *window = PhoneWindow::keyWindow();
    // Without a key window, the main screen's width is used.
    const double screenWidth = window ? window->width() : PhoneScreen::main().width();
    const double w = Look::promptWidthFraction * screenWidth;
    const double textWidth = w - 30;
    // The message is measured at the label's width, the prompt's width less 15 on each side, and
    // rounded up so that no line is cut off.
    messageHeight_ = std::ceil(
        Public::calculateStringRectWithtextString(theMessageLabel_->text(), Look::promptMessageFontSize, textWidth).height());
    const double h = messageHeight_ + Look::promptTopArea + Look::promptBottomArea;
    resize(int(std::lround(w)), int(std::lround(h)));
    const int width = this->width();
    theTitleLabel_->setGeometry(40, 28, width - 80, 32);
    closeButton_->setGeometry(width - 44, 0, 44, 44);
    theMessageLabel_->setGeometry(15, int(Look::promptTopArea), width - 30, int(std::ceil(messageHeight_)));
    const int buttonTop = int(std::lround(Look::promptTopArea + messageHeight_ + 15));
    // Two buttons with three 15-point gaps: for a 300-wide prompt each is (300 - 45) / 2 = 127,
    // with cancel at x 15 and confirm at 300 - 15 - 127 = 158. Integer division can leave the
    // middle gap one point wider.
    const int buttonWidth = (width - 45) / 2;
    singleConfirmButton_->setGeometry(15, buttonTop, width - 30, 44);
    cancelButton_->setGeometry(15, buttonTop, buttonWidth, 44);
    confirmButton_->setGeometry(width - 15 - buttonWidth, buttonTop, buttonWidth, 44);
}

void QZWarmPromptView::clickConfirmButton()
{
    if (!isPopupShown())
        return;
    QZWarmPromptViewDelegate *d = delegate_.get();
    if (!d)
        return;
    // The delegate may delete the prompt, so the guarded pointer keeps dismiss from running on a
    // destroyed object.
    QPointer<QZWarmPromptView> self(this);
    d->warmPromptView(this, QVariant());
    if (self)
        dismisstheWarmPromtView();
}

void QZWarmPromptView::clickCancelButton() { dismisstheWarmPromtView(); }

void QZWarmPromptView::clickRightTopCancelButton() { dismisstheWarmPromtView(); }

void QZWarmPromptView::dismisstheWarmPromtView() { dismissPopup(); }
