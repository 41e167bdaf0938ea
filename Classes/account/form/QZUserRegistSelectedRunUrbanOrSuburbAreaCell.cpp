/*
 * Shows a form row with two buttons that work as a pair, urban and suburban, and reports which one
 * the driver tapped. The constructor builds both buttons through one lambda so they look alike.
 * Each click goes through clickUrbanOrSuburbAreaButton, which repaints the pair with showArea and
 * then tells the weak delegate. layoutSubviews splits the shared form box between the two buttons.
 */
#include "QZUserRegistSelectedRunUrbanOrSuburbAreaCell.h"

#include "Button.h"
#include "LookValues.h"
#include "QZAccountFormLook.h"

QZUserRegistSelectedRunUrbanOrSuburbAreaCell *
QZUserRegistSelectedRunUrbanOrSuburbAreaCell::cellForTableView(TableView *tableView)
{
    // The reuse key is the class identifier. Selection style None keeps a tap on the row from
    // highlighting it, so only the buttons react.
    auto *cell = tableView->dequeueReusableCell<QZUserRegistSelectedRunUrbanOrSuburbAreaCell>(identifier());
    cell->setSelectionStyle(SelectionStyle::None);
    return cell;
}

QZUserRegistSelectedRunUrbanOrSuburbAreaCell::QZUserRegistSelectedRunUrbanOrSuburbAreaCell(
    const QString &reuseIdentifier)
    : TableViewCell(reuseIdentifier)
{
    setObjectName(identifier());
    setBackgroundColor(Look::screenBackground());
    auto make = [this](const char *name, const QString &title) {
        // The buttons are children of contentView, which owns them.
        auto *button = new Button(contentView());
        button->setObjectName(QLatin1String(name));
        button->setTitle(title);
        button->setFont(Look::font(15));
        button->setTitleColor(Look::textGrey());
        // Only the title colour follows the Selected state; showArea paints the fill by hand.
        button->setTitleColor(Look::buttonTitleColor(), Button::Selected);
        button->setBackgroundColor(Qt::white);
        button->setBorder(1, AccountForm::boxBorder());
        button->setCornerRadius(3);
        // The lambda captures the button itself, so the handler knows the sender without
        // QObject::sender().
        connect(button, &Button::clicked, this, [this, button] { clickUrbanOrSuburbAreaButton(button); });
        return button;
    };
    urbanAreaButton_ = make("urbanAreaButton", QStringLiteral("城区"));
    suburbAreaButton_ = make("suburbAreaButton", QStringLiteral("郊区"));
    // A new cell starts on urban and tells no delegate.
    showArea(false);
}

void QZUserRegistSelectedRunUrbanOrSuburbAreaCell::showArea(bool suburb)
{
    urbanAreaButton_->setSelected(!suburb);
    suburbAreaButton_->setSelected(suburb);
    for (Button *b : {urbanAreaButton_, suburbAreaButton_})
        b->setBackgroundColor(b->isSelected() ? Look::accentOrange() : QColor(Qt::white));
}

void QZUserRegistSelectedRunUrbanOrSuburbAreaCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const QRect box = AccountForm::boxRect(contentView()->width(), contentView()->height());
    // With a box 300 wide, half is 145 and the suburb button starts at left+300-145 = left+155,
    // which leaves a 10 px gap. An odd width such as 301 leaves an 11 px gap.
    const int half = (box.width() - 10) / 2;
    urbanAreaButton_->setGeometry(box.left(), box.top(), half, box.height());
    suburbAreaButton_->setGeometry(box.right() + 1 - half, box.top(), half, box.height());
}

void QZUserRegistSelectedRunUrbanOrSuburbAreaCell::clickUrbanOrSuburbAreaButton(QObject *sender)
{
    bool suburb = false;
    if (sender == urbanAreaButton_) {
        showArea(false);
    } else if (sender == suburbAreaButton_) {
        showArea(true);
        suburb = true;
    }
    // The delegate is held weakly; if it is gone, the buttons still switch but nothing is
    // reported.
    if (auto *delegate = delegate_.get())
        delegate->userRegistSelectedRunUrbanOrSuburbAreaCell(this, suburb);
}
