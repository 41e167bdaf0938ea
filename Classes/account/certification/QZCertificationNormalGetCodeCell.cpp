/*
 * Builds the SMS-code row of the certification form on top of the shared certification cell. The
 * constructor adds a send-code button to the content view, and layoutSubviews pins that button to
 * the right edge. A tap is forwarded to the weak delegate, together with the button and the index
 * path stored earlier by setTheIndepath. The static show function fills a dequeued cell only for
 * row 3, and fieldRightInset keeps the field clear of the 96-point button plus 25 points of gaps.
 */
#include "QZCertificationNormalGetCodeCell.h"

#include "Button.h"
#include "LookValues.h"
#include "QZHighlightButton.h"
#include "QZVcodeCountdown.h"

QZCertificationNormalGetCodeCell *QZCertificationNormalGetCodeCell::cellForTableView(TableView *tableView)
{
    auto *cell = tableView->dequeueReusableCell<QZCertificationNormalGetCodeCell>(identifier());
    // Rows of this form are not selectable, so a tap on the cell shows no selection.
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

QZCertificationNormalGetCodeCell::QZCertificationNormalGetCodeCell(const QString &reuseIdentifier)
    : QZCertificationNormalCell(reuseIdentifier)
{
    getVCodeButton_ = new QZHighlightButton(contentView());
    getVCodeButton_->setObjectName(QStringLiteral("getVCodeButton"));
    getVCodeButton_->setTitle(QZVcodeCountdown::loginIdleTitle());
    getVCodeButton_->setFont(Look::font(13));
    getVCodeButton_->setTitleColor(Look::buttonTitleColor());
    // The disabled state gets the same title colour, so the title keeps its colour while the
    // button is disabled.
    getVCodeButton_->setTitleColor(Look::buttonTitleColor(), Button::Disabled);
    getVCodeButton_->setBackgroundColor(Look::accentOrange());
    // Corner radius 3 with clipping.
    getVCodeButton_->configureBasicattributes();
    connect(getVCodeButton_, &Button::clicked, this, &QZCertificationNormalGetCodeCell::clickGetVCodeButton);
}

void QZCertificationNormalGetCodeCell::layoutSubviews()
{
    QZCertificationNormalCell::layoutSubviews();
    const int h = contentView()->height();
    // The button is right-aligned with a 15-point margin and centred vertically. For example, a
    // 375 by 59 content view gives x = 375 − 15 − 96 = 264 and y = (59 − 32) / 2 = 13 by integer
    // division.
    getVCodeButton_->setGeometry(contentView()->width() - 15 - kButtonWidth, (h - 32) / 2, kButtonWidth, 32);
}

void QZCertificationNormalGetCodeCell::showCertificationNormalGetCodeCell(QZCertificationNormalGetCodeCell *cell,
                                                                         const IndexPath &indexPath,
                                                                         const QVariantMap &dataSource)
{
    const FormRow *row = formRow(indexPath.row);
    // Only row 3 is the code row. A null cell, a row with no form entry, or any other row leaves
    // the cell untouched.
    if (!cell || !row || indexPath.row != 3)
        return;
    cell->fill(*row, QStringLiteral("验证码码"), dataSource);
}

void QZCertificationNormalGetCodeCell::clickGetVCodeButton()
{
    // The delegate is held weakly, and the tap is dropped if the delegate is gone. theIndepath_
    // holds whatever setTheIndepath stored last, so a reused cell must have it set again.
    if (QZCertificationNormalGetCodeCellDelegate *delegate = delegate_.get())
        delegate->certificationNormalGetCodeCell(this, getVCodeButton_, theIndepath_);
}
