/*
 * Shared base of the withdrawal forms. It builds the amount and password rows, their links and the
 * withdrawal button inside a scroll view, lays them out, validates the input and hands checked
 * input to the subclass. Subclasses add their own rows through makeField before calling
 * initializeAppearance here, place them through layoutTopArea, and supply accountForChecks,
 * submitChecked, nextField and keyboardOffsetFor. Focus on a field lifts the whole screen by an
 * offset computed from the rows and the widgets that should stay in view; dismissKeyboard lowers
 * it again. requestRunning_ blocks repeated taps while a request is out.
 */
#include "QZWithdrawalFormController.h"

#include "BoxView.h"
#include "Button.h"
#include "Label.h"
#include "LookValues.h"
#include "Public.h"
#include "QZHighlightButton.h"
#include "QZWalletMoney.h"
#include "ScrollView.h"
#include "TextField.h"
#include "ViewHelpers.h"

#include <QLabel>
#include <cmath>

namespace {
constexpr int kMargin = 15;
constexpr int kRowHeight = 50;

QLabel *captionLabel(QWidget *parent, const QString &text)
{
    auto *label = new Label(text, parent);
    label->setFont(Look::font(15));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Look::textGrey());
    label->setPalette(palette);
    return label;
}

Button *linkButton(QWidget *parent, const char *name, const QString &title, const QColor &color)
{
    auto *button = new Button(parent);
    button->setObjectName(QLatin1String(name));
    button->setTitle(title);
    button->setTitleColor(color);
    button->setFont(Look::font(13));
    return button;
}
} // namespace

QZWithdrawalFormController::QZWithdrawalFormController() = default;

void QZWithdrawalFormController::setCanBeWithdrawalMoney(const QString &money)
{
    // Stored as "0" so the label shows "0.00".
    canBeWithdrawalMoney_ = Public::checkEmptyWithString(money) ? QStringLiteral("0") : money;
    showBalance();
}

void QZWithdrawalFormController::showBalance()
{
    // Before initializeAppearance the label does not exist; the value is shown later by the
    // showBalance call there.
    if (canWithdrawalTotalMoneyLabel_)
        canWithdrawalTotalMoneyLabel_->setText(
            QStringLiteral("可提现金额￥%1,").arg(QZWalletMoney::yuanText(QZWalletMoney::fenOf(canBeWithdrawalMoney_))));
}

QWidget *QZWithdrawalFormController::formView()
{
    // Made on the first row, so a subclass can add rows before the base builds its own.
    if (!theScrollView_) {
        theScrollView_ = new ScrollView(this);
        theScrollView_->setObjectName(QStringLiteral("theScrollView"));
    }
    return theScrollView_->contentView();
}

TextField *QZWithdrawalFormController::makeField(const char *name, const QString &placeholder, bool masked)
{
    auto *box = new BoxView(formView());
    box->setFillColor(Qt::white);
    box->setBorder(1, Look::grey(218));
    // These boxes are direct children of the content view, which rows() lists for lifting.
    rowBoxes_.append(box);
    auto *field = new TextField(box);
    field->setObjectName(QLatin1String(name));
    field->setPlaceholderText(placeholder);
    field->setFont(Look::font(15));
    field->setSecureTextEntry(masked);
    watchField(field);
    return field;
}

void QZWithdrawalFormController::watchField(TextField *field)
{
    connect(field, &TextField::editingDidBegin, this, [this, field] {
        // Passes the current screen lift, the subclass's offset for this field, the widgets that
        // follow it and all rows to ka_liftShowingField, then moves the screen by the result.
        moveContainer(ka_liftShowingField(field, ka_screenLift(), keyboardOffsetFor(field), 0, followingOf(field), rows()));
    });
    // Return moves to the next field, or closes the keyboard after the last field.
    connect(field, &QLineEdit::returnPressed, this, [this, field] {
        if (TextField *next = nextField(field))
            next->setFocus(Qt::OtherFocusReason);
        else
            dismissKeyboard();
    });
}

void QZWithdrawalFormController::moveContainer(int offset)
{
    // The whole withdrawal screen moves up out of the keyboard's way, and back, over 0.25 s.
    ka_liftScreen(offset, 0.25);
}

TextField *QZWithdrawalFormController::nextField(TextField *field) const
{
    // The amount leads to the password, and the password is last; subclasses extend this for their
    // own fields.
    return field == inputWithdrawalMoneyTextField_ ? inputWithdrawalPwdTextField_ : nullptr;
}

