/*
 * Runs the bind-a-card form: a card field, an SMS code field with a countdown send button, and a
 * confirm button. Each card edit is diffed against the last accepted text and passed through
 * cardFieldText, which keeps only digits regrouped in fours or refuses the edit. Confirming
 * validates the form, disables the button during the post, and on success shows a notice.
 * Confirming that notice hands the digits to the delegate and pops the screen.
 * initializeDataSource must make the countdown before initializeAppearance hands it the send
 * button.
 */
#include "QZBindingBankCardController.h"

#include "BoxView.h"
#include "Clock.h"
#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "Public.h"
#include "QZHighlightButton.h"
#include "QZSendVcodeRequest.h"
#include "QZVcodeCountdown.h"
#include "QZWalletRequest.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QLabel>
#include <QMouseEvent>

namespace {
// 19 digits plus the 4 spaces between their five groups make 23.
constexpr int kMaxCardText = 23;  // 19 digits in five groups
const QChar kBackspace(8);

bool isCardCharacter(QChar c) { return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == kBackspace; }
} // namespace

QZBindingBankCardController::QZBindingBankCardController() = default;

// Before the countdown exists, the full kSeconds is reported.
int QZBindingBankCardController::time() const { return countdown_ ? countdown_->time() : QZVcodeCountdown::kSeconds; }

std::optional<QString> QZBindingBankCardController::cardFieldText(const QString &current, int start, int length,
                                                                  const QString &replacement)
{
    // Spaces in the typed or pasted text are dropped first, so pasting "6222 0211" counts as eight
    // digits.
    QString typed = replacement;
    typed.remove(QLatin1Char(' '));
    for (QChar c : typed)
        if (!isCardCharacter(c))
            return std::nullopt;
    // start and length index the spaced text. Example: current "1234 5678" with "9" inserted at 9
    // gives "123456789", regrouped as "1234 5678 9".
    QString digits = current;
    digits.replace(start, length, typed);
    digits.remove(QLatin1Char(' '));
    QString grouped;
    for (int i = 0; i < digits.size(); i += 4) {
        const QString group = digits.mid(i, 4);
        grouped += group;
        if (group.size() == 4)
            grouped += QLatin1Char(' ');
    }
    // Only a trailing space after a full group of four can arise here. For example, "12345678"
    // groups to "1234 5678 " and is trimmed to "1234 5678".
    while (!grouped.isEmpty() && !isCardCharacter(grouped.front()))
        grouped.remove(0, 1);
    while (!grouped.isEmpty() && !isCardCharacter(grouped.back()))
        grouped.chop(1);
    // Twenty digits make 24 characters and are refused; nineteen make exactly 23.
    if (grouped.size() > kMaxCardText)
        return std::nullopt;
    return grouped;
}

QString QZBindingBankCardController::validationError(const QString &cardDigits, const QString &code)
{
    // The checks run in order, so only the first failure's message is returned.
    if (Public::checkEmptyWithString(cardDigits))
        return QStringLiteral("请输入银行卡！");
    if (!Public::checkBankCardNumber(cardDigits))
        return QStringLiteral("请输入正确的银行卡卡号！");
    if (Public::checkEmptyWithString(code))
        return QStringLiteral("请输入验证码！");
    return {};
}

void QZBindingBankCardController::initializeDataSource()
{
    // The countdown is parented to this screen.
    countdown_ = new QZVcodeCountdown(QZVcodeCountdown::loginCountingFormat(), QZVcodeCountdown::loginIdleTitle(), this);
}

