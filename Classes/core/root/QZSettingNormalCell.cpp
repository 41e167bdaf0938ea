/*
 * Builds a grey row with one left-aligned title label and gives it the title of its row number.
 */
#include "QZSettingNormalCell.h"

#include "Label.h"
#include "LookValues.h"

#include <QLabel>

QZSettingNormalCell::QZSettingNormalCell(const QString &reuseIdentifier) : TableViewCell(reuseIdentifier)
{
    setBackgroundColor(Look::grey(246));
    theTitleLabel_ = new Label(contentView());
    theTitleLabel_->setObjectName(QStringLiteral("theTitleLabel"));
    theTitleLabel_->setFont(Look::font(14));
    theTitleLabel_->setStyleSheet(QStringLiteral("color: #666666; background: transparent;"));
    theTitleLabel_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
}

// Acts on the cell passed in, not on this one; a null cell is ignored.
void QZSettingNormalCell::showSettingNormalCell(QZSettingNormalCell *cell, const IndexPath &indexPath, const QVariant &)
{
    if (!cell)
        return;
    switch (indexPath.row) {
    case 0:
        cell->theTitleLabel_->setText(QStringLiteral("接收订单类型"));
        break;
    case 2:
        cell->theTitleLabel_->setText(QStringLiteral("接收半径(km)"));
        break;
    case 4:
        cell->theTitleLabel_->setText(QStringLiteral("播报速度"));
        break;
    default:
        break;
    }
}

void QZSettingNormalCell::layoutSubviews()
{
    // In a 64-point row the label starts about 21 points down and is about 42 high, with 15 points
    // free on each side.
    TableViewCell::layoutSubviews();
    // The title sits in the lower part of its row, over the options it names.
    theTitleLabel_->setGeometry(15, contentView()->height() / 3, contentView()->width() - 30,
                                contentView()->height() * 2 / 3);
}
