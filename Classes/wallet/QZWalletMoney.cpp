/*
 * Converts wallet amounts between the server's yuan values, typed text and whole fen, leaving the
 * parsing and the two-decimal formatting to OrderRecord.
 */
#include "QZWalletMoney.h"

#include "OrderRecord.h"
#include "Public.h"
#include "ValueText.h"

#include <QRegularExpression>

namespace QZWalletMoney {

qint64 fenOf(const QVariant &value)
{
    // Empty values return 0 before any parsing, so a missing balance compares as no money.
    if (Public::checkEmptyWithString(value))
        return 0;
    return OrderRecord::fenFromText(ValueText::describe(value));
}

QString yuanText(qint64 fen) { return OrderRecord::yuanText(fen, 2); }

std::optional<qint64> typedFen(const QString &text)
{
    // Nine whole digits at most: far above any balance, far below overflow.
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,9}(\\.\\d{1,2})?$"));
    if (!pattern.match(text).hasMatch())
        return std::nullopt;
    const qint64 fen = OrderRecord::fenFromText(text);
    // The pattern accepts "0" and "0.00"; this step rejects them, because a zero withdrawal is not
    // an amount.
    if (fen <= 0)
        return std::nullopt;
    return fen;
}

} // namespace QZWalletMoney
