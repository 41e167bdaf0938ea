/*
 * Adds a right-aligned, initially hidden status label to the order row and places it after the
 * base layout has run.
 */
#include "AppointmentOrderCell.h"

#include "LookValues.h"

#include <QLabel>

AppointmentOrderCell::AppointmentOrderCell(const QString &reuseIdentifier) : OrderRowCell(reuseIdentifier, true)
{
    waitingPayLabel_ = addLabel(QStringLiteral("waitingPayLabel"), 13, Look::accentOrange(), true);
    waitingPayLabel_->setText(QStringLiteral("进行中"));
    waitingPayLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    waitingPayLabel_->hide();
}

void AppointmentOrderCell::layoutSubviews()
{
    OrderRowCell::layoutSubviews();
    if (waitingPayLabel_)
        waitingPayLabel_->setGeometry(contentRight() - 80, 8, 80, 28);
}
