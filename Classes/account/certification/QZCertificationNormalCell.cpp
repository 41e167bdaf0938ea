/*
 * Builds and fills the text rows of the certification form from a static table of four rows, which
 * gives each row its title, placeholder, keyboard kind and form key. The same table maps a field's
 * tag back to its key. A cell comes from cellForTableView and is filled by
 * showCertificationNormalCell through fill. Fill measures the title and lays the cell out at once,
 * so the field starts right after a title column of that width.
 */
#include "QZCertificationNormalCell.h"

#include "Label.h"
#include "LookValues.h"
#include "Public.h"
#include "QZUserRegistNormalCell.h"
#include "TextField.h"

#include <QLabel>
#include <cmath>

namespace {
using FormRow = QZCertificationNormalCell::FormRow;
// Indexed by row; a row's field tag is its row plus 10, which keyForTag subtracts again.
constexpr FormRow kRows[] = {
    {0, "真实姓名", "请输入您的真实姓名", false, "realName"},
    {1, "身份证号", "请输入您的身份证号", true, "ID_card"},
    {2, "银行卡号", "请输入银行卡号", true, "bank_card"},
    {3, "验证码", "请输入验证码", true, "VCode"},
};
constexpr int kTitleLeft = 15;
constexpr int kTitleGap = 12;
} // namespace

const FormRow *QZCertificationNormalCell::formRow(int row)
{
    // Any row outside 0 to 3, negative ones included, gives nullptr.
    return row >= 0 && row < int(std::size(kRows)) ? &kRows[row] : nullptr;
}

QString QZCertificationNormalCell::keyForTag(int tag)
{
    // Tag 12 gives row 2 and the key "bank_card"; tag 9 gives row -1 and an empty key.
    const FormRow *row = formRow(tag - 10);
    return row ? QString::fromLatin1(row->key) : QString();
}

QZCertificationNormalCell *QZCertificationNormalCell::cellForTableView(TableView *tableView)
{
    auto *cell = tableView->dequeueReusableCell<QZCertificationNormalCell>(identifier());
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

QZCertificationNormalCell::QZCertificationNormalCell(const QString &reuseIdentifier) : TableViewCell(reuseIdentifier)
{
    setObjectName(reuseIdentifier);
    titleLabel_ = new Label(contentView());
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setFont(Look::font(kTitleFontSize));
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, Look::textGrey());
    titleLabel_->setPalette(palette);
    inputTextField_ = new TextField(contentView());
    inputTextField_->setObjectName(QStringLiteral("inputTextField"));
    inputTextField_->setFont(Look::font(14));
    inputTextField_->setTextColor(Look::textGrey());
    inputTextField_->setClearButtonShown(true);
}

void QZCertificationNormalCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const int h = contentView()->height();
    // The measured width is rounded up so the title is not cut off: 52.3 becomes 53, so the field
    // starts at 15 + 53 + 12 = 80 and its width is the content width less 80 and the right inset,
    // clamped at 0.
    const int titleWidth = int(std::ceil(titleWidth_));
    titleLabel_->setGeometry(kTitleLeft, 0, titleWidth, h);
    const int fieldLeft = kTitleLeft + titleWidth + kTitleGap;
    inputTextField_->setGeometry(fieldLeft, 0, std::max(0, contentView()->width() - fieldLeft - fieldRightInset()), h);
}

void QZCertificationNormalCell::fill(const FormRow &row, const QString &measured, const QVariantMap &dataSource)
{
    titleLabel_->setText(QString::fromUtf8(row.title));
    // The column width comes from `measured`, not from the title that is shown, so a caller can
    // size the column by some other text.
    titleWidth_ = Public::calculateStringSizeWithtextstring(measured, kTitleFontSize).width();
    inputTextField_->setPlaceholderText(QString::fromUtf8(row.placeholder));
    inputTextField_->setKeyboardType(row.digits ? KeyboardType::NumbersAndPunctuation : KeyboardType::Default);
    inputTextField_->setText(QZUserRegistNormalCell::formText(dataSource, QString::fromLatin1(row.key)));
    // Lays the cell out again here because titleWidth_ has just changed.
    layoutSubviews();
}

void QZCertificationNormalCell::showCertificationNormalCell(QZCertificationNormalCell *cell,
                                                            const IndexPath &indexPath, const QVariantMap &dataSource)
{
    const FormRow *row = formRow(indexPath.row);
    // Rows past 2 are skipped because the code row is drawn by its own cell type.
    if (!cell || !row || indexPath.row > 2)
        return;
    cell->fill(*row, QString::fromUtf8(row->title), dataSource);
}
