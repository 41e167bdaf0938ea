/*
 * Builds the invalid ID-card notice as a pop-up. The private constructor, reached through
 * initWithNib, creates the icon, the two fixed texts and the confirm button.
 * configCertificationWarmPromptViewWithDelegate then stores the weak delegate, sizes the card to
 * the screen width and shows it for the given controller. The background picture is painted
 * stretched over the whole card. A confirm tap acts only while the pop-up is shown and a delegate
 * is alive; it hides the pop-up before calling the delegate with true.
 */
#include "QZCertificationWarmPromptView.h"

#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "PhoneWindow.h"
#include "QZHighlightButton.h"
#include "UIImageQW.h"

#include <QLabel>
#include <QPainter>
#include <cmath>

QZCertificationWarmPromptView *QZCertificationWarmPromptView::initWithNib() { return new QZCertificationWarmPromptView(); }

QZCertificationWarmPromptView::QZCertificationWarmPromptView()
{
    setObjectName(QStringLiteral("QZCertificationWarmPromptView"));
    theImageView_ = new Label(this);
    theImageView_->setObjectName(QStringLiteral("theImageView"));
    theImageView_->setScaledContents(true);
    theImageView_->setPixmap(imageNamed(QStringLiteral("certification_warm_icon")));

    theTitleLabel_ = new Label(QStringLiteral("身份证号码有误"), this);
    theTitleLabel_->setObjectName(QStringLiteral("theTitleLabel"));
    theTitleLabel_->setFont(Look::boldFont(17));
    QPalette titlePalette = theTitleLabel_->palette();
    titlePalette.setColor(QPalette::WindowText, Look::textGrey());
    theTitleLabel_->setPalette(titlePalette);

    theMessageLabel_ = new Label(QStringLiteral("请重新输入18位或15位身份证号码"), this);
    theMessageLabel_->setObjectName(QStringLiteral("theMessageLabel"));
    theMessageLabel_->setFont(Look::font(14));
    QPalette messagePalette = theMessageLabel_->palette();
    messagePalette.setColor(QPalette::WindowText, Look::grey(102));
    theMessageLabel_->setPalette(messagePalette);

    confirmButton_ = new QZHighlightButton(this);
    confirmButton_->setObjectName(QStringLiteral("confirmButton"));
    confirmButton_->setTitle(QStringLiteral("重新输入"));
    confirmButton_->setBackgroundColor(Look::accentOrange());
    connect(confirmButton_, &QAbstractButton::clicked, this, &QZCertificationWarmPromptView::clickConfirmButton);
}

void QZCertificationWarmPromptView::configCertificationWarmPromptViewWithDelegate(
    QZCertificationWarmPromptViewDelegate *delegate, QObject *controller)
{
    delegate_ = delegate;
    confirmButton_->configureBasicattributes();
    // The card gets its size and child geometry before it is handed to showPopup.
    layoutPrompt();
    showPopup(controller);
}

void QZCertificationWarmPromptView::layoutPrompt()
{
    const PhoneWindow *window = PhoneWindow::keyWindow();
    // The key window's width is preferred, and the main screen's width is used when there is no
    // key window. For example, 375 gives lround(0.92 × 375) = 345 points, and 414 gives
    // lround(380.88) = 381.
    const double screenWidth = window ? window->width() : PhoneScreen::main().width();
    resize(int(std::lround(kWidthFraction * screenWidth)), int(kHeight));
    const int w = width();
    theImageView_->setGeometry(18, 20, 36, 36);
    // The text sits to the right of the 36-point icon, starting at x 66 and stopping 18 points
    // short of the right edge.
    theTitleLabel_->setGeometry(66, 16, w - 84, 24);
    theMessageLabel_->setGeometry(66, 40, w - 84, 22);
    // The button sits 18 points above the bottom edge, at y = 140 − 18 − 42 = 80, and is inset 18
    // points on each side.
    confirmButton_->setGeometry(18, int(kHeight) - 18 - 42, w - 36, 42);
}

void QZCertificationWarmPromptView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    UIImageQW::resizedImage(QStringLiteral("certification_warm_bg")).draw(&painter, rect());
}

void QZCertificationWarmPromptView::clickConfirmButton()
{
    // Taps that arrive while the pop-up is not shown are dropped.
    if (!isPopupShown())
        return;
    QZCertificationWarmPromptViewDelegate *delegate = delegate_.get();
    // Without a live delegate the notice is not hidden and stays on screen.
    if (!delegate)
        return;
    // The notice is hidden before the callback, so whatever the delegate does runs with the notice
    // already dismissed.
    dismissPopup();
    delegate->certificationWarmPromptView(this, true);
}
