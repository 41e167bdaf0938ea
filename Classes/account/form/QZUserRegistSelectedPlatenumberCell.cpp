/*
 * Builds the picker-plus-field table row for the plate area or the taxi company, sizes the picker
 * to its title, and reports picker taps to a delegate. The show functions choose by row number,
 * and the fill functions set the icon, picker title and field text from the form map.
 * setPickerTitle measures the title and lays the row out at once. An event filter on the picker
 * box turns a press followed by a release inside it into tapSelectedPlatenumberView. That method
 * derives the type from the stored index path and isPersonalInfo_ before calling the delegate.
 */
#include "QZUserRegistSelectedPlatenumberCell.h"

#include "BoxView.h"
#include "Images.h"
#include "Label.h"
#include "Public.h"
#include "QZAccountFormLook.h"
#include "QZUserRegistNormalCell.h"
#include "TextField.h"
#include "Touch.h"

#include <QLabel>
#include <QMouseEvent>
#include <cmath>

namespace {
constexpr int kPickerGap = 8;
constexpr int kTitleLeft = 40;  // after the icon
constexpr int kArrowSize = 10;
} // namespace

QZUserRegistSelectedPlatenumberCell *QZUserRegistSelectedPlatenumberCell::cellForTableView(TableView *tableView)
{
    auto *cell = tableView->dequeueReusableCell<QZUserRegistSelectedPlatenumberCell>(identifier());
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

QZUserRegistSelectedPlatenumberCell::QZUserRegistSelectedPlatenumberCell(const QString &reuseIdentifier)
    : TableViewCell(reuseIdentifier)
{
    setObjectName(identifier());
    setBackgroundColor(Look::screenBackground());
    // The box is configured through its BoxView type before being stored in the QWidget-typed
    // member.
    auto *picker = new BoxView(contentView());
    picker->setFillColor(Look::accentOrange());
    picker->setCornerRadius(2);
    selectedPlatenumberView_ = picker;
    selectedPlatenumberView_->setObjectName(QStringLiteral("selectedPlatenumberView"));
    selectedPlatenumberView_->installEventFilter(this);
    flagImageView_ = new Label(selectedPlatenumberView_);
    flagImageView_->setObjectName(QStringLiteral("flagImageView"));
    flagImageView_->setScaledContents(true);
    titleLabel_ = new Label(selectedPlatenumberView_);
    titleLabel_->setObjectName(QStringLiteral("titleLabel"));
    titleLabel_->setFont(Look::font(15));
    QPalette palette = titleLabel_->palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    titleLabel_->setPalette(palette);
    arrowImageView_ = new Label(selectedPlatenumberView_);
    arrowImageView_->setScaledContents(true);
    arrowImageView_->setPixmap(imageNamed(QStringLiteral("login_arrow_down")));
    // The children ignore the mouse, so presses on the icon, title or arrow land on the picker
    // box, where the event filter sees them.
    for (QWidget *w : std::initializer_list<QWidget *>{flagImageView_, titleLabel_, arrowImageView_})
        w->setAttribute(Qt::WA_TransparentForMouseEvents);

    inputContentBackgroundView_ = new BoxView(contentView());
    inputContentBackgroundView_->setObjectName(QStringLiteral("inputContentBackgroundView"));
    inputContentBackgroundView_->setFillColor(Qt::white);
    inputContentBackgroundView_->setBorder(1, AccountForm::boxBorder());
    inputContentTextField_ = new TextField(inputContentBackgroundView_);
    inputContentTextField_->setObjectName(QStringLiteral("inputContentTextField"));
    inputContentTextField_->setFont(Look::font(AccountForm::fieldFontSize));
    inputContentTextField_->setTextColor(Look::textGrey());
    inputContentTextField_->setKeyboardType(KeyboardType::ASCIICapable);
}

void QZUserRegistSelectedPlatenumberCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRect box = AccountForm::boxRect(contentView()->width(), contentView()->height());
    // pickerWidth_ comes from text measurement and can be fractional. Rounding it up keeps the
    // title from being clipped; for example, 105.3 becomes 106.
    const int pickerWidth = int(std::ceil(pickerWidth_));
    selectedPlatenumberView_->setGeometry(box.left(), box.top(), pickerWidth, box.height());
    const int h = box.height();
    flagImageView_->setGeometry(AccountForm::iconLeft, (h - AccountForm::iconSize) / 2, AccountForm::iconSize,
                                AccountForm::iconSize);
    // The title gets the picker width minus the 71 extra, never less than 0. With a 106 picker,
    // the title gets 35 (plus 2 slack) from x 40. The arrow then sits at 40 + 35 + 9 = 84 and ends
    // at 94, leaving 12 on its right.
    const int titleWidth = std::max(0, pickerWidth - int(kPickerBoxExtraWidth));
    titleLabel_->setGeometry(kTitleLeft, 0, titleWidth + 2, h);
    arrowImageView_->setGeometry(kTitleLeft + titleWidth + 9, (h - kArrowSize) / 2, kArrowSize, kArrowSize);
    // For example, a box spanning 15 to 359 with a 106 picker gives a field box at x 129 with
    // width 231.
    const int fieldLeft = box.left() + pickerWidth + kPickerGap;
    inputContentBackgroundView_->setGeometry(fieldLeft, box.top(), box.right() + 1 - fieldLeft, h);
    inputContentTextField_->setGeometry(10, 0, inputContentBackgroundView_->width() - 18, h);
}

