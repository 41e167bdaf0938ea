/*
 * Draws one row of the account log. `render` turns a row map into plain strings and flags without
 * touching any widget. `showMyWalletCell` copies that rendering into a reused cell and stores the
 * title and measured text widths. `layoutSubviews` then places the labels from those stored
 * values, so it has to run after `showMyWalletCell`, which calls it directly.
 */
#include "QZMyWalletCell.h"

#include "Label.h"
#include "LookValues.h"
#include "Public.h"
#include "QZWalletMoney.h"
#include "SystemFont.h"
#include "ValueText.h"

#include <QLabel>
#include <cmath>

namespace {
constexpr double kTitleFont = 15;
constexpr double kStatusFont = 13;
constexpr int kMargin = 15;

// A value that `checkEmptyWithString` counts as empty becomes ""; any other value becomes the text
// from `describe`.
QString textOf(const QVariantMap &row, const char *key)
{
    const QVariant value = row.value(QLatin1String(key));
    return Public::checkEmptyWithString(value) ? QString() : ValueText::describe(value);
}
} // namespace

QZMyWalletCell::QZMyWalletCell(const QString &reuseIdentifier) : TableViewCell(reuseIdentifier)
{
    setObjectName(identifier());
    setBackgroundColor(Qt::white);
    auto label = [this](const char *name, double size, const QColor &color) {
        auto *l = new Label(contentView());
        l->setObjectName(QLatin1String(name));
        l->setFont(Look::font(size));
        QPalette palette = l->palette();
        palette.setColor(QPalette::WindowText, color);
        l->setPalette(palette);
        return l;
    };
    theTitleLabel_ = label("theTitleLabel", kTitleFont, Look::textGrey());
    moneyLabel_ = label("moneyLabel", 18, Look::textGrey());
    moneyLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    timeLabel_ = label("timeLabel", 13, Look::grey(153));
    statusLabel_ = label("statusLabel", kStatusFont, Look::rgb(244, 120, 45));
    statusLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
}

QZMyWalletCell::Rendering QZMyWalletCell::render(const QVariantMap &row)
{
    Rendering r;
    r.title = textOf(row, "account_des");
    const QString stateText = textOf(row, "state");
    // A missing state counts as 0 (under review); "2" gives 2.
    const int state = stateText.isEmpty() ? 0 : ValueText::intValue(stateText);
    const qint64 fen = QZWalletMoney::fenOf(row.value(QStringLiteral("money")));
    // A negative amount shows in green as `yuanText` writes it. A non-negative amount shows in
    // blue, and only state 1 adds a leading "+". For example, 1250 fen in state 1 shows as "+"
    // followed by `yuanText(1250)`.
    if (fen < 0) {
        r.moneyColor = QStringLiteral("#52b666");
        r.money = QZWalletMoney::yuanText(fen);
    } else {
        r.moneyColor = QStringLiteral("#2da8df");
        r.money = (state == 1 ? QStringLiteral("+") : QString()) + QZWalletMoney::yuanText(fen);
    }
    r.time = textOf(row, "create_time");
    // States 0 and 3 show the under-review text. State 1 keeps that text but hides the label.
    // State 2 shows the rejected text. Any other state, such as "5", shows the raw state text as
    // is.
    switch (state) {
    case 0:
    case 3:
        r.status = QStringLiteral("审核中");
        r.statusShown = true;
        break;
    case 1:
        r.status = QStringLiteral("审核中");
        r.statusShown = false;
        break;
    case 2:
        r.status = QStringLiteral("审核不通过");
        r.statusShown = true;
        break;
    default:
        r.status = stateText;
        r.statusShown = true;
        break;
    }
    return r;
}

void QZMyWalletCell::showMyWalletCell(QZMyWalletCell *cell, const IndexPath &, const QVariantMap &dataSource)
{
    // A null cell is left as it is.
    if (!cell)
        return;
    const Rendering r = render(dataSource);
    cell->title_ = r.title;
    // The measured width is kept so that `layoutSubviews` can size the title from it later.
    cell->titleWidth_ = Public::calculateStringSizeWithtextstring(r.title, kTitleFont).width();
    cell->moneyLabel_->setText(r.money);
    QPalette palette = cell->moneyLabel_->palette();
    palette.setColor(QPalette::WindowText, Public::colorWithHexString(r.moneyColor));
    cell->moneyLabel_->setPalette(palette);
    // A row without a time shows the current time instead.
    cell->timeLabel_->setText(r.time.isEmpty() ? Public::getCurrentTime() : r.time);
    cell->statusLabel_->setText(r.status);
    cell->statusLabel_->setVisible(r.statusShown);
    cell->statusWidth_ = Public::calculateStringSizeWithtextstring(r.status, kStatusFont).width();
    // Layout runs at once because the stored title and widths have just changed.
    cell->layoutSubviews();
}

void QZMyWalletCell::layoutSubviews()
{
    TableViewCell::layoutSubviews();
    const int w = contentView()->width();
    const int h = contentView()->height();
    const int moneyWidth = 120;
    // The title takes the larger of two measures and is capped to stop 8 short of the money
    // column. With w = 375, the cap is 375 − 30 − 120 − 8 = 217, so a title 300 wide gets 217 and
    // is elided.
    const int wanted = std::max(int(std::ceil(titleWidth_)), theTitleLabel_->fontMetrics().horizontalAdvance(oneLineText(title_)));
    const int titleWidth = std::min(wanted, w - 2 * kMargin - moneyWidth - 8);
    theTitleLabel_->setGeometry(kMargin, 14, std::max(0, titleWidth), 24);
    // A title longer than its room ends in "…" rather than being cut through a character; its line
    // breaks show as blanks on the one line the row has.
    theTitleLabel_->setText(elidedOneLineText(theTitleLabel_->font(), title_, theTitleLabel_->width()));
    moneyLabel_->setGeometry(w - kMargin - moneyWidth, 14, moneyWidth, 24);
    // A long amount shrinks to fit its width rather than being cut.
    moneyLabel_->setFont(Look::fittingFont({moneyLabel_->text()}, moneyWidth, 18, 10));
    timeLabel_->setGeometry(kMargin, h - 38, w / 2, 22);
    // The status label is exactly as wide as its measured text (truncated to int) and sits flush
    // against the right margin.
    const int statusWidth = int(statusWidth_);
    statusLabel_->setGeometry(w - kMargin - statusWidth, h - 38, statusWidth, 22);
}