void QZBindingBankCardController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("绑定银行卡"));
    formView_ = new QWidget(this);
    View::setBackgroundColor(formView_, Qt::white);
    // Makes grey caption labels in the form; layout finds them again by their object names.
    auto row = [this](const QString &caption) {
        auto *label = new Label(caption, formView_);
        label->setFont(Look::font(15));
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Look::textGrey());
        label->setPalette(palette);
        return label;
    };
    row(QStringLiteral("卡号"))->setObjectName(QStringLiteral("cardCaption"));
    row(QStringLiteral("验证码"))->setObjectName(QStringLiteral("codeCaption"));
    inputBankCardTextField_ = new TextField(formView_);
    inputBankCardTextField_->setObjectName(QStringLiteral("inputBankCardTextField"));
    inputBankCardTextField_->setPlaceholderText(QStringLiteral("请输入本人银行卡卡号"));
    inputBankCardTextField_->setKeyboardType(KeyboardType::NumberPad);
    inputBankCardTextField_->setFont(Look::font(16));
    // textEdited fires only for user edits, so the setText inside cardTextEdited does not call
    // back into it.
    connect(inputBankCardTextField_, &QLineEdit::textEdited, this, &QZBindingBankCardController::cardTextEdited);
    inputVcodeTextField_ = new TextField(formView_);
    inputVcodeTextField_->setObjectName(QStringLiteral("inputVcodeTextField"));
    inputVcodeTextField_->setPlaceholderText(QStringLiteral("请输入短信验证码"));
    inputVcodeTextField_->setKeyboardType(KeyboardType::NumberPad);
    inputVcodeTextField_->setFont(Look::font(16));
    for (TextField *field : {inputBankCardTextField_, inputVcodeTextField_})
        connect(field, &QLineEdit::returnPressed, this, &QZBindingBankCardController::dismissKeyboard);
    getVcodeButton_ = new QZHighlightButton(formView_);
    getVcodeButton_->setObjectName(QStringLiteral("getVcodeButton"));
    getVcodeButton_->setTitle(QZVcodeCountdown::loginIdleTitle());
    getVcodeButton_->setBackgroundColor(Look::accentBlue());
    getVcodeButton_->setFont(Look::font(14));
    getVcodeButton_->setCornerRadius(3);
    getVcodeButton_->setClipsToBounds(true);
    connect(getVcodeButton_, &Button::clicked, this, &QZBindingBankCardController::clickGetVcodeButton);
    // From here the countdown drives the send button.
    countdown_->setButton(getVcodeButton_);
    bindingButton_ = new QZHighlightButton(this);
    bindingButton_->setObjectName(QStringLiteral("bindingButton"));
    bindingButton_->setTitle(QStringLiteral("确认绑定"));
    bindingButton_->setBackgroundColor(Look::accentOrange());
    bindingButton_->configureBasicattributes();
    connect(bindingButton_, &Button::clicked, this, &QZBindingBankCardController::clickBindingButton);
    viewDidLayoutSubviews();
}

void QZBindingBankCardController::viewDidLayoutSubviews()
{
    if (!formView_)
        return;
    const int w = width();
    // The form is two 50 px rows, at 0 and at 51, with a 1 px gap between them.
    formView_->setGeometry(0, 12, w, 101);
    formView_->findChild<QLabel *>(QStringLiteral("cardCaption"))->setGeometry(15, 0, 60, 50);
    inputBankCardTextField_->setGeometry(75, 0, w - 90, 50);
    formView_->findChild<QLabel *>(QStringLiteral("codeCaption"))->setGeometry(15, 51, 60, 50);
    // The code field stops 120 px from the right edge to leave room for the send button.
    inputVcodeTextField_->setGeometry(75, 51, w - 75 - 120, 50);
    // Beside the send-code button a narrow screen gives the code's hint a smaller font.
    inputVcodeTextField_->setFont(
        Look::fittingFont({inputVcodeTextField_->placeholderText()}, inputVcodeTextField_->textAreaWidth(), 16, 12));
    // y 59 = 51 + (50 - 34) / 2, which centres the 34 px button in the second row.
    getVcodeButton_->setGeometry(w - 15 - 100, 59, 100, 34);
    // The confirm button sits 30 px below the form, which ends at 12 + 101.
    bindingButton_->setGeometry(15, 12 + 101 + 30, w - 30, 44);
}

