/*
 * Builds and lays out the order card shared by the list cells. The constructor creates the card
 * and its labels on contentView in a light or a dark scheme. layoutSubviews places them at fixed
 * offsets inside the card. showOrderType and showAddressesVoiceAndFee fill them from an order, and
 * the latter lays out again because it shows or hides the voice button, the destination marker and
 * the fee line. heightFor uses the same "money" test that shows the fee line.
 */
#include "OrderRowCell.h"

#include "BoxView.h"
#include "Images.h"
#include "KJVioceView.h"
#include "Label.h"
#include "LookValues.h"
#include "OrderRecord.h"

#include <QLabel>

namespace {
constexpr int kCardInset = 10;   // the card from the row's edges
constexpr int kPadding = 12;     // the content from the card's edges
const QColor kFeeRed(230, 60, 50);
} // namespace

double OrderRowCell::heightFor(const OrderRecord &order)
{
    // Any non-zero "money" gives the 161-point row, otherwise 141. This must match the hasFee test
    // in showAddressesVoiceAndFee: the fee line sits at y 122 and does not fit in 141 points.
    return order.number(QStringLiteral("money")) != 0 ? kHeightWithFee : kHeight;
}

QList<QPixmap> OrderRowCell::voiceAnimationFrames()
{
    return KJVioceView::standardAnimationItems();
}

OrderRowCell::OrderRowCell(const QString &reuseIdentifier, bool dark) : TableViewCell(reuseIdentifier), dark_(dark)
{
    setBackgroundColor(Qt::transparent);
    setSelectionStyle(SelectionStyle::None);
    // The card is created before the labels, and layoutSubviews also lowers it, so it stays behind
    // every label, including those a subclass adds later.
    card_ = new BoxView(contentView());
    card_->setObjectName(QStringLiteral("orderCard"));
    card_->setCornerRadius(6);
    // Dark cards get a translucent fill and no border. Light cards are white with a half-point
    // grey border.
    card_->setFillColor(dark ? QColor(20, 28, 40, 150) : Qt::white);
    if (!dark)
        card_->setBorder(0.5, Look::grey(222));
    const QColor text = dark ? Qt::white : Look::textGrey();
    // The image views are labels from addLabel that show a pixmap scaled to their geometry.
    orderTypeImageView_ = addLabel(QStringLiteral("orderTypeImageView"), 12, text);
    orderTypeImageView_->setScaledContents(true);
    orderTypeLabel_ = addLabel(QStringLiteral("orderTypeLabel"), 16, text, true);
    useTaxiTimeLabel_ = addLabel(QStringLiteral("useTaxiTimeLabel"), 14, dark ? QColor(225, 230, 238) : Look::grey(102));
    rule_ = new QWidget(contentView());
    rule_->setAutoFillBackground(true);
    QPalette rulePalette = rule_->palette();
    rulePalette.setColor(QPalette::Window, dark ? QColor(255, 255, 255, 60) : Look::grey(230));
    rule_->setPalette(rulePalette);
    startPlaceImageView_ = addLabel(QStringLiteral("startPlaceImageView"), 12, text);
    startPlaceImageView_->setPixmap(imageNamed(QStringLiteral("order_start_place")));
    startPlaceImageView_->setScaledContents(true);
    startPlaceLabel_ = addLabel(QStringLiteral("startPlaceLabel"), 15, text);
    endPlaceImageView_ = addLabel(QStringLiteral("endPlaceImageView"), 12, text);
    endPlaceImageView_->setPixmap(imageNamed(QStringLiteral("order_end_place")));
    endPlaceImageView_->setScaledContents(true);
    endPlaceLabel_ = addLabel(QStringLiteral("endPlaceLabel"), 15, text);
    voicePlayView_ = new KJVioceView(contentView());
    voicePlayView_->setObjectName(QStringLiteral("voicePlayView"));
    tipFeeLabel_ = addLabel(QStringLiteral("tipFeeLabel"), 12, text);
    tipFeeLabel_->setTextFormat(Qt::RichText);
    // The fee line stays hidden until showAddressesVoiceAndFee finds a non-zero amount.
    tipFeeLabel_->hide();
}

// Each label is a child of contentView, takes the bold or regular Look font at the given size, and
// gets its text colour through the palette's WindowText role.
QLabel *OrderRowCell::addLabel(const QString &objectName, double fontSize, const QColor &colour, bool bold)
{
    // Addresses longer than the card end in "…" rather than mid-character.
    auto *label = new Label(contentView());
    label->setObjectName(objectName);
    label->setFont(bold ? Look::boldFont(fontSize) : Look::font(fontSize));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colour);
    label->setPalette(palette);
    return label;
}

