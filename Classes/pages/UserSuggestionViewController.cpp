/*
 * Lays out the feedback screen and sends the driver's text with their mobile, city and a
 * signature. The screen has a text box with a grey placeholder drawn on its viewport and an orange
 * submit button below it. Layout is redone on every layout pass and on every keyboard show or
 * hide, so the box shrinks to keep the button above the keyboard. Submitting ends editing and
 * refuses empty text. A reply with error 0 goes back after 0.1 s; an unreadable reply or a failed
 * request shows the failure text; a nonzero error changes nothing here.
 */
#include "UserSuggestionViewController.h"

#include "Clock.h"
#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "PhoneScreen.h"
#include "Public.h"
#include "QZAccountRequest.h"
#include "QZHighlightButton.h"
#include "QZUserInformationTool.h"
#include "RequestClass.h"
#include "ScreenGuard.h"
#include "ValueText.h"

#include <QLabel>
#include <QLoggingCategory>
#include <QPlainTextEdit>

#include <algorithm>
#include <cmath>

// Messages at info level and above are on by default.
Q_LOGGING_CATEGORY(lcFeedback, "ouxun.feedback", QtInfoMsg)

namespace {
constexpr int kMargin = 15;
constexpr int kTextHeight = 160;
// Three lines and a little: what the box keeps above a keyboard on the smallest screen.
constexpr int kLeastTextHeight = 72;
constexpr int kButtonGap = 25;
constexpr int kButtonGapOverKeyboard = 10;
constexpr int kButtonHeight = 44;
} // namespace

UserSuggestionViewController::UserSuggestionViewController()
{
    setObjectName(QStringLiteral("userSuggestionController"));
}

void UserSuggestionViewController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("意见反馈"));
    setObservesKeyboardWhileShown(true);

    textView_ = new QPlainTextEdit(this);
    textView_->setObjectName(QStringLiteral("textView"));
    textView_->setFrameShape(QFrame::NoFrame);
    textView_->setFont(Look::font(15));
    textView_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    textView_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: white; color: rgb(51, 51, 51);"
                                            " border: 1px solid rgb(222, 222, 222); border-radius: 4px; }"));
    connect(textView_, &QPlainTextEdit::textChanged, this, &UserSuggestionViewController::textViewDidChange);

    // The placeholder is a child of the editor's viewport so it sits inside the text area. Its
    // transparency to mouse events lets taps reach the editor beneath it.
    placeHolderLabel_ = new Label(textView_->viewport());
    placeHolderLabel_->setObjectName(QStringLiteral("placeHolderLabel"));
    placeHolderLabel_->setWordWrap(true);
    placeHolderLabel_->setFont(Look::font(15));
    placeHolderLabel_->setStyleSheet(QStringLiteral("color: rgb(153, 153, 153); background: transparent;"));
    placeHolderLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    placeHolderLabel_->setAttribute(Qt::WA_TransparentForMouseEvents);
    placeHolderLabel_->setText(placeholderText());
    // The width is fixed here from the screen width and is not touched by layoutViews.
    placeHolderLabel_->setGeometry(4, 0, PhoneScreen::main().width() - 40, 50);

    submitButton_ = new QZHighlightButton(this);
    submitButton_->setObjectName(QStringLiteral("submitButton"));
    submitButton_->setBackgroundColor(Look::accentOrange());
    submitButton_->setTitle(QStringLiteral("提交"));
    submitButton_->configureBasicattributes();
    connect(submitButton_, &QAbstractButton::clicked, this, &UserSuggestionViewController::buttonAction);
    layoutViews();
}

void UserSuggestionViewController::viewDidLayoutSubviews()
{
    QZBaseBackViewController::viewDidLayoutSubviews();
    layoutViews();
}

void UserSuggestionViewController::ka_keyboardShowOrHideAnimationWithHeight(double, double, AnimationCurve)
{
    layoutViews();
}