void QZBindingBankCardController::mousePressEvent(QMouseEvent *event)
{
    QZBaseBackViewController::mousePressEvent(event);
    // A tap on the background ends editing after the base class has handled it.
    dismissKeyboard();
}

void QZBindingBankCardController::dismissKeyboard() { View::endEditing(this); }

void QZBindingBankCardController::cardTextEdited(const QString &text)
{
    // The edit as a replacement of the accepted text: what differs between the common start and end.
    int start = 0;
    while (start < cardText_.size() && start < text.size() && cardText_.at(start) == text.at(start))
        ++start;
    int endOld = int(cardText_.size());
    int endNew = int(text.size());
    while (endOld > start && endNew > start && cardText_.at(endOld - 1) == text.at(endNew - 1)) {
        --endOld;
        --endNew;
    }
    const auto accepted = cardFieldText(cardText_, start, endOld - start, text.mid(start, endNew - start));
    if (accepted)
        cardText_ = *accepted;
    // The field is always reset to the accepted text, so a refused edit is undone on screen.
    inputBankCardTextField_->setText(cardText_);
}

QString QZBindingBankCardController::cardDigits() const
{
    // The digits are read from the field with their grouping spaces removed.
    QString digits = inputBankCardTextField_->text();
    return digits.remove(QLatin1Char(' '));
}

void QZBindingBankCardController::clickGetVcodeButton()
{
    dismissKeyboard();
    const QString licence = QZWalletRequest::drivingLicence();
    // The licence is passed twice: once in the list given first and once as the driving_licence
    // field.
    QZSendVcodeRequest::sendVcodeWithCountdown(QStringLiteral("Pay/sendBankcardVcode"), {licence},
                                               {{QStringLiteral("driving_licence"), licence}}, countdown_, this,
                                               [this]() -> QWidget * { return inputVcodeTextField_; });
}

void QZBindingBankCardController::clickBindingButton()
{
    dismissKeyboard();
    const QString digits = cardDigits();
    const QString code = inputVcodeTextField_->text();
    const QString error = validationError(digits, code);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The button stays off until either callback turns it back on, so a second tap cannot post
    // again meanwhile.
    bindingButton_->setEnabled(false);
    QZWalletRequest::post(
        QStringLiteral("Pay/setBankCard"),
        {{QStringLiteral("driving_licence"), QZWalletRequest::drivingLicence()},
         {QStringLiteral("vcode"), code},
         {QStringLiteral("bank_card"), digits}},
        {}, this, true, QStringLiteral("正在提交，请稍候..."),
        [this](const QJsonDocument &reply) {
            bindingButton_->setEnabled(true);
            // A reply that is not a JSON object ends here silently, with the button usable again.
            if (!reply.isObject())
                return;
            if (QZWalletRequest::errorOf(reply) != 0) {
                Public::showErrorMessage(QZWalletRequest::errorMessageOf(reply));
                return;
            }
            // The success notice has this screen as its delegate; confirming it calls
            // warmPromptView.
            QZWarmPromptView *prompt = QZWarmPromptView::initWithNib();
            prompt->theTitleLabel()->setText(QStringLiteral("提示"));
            prompt->theMessageLabel()->setText(QStringLiteral("绑定成功！车费将自动转入银行卡"));
            prompt->configWarmPromptViewWithDelegate(this, this);
        },
        [this] { bindingButton_->setEnabled(true); });
}

void QZBindingBankCardController::warmPromptView(QZWarmPromptView *, const QVariant &)
{
    // Without a delegate the confirmation does nothing and the screen stays. The digits are read
    // from the field at the moment of confirmation.
    if (auto *d = delegate_.get()) {
        d->bindingBankCardController(this, true, cardDigits());
        // The delegate has already stored the card and run its check before this screen is popped.
        navigationController()->popViewController(true);
    }
}
