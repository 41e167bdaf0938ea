#include "QZSettingOptionCell.h"

#include "HandingButton.h"
#include "Images.h"

#include <cmath>

QZSettingOptionCell::QZSettingOptionCell(const QString &reuseIdentifier, const QStringList &captions)
    : TableViewCell(reuseIdentifier)
{
    for (const QString &caption : captions) {
        auto *button = new HandingButton(contentView());
        button->configureBasicattributes();
        button->setTitle(caption);
        button->setImage(imageNamed(QStringLiteral("setting_option_normal")), Button::Normal);
        button->setImage(imageNamed(QStringLiteral("setting_option_selected")), Button::Selected);
        connect(button, &QAbstractButton::clicked, this, [this, button] { clickHandingButton(button); });
        buttons_.append(button);
    }
}

void QZSettingOptionCell::showSelectedType(const QString &selectedType)
{
    HandingButton *chosen = nullptr;
    for (int i = 0; i < buttons_.size(); ++i) {
        if (selectedType == QString::number(i))
            chosen = buttons_.at(i);
    }
    if (chosen && chosen != currentButton_) {
        if (currentButton_)
            currentButton_->setSelected(false);
        currentButton_ = chosen;
    }
    if (currentButton_)
        currentButton_->setSelected(true);
}

void QZSettingOptionCell::clickHandingButton(HandingButton *button)
{
    if (currentButton_)
        currentButton_->setSelected(false);
    if (button)
        button->setSelected(true);
    currentButton_ = button;
    type_ = std::max(0, int(buttons_.indexOf(button)));
    notifyDelegate();
}

void QZSettingOptionCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    if (buttons_.isEmpty())
        return;
    // Equal columns between 15-point margins, the buttons 44 points high in the middle of the row.
    const double left = 15;
    const double column = (contentView()->width() - 2 * left) / buttons_.size();
    const int top = (contentView()->height() - 44) / 2;
    for (int i = 0; i < buttons_.size(); ++i) {
        const int x = int(std::lround(left + i * column));
        const int right = int(std::lround(left + (i + 1) * column));
        buttons_.at(i)->setGeometry(x, top, right - x, 44);
    }
}
