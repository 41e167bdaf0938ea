#pragma once

#include <QString>
#include <QVariant>
#include <optional>

// Wallet amounts are whole fen inside the app: read from the server's yuan texts or numbers, compared
// as integers, and shown with two decimals.
namespace QZWalletMoney {

// A reply value in yuan (text or number) as whole fen; empty or unreadable reads as 0.
qint64 fenOf(const QVariant &value);
// "%.2f" of an amount in fen: 1230 -> "12.30".
QString yuanText(qint64 fen);
// A typed amount: a positive decimal with at most two decimals ("12", "12.5", "0.01") as fen;
// nothing for anything else ("", "0", "1.234", "-1", "1e2", " 5").
std::optional<qint64> typedFen(const QString &text);

} // namespace QZWalletMoney