QList<const QWidget *> QZWithdrawalFormController::followingOf(TextField *field) const
{
    // The field's own button beside it, then the next field, or the withdrawal button after the last;
    // after the amount, the withdrawal button too, as far as the room above the keyboard holds it (a
    // driver who has the password in already taps it next).
    QList<const QWidget *> following;
    // For the amount: the all-withdrawal button, the password field, then the withdrawal button.
    // For the password: the forgot link, then the withdrawal button. For the Alipay account field:
    // only the amount field.
    if (field == inputWithdrawalMoneyTextField_)
        following.append(allWithdrawalButton_);
    else if (field == inputWithdrawalPwdTextField_)
        following.append(forgotWithdrawalPwdView_);
    if (TextField *next = nextField(field))
        following.append(next);
    if (!nextField(field) || field == inputWithdrawalMoneyTextField_)
        following.append(withdrawalButton_);
    return following;
}

void QZWithdrawalFormController::setRowsAbove(const QList<QWidget *> &rows)
{
    // As QPointers, the entries drop out of rows() once their widget is destroyed.
    rowsAbove_.clear();
    for (QWidget *row : rows)
        rowsAbove_.append(row);
}

QList<const QWidget *> QZWithdrawalFormController::rows() const
{
    QList<const QWidget *> rows;
    for (const QPointer<QWidget> &row : rowsAbove_)
        if (row)
            rows.append(row);
    // Only direct children of the content view are listed: the row boxes, labels and buttons, not
    // the fields inside the boxes.
    if (theScrollView_)
        for (const QWidget *row : theScrollView_->contentView()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly))
            rows.append(row);
    return rows;
}

void QZWithdrawalFormController::initializeAppearance()
{
    QZBaseViewController::initializeAppearance();
    inputWithdrawalMoneyTextField_ = makeField("inputWithdrawalMoneyTextField", QStringLiteral("请输入提现金额"), false);
    inputWithdrawalMoneyTextField_->setKeyboardType(KeyboardType::DecimalPad);
    canWithdrawalTotalMoneyLabel_ = captionLabel(formView(), QString());
    canWithdrawalTotalMoneyLabel_->setObjectName(QStringLiteral("canWithdrawalTotalMoneyLabel"));
    canWithdrawalTotalMoneyLabel_->setFont(Look::font(13));
    allWithdrawalButton_ = linkButton(formView(), "allWithdrawalButton", QStringLiteral("全部提现"), Look::accentBlue());
    connect(allWithdrawalButton_, &Button::clicked, this, &QZWithdrawalFormController::clickAllWithdrawalButton);
    inputWithdrawalPwdTextField_ = makeField("inputWithdrawalPwdTextField", QStringLiteral("请输入提现密码"), true);
    forgotWithdrawalPwdView_ = linkButton(formView(), "forgotWithdrawalPwdView", QStringLiteral("忘记提现密码？"), Look::grey(102));
    connect(forgotWithdrawalPwdView_, &Button::clicked, this, [this] {
        dismissKeyboard();
        emit forgotWithdrawalPassword();
    });
    withdrawalButton_ = new QZHighlightButton(formView());
    withdrawalButton_->setObjectName(QStringLiteral("withdrawalButton"));
    withdrawalButton_->setTitle(QStringLiteral("提现"));
    withdrawalButton_->setBackgroundColor(Look::accentOrange());
    withdrawalButton_->configureBasicattributes();
    connect(withdrawalButton_, &Button::clicked, this, &QZWithdrawalFormController::clickWithdrawalButton);
    FAQ_withdrawalView_ = linkButton(formView(), "FAQ_withdrawalView", QStringLiteral("提现常见问题"), Look::accentBlue());
    connect(FAQ_withdrawalView_, &Button::clicked, this, [this] {
        dismissKeyboard();
        emit FAQ_withdrawal();
    });
    showBalance();
    // Shown once filled (the forms add their own rows first): what is made in a shown widget would
    // stay hidden.
    theScrollView_->show();
}