int OrderRowCell::contentRight() const { return width() - kCardInset - kPadding; }

void OrderRowCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const int w = width();
    const int left = kCardInset + kPadding;
    // Content spans the card minus padding. For a 375-wide row, left = 10 + 12 = 22 and right =
    // 375 - 22 = 353, so the time label is 353 - 22 - 112 - 90 = 129 wide.
    const int right = contentRight();
    card_->setGeometry(kCardInset, 0, w - 2 * kCardInset, height());
    // Lowering keeps the card under labels created after it, whatever their creation order.
    card_->lower();
    orderTypeImageView_->setGeometry(left, 12, 20, 20);
    orderTypeLabel_->setGeometry(left + 26, 8, 90, 28);
    useTaxiTimeLabel_->setGeometry(left + 112, 8, right - left - 112 - 90, 28);
    rule_->setGeometry(left, 42, right - left, 1);
    startPlaceImageView_->setGeometry(left + 2, 57, 14, 14);
    startPlaceLabel_->setGeometry(left + 24, 50, right - left - 24, 28);
    // isVisibleTo reads the explicit show/hide state, so this works before the cell is on screen.
    // When the voice button is in place, the destination label loses 96 points so it clears the
    // 90-wide button at right - 90.
    const bool voice = voicePlayView_->isVisibleTo(this) || !endPlaceImageView_->isVisibleTo(this);
    endPlaceImageView_->setGeometry(left + 2, 93, 14, 14);
    endPlaceLabel_->setGeometry(left + 24, 86, right - left - 24 - (voice ? 96 : 0), 28);
    voicePlayView_->setGeometry(right - 90, 83, 90, 34);
    // The fee line leaves 90 points free on the right, like the header row.
    tipFeeLabel_->setGeometry(left, 122, right - left - 90, 28);
}

QString OrderRowCell::tipFeeText(const QString &amount, const QColor &feeColour)
{
    // The same template wraps the prefix and the suffix in feeColour at 12px. The HTML-escaped
    // amount goes between them at 15px in kFeeRed. For example, amount "5.0" renders as "调度费",
    // then a larger red "5.0", then "元".
    const QString words = QStringLiteral("<span style=\"color:%1; font-size:12px\">%2</span>");
    return words.arg(feeColour.name(), QStringLiteral("调度费")) +
           QStringLiteral("<span style=\"color:%1; font-size:15px\">%2</span>").arg(kFeeRed.name(), amount.toHtmlEscaped()) +
           words.arg(feeColour.name(), QStringLiteral("元"));
}

void OrderRowCell::showOrderType(bool immediate)
{
    // The label and its pixmap switch together, so a reused cell never shows one type's text with
    // the other's image.
    orderTypeLabel_->setText(immediate ? QStringLiteral("即时订单") : QStringLiteral("预约订单"));
    orderTypeImageView_->setPixmap(
        imageNamed(immediate ? QStringLiteral("order_go_rightaway") : QStringLiteral("order_go_appointment")));
}

void OrderRowCell::showAddressesVoiceAndFee(const OrderRecord &order, const QList<QPixmap> &voiceFrames,
                                           const QColor &feeColour, const QColor &voiceBackground)
{
    // A clip replaces the destination marker.
    const bool hasVoice = !order.isEmpty(QStringLiteral("sound_url"));
    // A non-empty "sound_url" shows the voice button and hides the destination marker; the two are
    // never both visible.
    endPlaceImageView_->setVisible(!hasVoice);
    voicePlayView_->setVisible(hasVoice);
    if (hasVoice) {
        // The default invalid colour leaves the button's fill as it is.
        if (voiceBackground.isValid())
            voicePlayView_->contentView()->setFillColor(voiceBackground);
        voicePlayView_->settingWithAnimationItemArray(voiceFrames);
        voicePlayView_->setSoundURLString(order.text(QStringLiteral("sound_url")));
    }
    startPlaceLabel_->setText(order.text(QStringLiteral("start_addr")));
    endPlaceLabel_->setText(order.text(QStringLiteral("end_addr")));
    const bool hasFee = order.number(QStringLiteral("money")) != 0;
    tipFeeLabel_->setVisible(hasFee);
    // The amount is formatted by oneDecimalText. When there is no fee the text is cleared, so a
    // reused cell keeps no old amount.
    tipFeeLabel_->setText(hasFee ? tipFeeText(order.oneDecimalText(QStringLiteral("money")), feeColour) : QString());
    // Visibility has just changed, and that changes the destination label's width, so the layout
    // is redone now.
    layoutSubviews();
}
