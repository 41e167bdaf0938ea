/*
 * Lays out one row of a choice list: a grey title on the left and, on the right, a 22-point
 * selection mark drawn as a pixmap in a label. setMarked keeps the flag and the image in step.
 */
#include "QZCancelOrderCell.h"

#include "Images.h"
#include "Label.h"
#include "LookValues.h"
#include "QZOrderLook.h"

#include <QLabel>

QZCancelOrderCell::QZCancelOrderCell(const QString &reuseIdentifier) : TableViewCell(reuseIdentifier)
{
    setBackgroundColor(Qt::transparent);
    theTitleLabel_ = OrderLook::label(contentView(), "theTitleLabel", 15, Look::textGrey());
    selectedFlagImageView_ = new Label(contentView());
    selectedFlagImageView_->setObjectName(QStringLiteral("selectedFlagImageView"));
    selectedFlagImageView_->setAlignment(Qt::AlignCenter);
    // A new cell starts unmarked, so it shows "click_normal" until told otherwise.
    setMarked(false);
}

void QZCancelOrderCell::setMarked(bool marked)
{
    marked_ = marked;
    selectedFlagImageView_->setPixmap(imageNamed(marked ? QStringLiteral("click_selected") : QStringLiteral("click_normal")));
}

void QZCancelOrderCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRect area = contentView()->rect();
    selectedFlagImageView_->setGeometry(area.width() - 15 - 22, (area.height() - 22) / 2, 22, 22);
    // The title ends 25 points before the mark, so long text never runs under it.
    theTitleLabel_->setGeometry(15, 0, area.width() - 15 - 22 - 25, area.height());
}
