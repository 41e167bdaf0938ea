/*
 * Table cell for one form row: an icon and a text field inside a white bordered box. The static
 * show methods fill a reused cell for a given row of one of several account forms. Each show
 * method maps row numbers to an icon, placeholder, keyboard type, masking and a value from the
 * form's map. Rows a form draws with other cell types fall through untouched. Layout takes the box
 * and the icon and field positions from the shared AccountForm look values.
 */
#include "QZUserRegistNormalCell.h"

#include "BoxView.h"
#include "Images.h"
#include "LookValues.h"
#include "Public.h"
#include "QZAccountFormLook.h"
#include "TextField.h"
#include "ValueText.h"

#include <QLabel>

namespace {
// Sentinel for fill meaning the field keeps its current keyboard type.
constexpr int kKeepKeyboard = -1;
}

QZUserRegistNormalCell *QZUserRegistNormalCell::cellForTableView(TableView *tableView)
{
    // Cells come from the table's reuse queue, so every show method must set all visible state
    // again.
    auto *cell = tableView->dequeueReusableCell<QZUserRegistNormalCell>(identifier());
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

QZUserRegistNormalCell::QZUserRegistNormalCell(const QString &reuseIdentifier) : TableViewCell(reuseIdentifier)
{
    setObjectName(identifier());
    setBackgroundColor(Look::screenBackground());
    showContentView_ = new BoxView(contentView());
    showContentView_->setObjectName(QStringLiteral("showContentView"));
    showContentView_->setFillColor(Qt::white);
    showContentView_->setBorder(1, AccountForm::boxBorder());
    flagImageView_ = new QLabel(showContentView_);
    flagImageView_->setObjectName(QStringLiteral("flagImageView"));
    flagImageView_->setScaledContents(true);
    inputContentTextField_ = new TextField(showContentView_);
    inputContentTextField_->setObjectName(QStringLiteral("inputContentTextField"));
    inputContentTextField_->setFont(Look::font(AccountForm::fieldFontSize));
    inputContentTextField_->setTextColor(Look::textGrey());
}

// For a content view 375 by 59, the box is (20, 8, 335, 43). The icon goes to (12, 11, 20, 20) and
// the field to (42, 0, 285, 43) inside the box.
void QZUserRegistNormalCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRect box = AccountForm::boxRect(contentView()->width(), contentView()->height());
    showContentView_->setGeometry(box);
    AccountForm::placeIconAndField(showContentView_, flagImageView_, inputContentTextField_);
}

QString QZUserRegistNormalCell::formText(const QVariantMap &dataSource, const QString &key)
{
    const QVariant value = dataSource.value(key);
    // Values that Public::checkEmptyWithString calls empty come back as an empty string rather
    // than their text form.
    return Public::checkEmptyWithString(value) ? QString() : ValueText::describe(value);
}

QString QZUserRegistNormalCell::permitPlaceholder(const QVariantMap &dataSource)
{
    const QString area = formText(dataSource, QStringLiteral("platenumberArea"));
    // An area not yet chosen or starting with 京 asks for the permit or card number; any other area
    // asks for the ID number.
    return area.isEmpty() || area.startsWith(QStringLiteral("京")) ? QStringLiteral("准驾证号/服务监督卡号")
                                                                   : QStringLiteral("身份证号末位X不填");
}

void QZUserRegistNormalCell::fill(const QString &icon, const QString &placeholder, int keyboard, bool masked,
                                  const QString &text)
{
    flagImageView_->setPixmap(imageNamed(icon));
    inputContentTextField_->setPlaceholderText(placeholder);
    // Any other value is cast straight to KeyboardType, so it must be one of that enum's values.
    if (keyboard != kKeepKeyboard)
        inputContentTextField_->setKeyboardType(static_cast<KeyboardType>(keyboard));
    inputContentTextField_->setSecureTextEntry(masked);
    inputContentTextField_->setText(text);
}

