#include "QZSettingOptionCell.h"

#include "HandingButton.h"
#include "Images.h"
#include "LookValues.h"

#include <QFontMetricsF>

#include <cmath>

namespace {
constexpr int kCaptionFont = 15;
constexpr int kSmallestCaptionFont = 11;
constexpr double kCaptionGap = 4; // between a caption and the next option
} // namespace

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
    // A narrow screen leaves a column too little room for the image and the caption after it: the
    // captions then get a smaller font, all alike, rather than running into the next option.
    QStringList captions;
    for (HandingButton *button : std::as_const(buttons_))
        captions << button->titleForState(Button::Normal);
    const QFont captionFont = Look::fittingFont(captions, column - HandingButton::kTitleLeft - kCaptionGap, kCaptionFont,
                                                kSmallestCaptionFont);
    for (HandingButton *button : std::as_const(buttons_))
        button->setFont(captionFont);
}