void QZWithdrawalFormController::viewDidLayoutSubviews()
{
    // There is nothing to place until initializeAppearance has built the rows.
    if (!withdrawalButton_)
        return;
    const int w = width();
    theScrollView_->setGeometry(rect());
    // The content is at least the subclass's minimum height, so a short view scrolls: a view 300
    // high with the Alipay minimum of 362 gets 362.
    contentHeight_ = std::max(int(std::ceil(height())), minimumContentHeight());
    theScrollView_->setContentSize(QSizeF(w, contentHeight_));
    // The shared rows start at the y the subclass returns after placing its own.
    int y = layoutTopArea(w);
    auto place = [&](TextField *field) {
        QWidget *box = field->parentWidget();
        box->setGeometry(kMargin, y, w - 2 * kMargin, kRowHeight);
        field->setGeometry(12, 0, box->width() - 24, kRowHeight);
        y += kRowHeight;
    };
    place(inputWithdrawalMoneyTextField_);
    canWithdrawalTotalMoneyLabel_->setGeometry(kMargin, y + 4, w - 2 * kMargin - 80, 28);
    allWithdrawalButton_->setGeometry(w - kMargin - 80, y + 4, 80, 28);
    // With Alipay's 78 start: amount 78–128, password 168–218, forgot link at 222, button 262–306,
    // FAQ 318–346, all within the 362 minimum.
    y += 40;
    place(inputWithdrawalPwdTextField_);
    forgotWithdrawalPwdView_->setGeometry(w - kMargin - 110, y + 4, 110, 28);
    y += 44;
    withdrawalButton_->setGeometry(kMargin, y, w - 2 * kMargin, 44);
    y += 56;
    FAQ_withdrawalView_->setGeometry((w - 140) / 2, y, 140, 28);
}

void QZWithdrawalFormController::clearFields()
{
    if (inputWithdrawalMoneyTextField_)
        inputWithdrawalMoneyTextField_->clear();
    if (inputWithdrawalPwdTextField_)
        inputWithdrawalPwdTextField_->clear();
}

void QZWithdrawalFormController::setRequestRunning(bool running)
{
    // The flag blocks clickWithdrawalButton even when the button does not exist yet.
    requestRunning_ = running;
    if (withdrawalButton_)
        withdrawalButton_->setEnabled(!running);
}

void QZWithdrawalFormController::dismissKeyboard()
{
    View::endEditing(this);
    // An offset of 0 returns the screen to its unlifted place.
    moveContainer(0);
}

void QZWithdrawalFormController::clickAllWithdrawalButton()
{
    dismissKeyboard();
    // Fills in the whole balance with two decimals, such as "12.30" for 1230 fen, which typedFen
    // reads back as the same fen.
    inputWithdrawalMoneyTextField_->setText(QZWalletMoney::yuanText(QZWalletMoney::fenOf(canBeWithdrawalMoney_)));
}

QString QZWithdrawalFormController::validationError(const QString *alipayAccount, const QString &money,
                                                    const QString &balance, const QString &password)
{
    // Blanks are text here: an account of blanks goes to the server, which answers for it.
    if (alipayAccount && Public::checkEmptyWithString(*alipayAccount))
        return QStringLiteral("请输入支付宝账号！");
    // Whole fen: a positive decimal with at most two decimals, never above the balance.
    const auto fen = QZWalletMoney::typedFen(money);
    // Empty, zero, more than two decimals or any other text all give the same amount message.
    if (!fen)
        return QStringLiteral("请输入提现金额！");
    // Compared in fen: with a balance of "12.30", "12.3" passes and "12.31" fails.
    if (*fen > QZWalletMoney::fenOf(balance))
        return QStringLiteral("当前余额小于提现金额！");
    // The checks run in order and only the first failure is shown; an empty result means the form
    // may be sent.
    if (Public::checkEmptyWithString(password))
        return QStringLiteral("请输入提现密码！");
    return {};
}

void QZWithdrawalFormController::clickWithdrawalButton()
{
    // A tap while a request is out does nothing; draw sets this flag through setRequestRunning.
    if (requestRunning_)
        return;
    dismissKeyboard();
    const QString money = inputWithdrawalMoneyTextField_->text();
    const QString password = inputWithdrawalPwdTextField_->text();
    // A null account pointer skips the account check; the Alipay form passes its field text
    // instead.
    const QString error = validationError(accountForChecks(), money, canBeWithdrawalMoney_, password);
    if (!error.isEmpty()) {
        Public::showErrorMessage(error);
        return;
    }
    // The subclass hands the texts on as typed, not as fen.
    submitChecked(money, password);
}