void QZUserRegistSelectedPlatenumberCell::setPickerTitle(const QString &title)
{
    titleLabel_->setText(title);
    // Relaying out right away applies the new width without waiting for a layout pass. An empty
    // title gives a picker exactly 71 wide.
    pickerWidth_ = Public::calculateStringSizeWithtextstring(title, 15).width() + kPickerBoxExtraWidth;
    layoutSubviews();
}

void QZUserRegistSelectedPlatenumberCell::fillPlateArea(const QVariantMap &dataSource)
{
    flagImageView_->setPixmap(imageNamed(QStringLiteral("login_car_number")));
    setPickerTitle(QZUserRegistNormalCell::formText(dataSource, QStringLiteral("platenumberArea")));
    inputContentTextField_->setPlaceholderText(QStringLiteral("车牌号"));
    inputContentTextField_->setText(QZUserRegistNormalCell::formText(dataSource, QStringLiteral("platenumber")));
}

void QZUserRegistSelectedPlatenumberCell::fillTaxiCompany(const QVariantMap &dataSource)
{
    flagImageView_->setPixmap(imageNamed(QStringLiteral("login_company")));
    const QString company = QZUserRegistNormalCell::formText(dataSource, QStringLiteral("taxiCompany"));
    // Unlike the area, an empty company falls back to the title "公司代码".
    setPickerTitle(company.isEmpty() ? QStringLiteral("公司代码") : company);
    inputContentTextField_->setPlaceholderText(QStringLiteral("出租车公司代码"));
    inputContentTextField_->setText(QZUserRegistNormalCell::formText(dataSource, QStringLiteral("taxiCode")));
}

void QZUserRegistSelectedPlatenumberCell::showUserRegistSelectedPlatenumberCell(
    QZUserRegistSelectedPlatenumberCell *cell, const IndexPath &indexPath, const QVariantMap &dataSource)
{
    if (!cell)
        return;
    if (indexPath.row == 6)
        cell->fillPlateArea(dataSource);
    else if (indexPath.row == 8)
        cell->fillTaxiCompany(dataSource);
}

void QZUserRegistSelectedPlatenumberCell::showPersonalInfoSelectedPlatenumberCell(
    QZUserRegistSelectedPlatenumberCell *cell, const IndexPath &indexPath, const QVariantMap &dataSource)
{
    if (!cell)
        return;
    if (indexPath.row == 1)
        cell->fillPlateArea(dataSource);
    else if (indexPath.row == 3)
        cell->fillTaxiCompany(dataSource);
}

// The press is accepted and swallowed, so nothing else reacts to it. The release fires a tap only
// when Touch::endsTapInside agrees, and it is swallowed either way. Other objects and events go to
// the base filter.
bool QZUserRegistSelectedPlatenumberCell::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == selectedPlatenumberView_) {
        if (event->type() == QEvent::MouseButtonPress) {
            event->accept();
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease) {
            auto *mouse = static_cast<QMouseEvent *>(event);
            if (Touch::endsTapInside(selectedPlatenumberView_, mouse))
                tapSelectedPlatenumberView();
            return true;
        }
    }
    return TableViewCell::eventFilter(watched, event);
}

void QZUserRegistSelectedPlatenumberCell::tapSelectedPlatenumberView()
{
    const int row = theIndepath_.row;
    // These rows mirror the show functions: 6 and 8 for registration, 1 and 3 for personal
    // information. For example, row 8 with isPersonalInfo_ false gives type 1. Any other row keeps
    // the previous selectedType_ (0 at first), and the delegate is still called.
    const int areaRow = isPersonalInfo_ ? 1 : 6;
    const int companyRow = isPersonalInfo_ ? 3 : 8;
    if (row == areaRow)
        selectedType_ = 0;
    else if (row == companyRow)
        selectedType_ = 1;
    if (QZUserRegistSelectedPlatenumberCellDelegate *delegate = delegate_.get())
        delegate->userRegistSelectedPlatenumberCell(this, selectedType_);
}
