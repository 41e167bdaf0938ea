/*
 * Shows either the bound card or an embedded no-card child screen, chosen by whether bank_card_ is
 * empty. The bound card is a blue face with the holder's name and formatted number, over a change
 * button. Both ways to bind push a binding screen with this as its delegate. A successful bind
 * stores the new number and runs the check again, which swaps the view. The first check runs at
 * the end of initializeAppearance, so a number set after that shows only on the next
 * checkBankCardInfo. Leaving by back tells this screen's own delegate, with refresh true.
 */
#include "QZBankCardInformationController.h"

#include "Label.h"
#include "LookValues.h"
#include "NavigationController.h"
#include "Public.h"
#include "QZHighlightButton.h"
#include "QZUserInformationTool.h"
#include "ViewHelpers.h"

#include <QLabel>

QZBankCardInformationController::QZBankCardInformationController() = default;

void QZBankCardInformationController::initializeAppearance()
{
    QZBaseBackViewController::initializeAppearance();
    setTitle(QStringLiteral("绑定银行卡"));
    bankcardInfoView_ = new QWidget(this);
    bankcardInfoView_->setObjectName(QStringLiteral("bankcardInfoView"));
    View::setBackgroundColor(bankcardInfoView_, Look::screenBackground());
    auto *card = new QWidget(bankcardInfoView_);
    card->setObjectName(QStringLiteral("cardFace"));
    View::setBackgroundColor(card, Look::accentBlue());
    bankCardAccountNameLabel_ = new Label(card);
    bankCardAccountNameLabel_->setObjectName(QStringLiteral("bankCardAccountNameLabel"));
    bankCardAccountNameLabel_->setFont(Look::font(15));
    bankCardAccountLabel_ = new Label(card);
    bankCardAccountLabel_->setObjectName(QStringLiteral("bankCardAccountLabel"));
    bankCardAccountLabel_->setFont(Look::font(20));
    // Both labels get white text to stand out on the blue card face.
    for (QLabel *label : {bankCardAccountNameLabel_, bankCardAccountLabel_}) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, Qt::white);
        label->setPalette(palette);
    }
    changeBankCardButton_ = new QZHighlightButton(bankcardInfoView_);
    changeBankCardButton_->setObjectName(QStringLiteral("changeBankCardButton"));
    changeBankCardButton_->setTitle(QStringLiteral("更换银行卡"));
    changeBankCardButton_->setBackgroundColor(Look::accentOrange());
    connect(changeBankCardButton_, &Button::clicked, this, &QZBankCardInformationController::clickChangeBankCardButton);
    checkBankCardInfo();
}

void QZBankCardInformationController::viewDidLayoutSubviews()
{
    // Layout can run before initializeAppearance has built the views.
    if (!bankcardInfoView_)
        return;
    const int w = width();
    bankcardInfoView_->setGeometry(rect());
    // The card face is found by its object name because no field keeps it.
    if (auto *card = bankcardInfoView_->findChild<QWidget *>(QStringLiteral("cardFace"))) {
        card->setGeometry(15, 20, w - 30, 130);
        bankCardAccountNameLabel_->setGeometry(20, 18, card->width() - 40, 26);
        bankCardAccountLabel_->setGeometry(20, 70, card->width() - 40, 34);
    }
    changeBankCardButton_->setGeometry(15, 180, w - 30, 44);
    // The no-card child is made to cover the whole screen as well.
    if (noBankCard_)
        noBankCard_->setGeometry(rect());
}

void QZBankCardInformationController::checkBankCardInfo()
{
    // Both views are hidden first, so exactly one is visible when the check ends.
    bankcardInfoView_->hide();
    if (noBankCard_)
        noBankCard_->hide();
    if (Public::checkEmptyWithString(bank_card_)) {
        // The child is made on the first empty check and reused after that. Because it is held in
        // a QPointer, a destroyed child reads as null and is made again.
        if (!noBankCard_) {
            noBankCard_ = new QZWithdrawalNoBankCardController();
            noBankCard_->setDelegate(this);
            addChildViewController(noBankCard_);
            noBankCard_->setParent(this);
            noBankCard_->loadViewIfNeeded();
        }
        noBankCard_->setGeometry(rect());
        noBankCard_->show();
        return;
    }
    bankcardInfoView_->show();
    haveBankCard();
    // Layout is run directly because the card view may have been hidden when the last layout pass
    // ran.
    viewDidLayoutSubviews();
}

void QZBankCardInformationController::haveBankCard()
{
    changeBankCardButton_->configureBasicattributes();
    const QZUserInformationModel *driver = QZUserInformationTool::shareQZUserInformationTool().currentUserInfo();
    // With no current user only the prefix shows, followed by an empty name.
    bankCardAccountNameLabel_->setText(QStringLiteral("用户姓名：%1").arg(driver ? driver->name : QString()));
    bankCardAccountLabel_->setText(Public::formatBankCardNumber(bank_card_));
}

void QZBankCardInformationController::clickChangeBankCardButton()
{
    auto *screen = new QZBindingBankCardController();
    screen->setDelegate(this);
    navigationController()->pushViewController(screen, true);
}

void QZBankCardInformationController::withdrawalNoBankCardController(QZWithdrawalNoBankCardController *, QZHighlightButton *)
{
    // The no-card child's bind button leads into the same binding flow as the change button.
    clickChangeBankCardButton();
}

// bindingSuccess is not read. An empty bankCard makes the check show the no-card view again.
void QZBankCardInformationController::bindingBankCardController(QZBindingBankCardController *, bool, const QString &bankCard)
{
    bank_card_ = bankCard;
    checkBankCardInfo();
}

void QZBankCardInformationController::clickBackBtn()
{
    // The delegate is told before the base class goes back, always with refresh true.
    if (auto *d = delegate_.get())
        d->bankCardInformationController(this, true);
    QZBaseBackViewController::clickBackBtn();
}