void UserSuggestionViewController::layoutViews()
{
    // A layout pass can come before initializeAppearance has made the widgets; until then there is
    // nothing to place.
    if (!textView_)
        return;
    // Before the screen has a width of its own, the phone's screen width is used.
    const int w = width() > 0 ? width() : PhoneScreen::main().width();
    int textHeight = kTextHeight;
    int gap = kButtonGap;
    // The reserved height is 15 + 10 + 44 + 10 = 79, which leaves the button's bottom 10 px above
    // the keyboard. Example: window 667 high, keyboard 258, screen top at 64 gives keyboardTop 345
    // and 345 - 79 = 266, which is clamped to 160. A keyboard of 400 in a 568 window gives 104 -
    // 79 = 25, which is raised to 72.
    if (const double keyboard = ka_keyboardHeight(); keyboard > 0 && window()) {
        // The button goes on top of the keyboard, the box takes what room is left above it.
        const int keyboardTop = window()->height() - int(std::ceil(keyboard)) - mapTo(window(), QPoint(0, 0)).y();
        gap = kButtonGapOverKeyboard;
        textHeight = std::clamp(keyboardTop - kMargin - gap - kButtonHeight - kButtonGapOverKeyboard, kLeastTextHeight,
                                kTextHeight);
    }
    textView_->setGeometry(kMargin, kMargin, w - 2 * kMargin, textHeight);
    submitButton_->setGeometry(kMargin, kMargin + textHeight + gap, w - 2 * kMargin, kButtonHeight);
}

void UserSuggestionViewController::textViewDidChange()
{
    // The placeholder shows only while the box holds no text.
    placeHolderLabel_->setHidden(!textView_->toPlainText().isEmpty());
}

void UserSuggestionViewController::buttonAction()
{
    // Only an empty box is refused; any other text, whitespace included, is sent as it is.
    endEditing();
    const QString content = textView_->toPlainText();
    if (content.isEmpty()) {
        Public::showErrorMessage(QStringLiteral("您未输入反馈信息"));
        return;
    }
    sendFeedback(content);
}

void UserSuggestionViewController::sendFeedback(const QString &content)
{
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    const QString mobile = driver ? driver->mobile : QString();
    const QString deviceType = QStringLiteral("10");
    // getSign is given the mobile and device type; content, city and timestamp travel beside them
    // in the parameters.
    const QString sign = Public::getSign({mobile, deviceType});
    const QVariantMap params{{QStringLiteral("mobile"), mobile},
                             {QStringLiteral("device_type"), deviceType},
                             {QStringLiteral("content"), content},
                             {QStringLiteral("city_id"), driver ? driver->city_id : QString()},
                             {QStringLiteral("sign"), sign},
                             {QStringLiteral("timestamp"), Public::getTimestamp()}};
    // screen is kept for the delayed back step; self is tested first in each callback, and neither
    // does anything once it tests false.
    QPointer<UserSuggestionViewController> screen(this);
    const ScreenGuard self(this);
    RequestClass::RequestWithURL(
        Public::getURLWithInterface(QStringLiteral("More/feedForCity")), params,
        [screen, self](const QByteArray &body, const HttpResponse &) {
            if (!self)
                return;
            const auto reply = QZAccountRequest::replyObject(body);
            // A reply that is no answer at all says nothing of the feedback: the driver may send again.
            if (!reply) {
                qCInfo(lcFeedback) << "feedback: unreadable reply";
                Public::showErrorMessage(failureText());
                return;
            }
            // A nonzero error returns with no message, leaving the screen and its text as they
            // were.
            if (ValueText::intValue(reply->value(QStringLiteral("error"))) != 0)
                return;
            qCInfo(lcFeedback) << "feedback: sent";
            // The timer is bound to screen, so the back step is tied to the screen still being
            // there.
            after(0.1, screen, [screen] { screen->clickBackBtn(); });
        },
        [self](const RequestError &, const HttpResponse &) {
            if (self)
                Public::showErrorMessage(failureText());
        },
        true, QStringLiteral("正在提交..."));
}
