/*
 * Builds the generic one-field form row and fills it from per-screen tables of row descriptions.
 * Each screen's show function passes its constant table and the row number to fill. fill finds the
 * matching entry and sets the icon, placeholder, keyboard, masking and text from the form map. A
 * row absent from the table leaves the cell unchanged. formText and permitPlaceholder turn form
 * values into display text, and the other account cells use them too.
 */
#include "QZUserRegistNormalCell.h"

#include "BoxView.h"
#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "Public.h"
#include "QZAccountFormLook.h"
#include "TextField.h"
#include "ValueText.h"

#include <QLabel>

// The icon and key are read as Latin-1 names, and the placeholder as UTF-8 text. `row` is the
// table row an entry applies to.
struct QZUserRegistNormalCell::FormRow {
    int row;
    const char *icon;
    const char *placeholder; // none: the permit row's, by plate area
    KeyboardType keyboard;
    bool masked;
    const char *key; // what it shows of the form
};

namespace {
using FormRow = QZUserRegistNormalCell::FormRow;
// The phone and password rows all use the numbers-and-punctuation keyboard.
constexpr KeyboardType kDigits = KeyboardType::NumbersAndPunctuation;

// Row 7 has a null placeholder, so fill asks permitPlaceholder. Rows missing here, such as 1, 5
// and 6, make fill return false.
constexpr FormRow kRegisterRows[] = {
    {0, "login_tell", "您的手机号码", kDigits, false, "phone"},
    {2, "login_lock", "设置密码", kDigits, true, "password"},
    {3, "login_lock", "请再次设置密码", kDigits, true, "againPassword"},
    {4, "login_myself", "姓名", KeyboardType::Default, false, "name"},
    {7, "login_lisence", nullptr, KeyboardType::ASCIICapable, false, "DrivingPermitNo"},
};
// The old password is a password too: masked like the new ones.
constexpr FormRow kModifyPasswordRows[] = {
    {0, "login_lock", "输入旧密码", kDigits, true, "oldPassword"},
    {1, "login_lock", "设置密码", kDigits, true, "newPassword"},
    {2, "login_lock", "请再次设置密码", kDigits, true, "againPassword"},
};
// showPersonalInfoNormalCell relies on row 2 being the permit row.
constexpr FormRow kPersonalInfoRows[] = {
    {0, "login_myself", "姓名", KeyboardType::Default, false, "name"},
    {2, "login_lisence", nullptr, KeyboardType::ASCIICapable, false, "DrivingPermitNo"},
};
// Row 1 is absent, so fill leaves that cell as it is.
constexpr FormRow kWithdrawalPasswordRows[] = {
    {0, "login_tell", "支付密码密保手机", kDigits, false, "phone"},
    {2, "login_lock", "请设置提现密码", kDigits, true, "password"},
    {3, "login_lock", "请再次输入提现密码", kDigits, true, "againPassword"},
};
} // namespace

QZUserRegistNormalCell *QZUserRegistNormalCell::cellForTableView(TableView *tableView)
{
    // The selection style is set on every call, because the cell may be a reused one.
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
    flagImageView_ = new Label(showContentView_);
    flagImageView_->setObjectName(QStringLiteral("flagImageView"));
    flagImageView_->setScaledContents(true);
    inputContentTextField_ = new TextField(showContentView_);
    inputContentTextField_->setObjectName(QStringLiteral("inputContentTextField"));
    inputContentTextField_->setFont(Look::font(AccountForm::fieldFontSize));
    inputContentTextField_->setTextColor(Look::textGrey());
}

void QZUserRegistNormalCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRect box = AccountForm::boxRect(contentView()->width(), contentView()->height());
    showContentView_->setGeometry(box);
    AccountForm::placeIconAndField(showContentView_, flagImageView_, inputContentTextField_);
}

QString QZUserRegistNormalCell::formText(const QVariantMap &dataSource, const QString &key)
{
    // A missing key yields an invalid QVariant, which is checked like any other value. Whatever
    // checkEmptyWithString reports as empty shows as an empty string.
    const QVariant value = dataSource.value(key);
    return Public::checkEmptyWithString(value) ? QString() : ValueText::describe(value);
}

QString QZUserRegistNormalCell::permitPlaceholder(const QVariantMap &dataSource)
{
    const QString area = formText(dataSource, QStringLiteral("platenumberArea"));
    // For example, an area of "" or "京A" gives the permit/service-card placeholder, while "沪"
    // gives the ID-card one.
    return area.isEmpty() || area.startsWith(QStringLiteral("京")) ? QStringLiteral("准驾证号/服务监督卡号")
                                                                   : QStringLiteral("身份证号末位X不填");
}

bool QZUserRegistNormalCell::fill(QZUserRegistNormalCell *cell, std::span<const FormRow> rows, int row,
                                  const QVariantMap &dataSource)
{
    if (!cell)
        return false;
    // This is a linear scan where the first entry with a matching row wins. Each table lists any
    // row at most once.
    for (const FormRow &r : rows) {
        if (r.row != row)
            continue;
        cell->flagImageView_->setPixmap(imageNamed(QString::fromLatin1(r.icon)));
        // Icon, placeholder, keyboard, masking and text are all set on each fill, so a reused cell
        // shows the new row's masking and keyboard.
        cell->inputContentTextField_->setPlaceholderText(r.placeholder ? QString::fromUtf8(r.placeholder)
                                                                       : permitPlaceholder(dataSource));
        cell->inputContentTextField_->setKeyboardType(r.keyboard);
        cell->inputContentTextField_->setSecureTextEntry(r.masked);
        cell->inputContentTextField_->setText(formText(dataSource, QString::fromLatin1(r.key)));
        return true;
    }
    return false;
}

void QZUserRegistNormalCell::showUserRegistNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                                      const QVariantMap &dataSource)
{
    fill(cell, kRegisterRows, indexPath.row, dataSource);
}

void QZUserRegistNormalCell::showModifyPasswordNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                                          const QVariantMap &dataSource)
{
    fill(cell, kModifyPasswordRows, indexPath.row, dataSource);
}

void QZUserRegistNormalCell::showPersonalInfoNormalCell(QZUserRegistNormalCell *cell, const IndexPath &indexPath,
                                                        const QVariantMap &dataSource)
{
    // The permit number is read-only here, on grey 228.
    if (fill(cell, kPersonalInfoRows, indexPath.row, dataSource) && indexPath.row == 2) {
        // This is reached only after fill succeeded for row 2, so a null cell never gets here.
        cell->inputContentTextField_->setEnabled(false);
        cell->showContentView_->setFillColor(Look::grey(228));
    }
}

void QZUserRegistNormalCell::showSetWithdrawalPasswordNormalCell(QZUserRegistNormalCell *cell,
                                                                 const IndexPath &indexPath,
                                                                 const QVariantMap &dataSource)
{
    fill(cell, kWithdrawalPasswordRows, indexPath.row, dataSource);
}
