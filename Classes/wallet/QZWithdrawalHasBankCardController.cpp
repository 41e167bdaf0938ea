/*
 * Builds the bank-card form's own top area, a white card panel with the driver's name, the
 * formatted card number and a change button, and then lets the shared form base add the amount,
 * password and buttons below it. The base asks this class for the top area's height through
 * layoutTopArea and for the screen's lift through keyboardOffsetFor when a field begins editing.
 * Once its checks pass, it hands the texts to submitChecked, which forwards them to the delegate.
 * showInfo may be called again whenever the card or user changes.
 */
#include "QZWithdrawalHasBankCardController.h"

#include "Button.h"
#include "Label.h"
#include "LookValues.h"
#include "PhoneScreen.h"
#include "Public.h"
#include "QZUserInformationTool.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QLabel>

QZWithdrawalHasBankCardController::QZWithdrawalHasBankCardController() = default;

void QZWithdrawalHasBankCardController::initializeAppearance()
{
    cardView_ = new QWidget(formView());
    cardView_->setObjectName(QStringLiteral("bankCardView"));
    View::setBackgroundColor(cardView_, Qt::white);
    bankCardAccountNameLabel_ = new Label(cardView_);
    bankCardAccountNameLabel_->setObjectName(QStringLiteral("bankCardAccountNameLabel"));
    bankCardAccountNameLabel_->setFont(Look::font(15));
    bankCardAccountLabel_ = new Label(cardView_);
    bankCardAccountLabel_->setObjectName(QStringLiteral("bankCardAccountLabel"));
    bankCardAccountLabel_->setFont(Look::font(17));
    changeBankCardButton_ = new Button(cardView_);
    changeBankCardButton_->setObjectName(QStringLiteral("changeBankCardButton"));
    changeBankCardButton_->setTitle(QStringLiteral("更换"));
    changeBankCardButton_->setTitleColor(Look::accentBlue());
    changeBankCardButton_->setBorder(1, Look::accentBlue());
    changeBankCardButton_->setCornerRadius(3);
    changeBankCardButton_->setFont(Look::font(13));
    // The keyboard is put away before the delegate hears of the tap. With no delegate set, the tap
    // only dismisses the keyboard.
    connect(changeBankCardButton_, &Button::clicked, this, [this] {
        dismissKeyboard();
        if (delegate_)
            delegate_->withdrawalHasBankCardControllerSelectedChangeBankCard(this);
    });
    QZWithdrawalFormController::initializeAppearance();
    // This runs last, once the base has made its widgets, because showInfo ends by showing the
    // balance.
    showInfo();
}

void QZWithdrawalHasBankCardController::showInfo()
{
    // Before initializeAppearance the labels do not exist, so an early call does nothing.
    // initializeAppearance calls this again at its end.
    if (!bankCardAccountNameLabel_)
        return;
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // With no current user the line keeps its prefix and shows an empty name.
    bankCardAccountNameLabel_->setText(QStringLiteral("用户姓名：%1").arg(driver ? driver->name : QString()));
    bankCardAccountLabel_->setText(Public::formatBankCardNumber(bank_card_));
    showBalance();
}

int QZWithdrawalHasBankCardController::layoutTopArea(int width)
{
    cardView_->setGeometry(0, 12, width, 80);
    bankCardAccountNameLabel_->setGeometry(15, 10, width - 110, 26);
    bankCardAccountLabel_->setGeometry(15, 42, width - 110, 28);
    changeBankCardButton_->setGeometry(width - 15 - 64, 26, 64, 30);
    // The height is the 12-point margin above the card, its 80 points and a 16-point gap before
    // the amount: 108. On a 375-point width, the labels are 265 wide and the button sits at x 296.
    return 12 + 80 + 16;
}

void QZWithdrawalHasBankCardController::submitChecked(const QString &money, const QString &password)
{
    if (delegate_)
        delegate_->withdrawalHasBankCardController(this, money, password);
}

int QZWithdrawalHasBankCardController::keyboardOffsetFor(TextField *field) const
{
    const bool amount = field == inputWithdrawalMoneyTextField();
    const bool password = field == inputWithdrawalPwdTextField();
    // On 640x960 the amount field lifts the screen 148 points and the password 208. On 640x1136
    // either lifts it 88, and on 750x1334 only the amount lifts it, by 28. Every other field or
    // size gives 0.
    switch (PhoneScreen::main().sizeClass()) {
    case ScreenSizeClass::Pixels640x960: return amount ? 148 : password ? 208 : 0;
    case ScreenSizeClass::Pixels640x1136: return amount || password ? 88 : 0;
    case ScreenSizeClass::Pixels750x1334: return amount ? 28 : 0;
    default: return 0;
    }
}
