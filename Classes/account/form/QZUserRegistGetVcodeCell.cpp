/*
 * Builds and lays out the SMS-code table row and forwards taps on its send button to a delegate.
 * The constructor puts a white bordered box holding an icon and a numeric field into the content
 * view, with the orange send button as its sibling. layoutSubviews splits one shared box rect
 * between the two. showUserRegistGetVcodeCell refills the field from the form map on each display,
 * and clickGetVcodeButton reports a tap together with the index path last stored by
 * setTheIndepath.
 */
#include "QZUserRegistGetVcodeCell.h"

#include "BoxView.h"
#include "Button.h"
#include "Images.h"
#include "Label.h"
#include "QZAccountFormLook.h"
#include "QZHighlightButton.h"
#include "QZUserRegistNormalCell.h"
#include "QZVcodeCountdown.h"
#include "TextField.h"

#include <QLabel>

QZUserRegistGetVcodeCell *QZUserRegistGetVcodeCell::cellForTableView(TableView *tableView)
{
    // The table may hand back a pooled cell, so the selection style is set here on every call as
    // well.
    auto *cell = tableView->dequeueReusableCell<QZUserRegistGetVcodeCell>(identifier());
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

QZUserRegistGetVcodeCell::QZUserRegistGetVcodeCell(const QString &reuseIdentifier) : TableViewCell(reuseIdentifier)
{
    setObjectName(identifier());
    setBackgroundColor(Look::screenBackground());
    inputVcodeBackgroundView_ = new BoxView(contentView());
    inputVcodeBackgroundView_->setObjectName(QStringLiteral("inputVcodeBackgroundView"));
    inputVcodeBackgroundView_->setFillColor(Qt::white);
    inputVcodeBackgroundView_->setBorder(1, AccountForm::boxBorder());
    flagImageView_ = new Label(inputVcodeBackgroundView_);
    flagImageView_->setObjectName(QStringLiteral("flagImageView"));
    flagImageView_->setScaledContents(true);
    flagImageView_->setPixmap(imageNamed(QStringLiteral("login_vcode")));
    inputVcodeTextField_ = new TextField(inputVcodeBackgroundView_);
    inputVcodeTextField_->setObjectName(QStringLiteral("inputVcodeTextField"));
    inputVcodeTextField_->setFont(Look::font(AccountForm::fieldFontSize));
    inputVcodeTextField_->setTextColor(Look::textGrey());
    inputVcodeTextField_->setKeyboardType(KeyboardType::NumberPad);

    getVcodeButton_ = new QZHighlightButton(contentView());
    getVcodeButton_->setObjectName(QStringLiteral("getVcodeButton"));
    getVcodeButton_->setTitle(QZVcodeCountdown::formIdleTitle());
    getVcodeButton_->setFont(Look::font(14));
    getVcodeButton_->setTitleColor(Look::buttonTitleColor());
    // A disabled button keeps the same title colour as an enabled one.
    getVcodeButton_->setTitleColor(Look::buttonTitleColor(), Button::Disabled);
    getVcodeButton_->setBackgroundColor(Look::accentOrange());
    getVcodeButton_->configureBasicattributes();
    connect(getVcodeButton_, &Button::clicked, this, &QZUserRegistGetVcodeCell::clickGetVcodeButton);
}

void QZUserRegistGetVcodeCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    QRect box = AccountForm::boxRect(contentView()->width(), contentView()->height());
    // The button rect is taken before the box shrinks, because box.right() moves afterwards. For
    // example, take a box spanning x 15 to 359 (width 345), a 100-wide button and a 10 gap. The
    // button spans 260 to 359, and the field box keeps width 235 (15 to 249).
    const QRect button(box.right() + 1 - AccountForm::sendButtonWidth, box.top(), AccountForm::sendButtonWidth,
                       box.height());
    box.setWidth(box.width() - AccountForm::sendButtonWidth - AccountForm::sendButtonGap);
    inputVcodeBackgroundView_->setGeometry(box);
    getVcodeButton_->setGeometry(button);
    AccountForm::placeIconAndField(inputVcodeBackgroundView_, flagImageView_, inputVcodeTextField_);
}

void QZUserRegistGetVcodeCell::showUserRegistGetVcodeCell(QZUserRegistGetVcodeCell *cell, const IndexPath &,
                                                          const QVariantMap &dataSource)
{
    if (!cell)
        return;
    cell->inputVcodeTextField_->setPlaceholderText(QStringLiteral("验证码"));
    // The text is set on every display, so a reused cell never keeps an earlier code. A "Vcode"
    // value that counts as empty gives an empty field.
    cell->inputVcodeTextField_->setText(QZUserRegistNormalCell::formText(dataSource, QStringLiteral("Vcode")));
}

void QZUserRegistGetVcodeCell::clickGetVcodeButton()
{
    // When no delegate is set, get() is null and the tap does nothing.
    if (QZUserRegistGetVcodeCellDelegate *delegate = delegate_.get())
        delegate->userRegistGetVcodeCell(this, getVcodeButton_, theIndepath_);
}