void QZUserRegistNormalCell::showUserRegistNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                                      const QVariantMap &dataSource)
{
    if (!cell)
        return;
    const int digits = int(KeyboardType::NumbersAndPunctuation);
    // Rows 1, 5, 6 and 8 belong to other cell types in the registration form and are left as they
    // are.
    switch (indexPath.row) {
    case 0:
        cell->fill(QStringLiteral("login_tell"), QStringLiteral("您的手机号码"), digits, false,
                   formText(dataSource, QStringLiteral("phone")));
        break;
    case 2:
        cell->fill(QStringLiteral("login_lock"), QStringLiteral("设置密码"), digits, true,
                   formText(dataSource, QStringLiteral("password")));
        break;
    case 3:
        cell->fill(QStringLiteral("login_lock"), QStringLiteral("请再次设置密码"), digits, true,
                   formText(dataSource, QStringLiteral("againPassword")));
        break;
    case 4:
        cell->fill(QStringLiteral("login_myself"), QStringLiteral("姓名"), int(KeyboardType::Default), false,
                   formText(dataSource, QStringLiteral("name")));
        break;
    case 7:
        cell->fill(QStringLiteral("login_lisence"), permitPlaceholder(dataSource), int(KeyboardType::ASCIICapable),
                   false, formText(dataSource, QStringLiteral("DrivingPermitNo")));
        break;
    default:
        break;
    }
}

void QZUserRegistNormalCell::showModifyPasswordNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                                          const QVariantMap &dataSource)
{
    if (!cell)
        return;
    // All three rows are masked password fields using the digits-and-punctuation keyboard.
    const int digits = int(KeyboardType::NumbersAndPunctuation);
    switch (indexPath.row) {
    case 0:
        // The old password is a password too: masked like the new ones.
        cell->fill(QStringLiteral("login_lock"), QStringLiteral("输入旧密码"), digits, true,
                   formText(dataSource, QStringLiteral("oldPassword")));
        break;
    case 1:
        cell->fill(QStringLiteral("login_lock"), QStringLiteral("设置密码"), digits, true,
                   formText(dataSource, QStringLiteral("newPassword")));
        break;
    case 2:
        cell->fill(QStringLiteral("login_lock"), QStringLiteral("请再次设置密码"), digits, true,
                   formText(dataSource, QStringLiteral("againPassword")));
        break;
    default:
        break;
    }
}

void QZUserRegistNormalCell::showPersonalInfoNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                                        const QVariantMap &dataSource)
{
    if (!cell)
        return;
    switch (indexPath.row) {
    case 0:
        cell->fill(QStringLiteral("login_myself"), QStringLiteral("姓名"), int(KeyboardType::Default), false,
                   formText(dataSource, QStringLiteral("name")));
        break;
    case 2:
        cell->fill(QStringLiteral("login_lisence"), permitPlaceholder(dataSource), int(KeyboardType::ASCIICapable),
                   false, formText(dataSource, QStringLiteral("DrivingPermitNo")));
        // The permit number is shown read-only here, and the grey fill marks it as not editable.
        cell->inputContentTextField_->setEnabled(false);
        cell->showContentView_->setFillColor(Look::grey(228));
        break;
    default:
        break;
    }
}

void QZUserRegistNormalCell::showSetWithdrawalPasswordNormalCell(QZUserRegistNormalCell *cell,
                                                                 const IndexPath &indexPath,
                                                                 const QVariantMap &dataSource)
{
    if (!cell)
        return;
    const int digits = int(KeyboardType::NumbersAndPunctuation);
    // Row 1 is skipped; only the phone and the two withdrawal-password rows use this cell.
    switch (indexPath.row) {
    case 0:
        cell->fill(QStringLiteral("login_tell"), QStringLiteral("支付密码密保手机"), digits, false,
                   formText(dataSource, QStringLiteral("phone")));
        break;
    case 2:
        cell->fill(QStringLiteral("login_lock"), QStringLiteral("请设置提现密码"), digits, true,
                   formText(dataSource, QStringLiteral("password")));
        break;
    case 3:
        cell->fill(QStringLiteral("login_lock"), QStringLiteral("请再次输入提现密码"), digits, true,
                   formText(dataSource, QStringLiteral("againPassword")));
        break;
    default:
        break;
    }
}
