#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

#include <optional>

namespace OuxunOperator {

class AccountService;
class OperatorClock;
class OperatorStore;

// The drivers' wallets: a ledger of whole fen that the driver's orders paid online credit, the
// withdrawals that debit it while under review, the bound bank card and the withdrawal password
// (kept only as a salted hash, with the phone that protects it). Every "Pay/" operation names the
// driver by "driving_licence"; a number that is unknown, or that several drivers share, is refused.
//
// A ledger row is a credit (state 1) or a withdrawal (negative, state 0 under review, 1 paid out,
// 2 rejected: its money is back in the balance).
class WalletService : public QObject {
    Q_OBJECT
public:
    WalletService(OperatorStore &store, OperatorClock &clock, AccountService &accounts, QObject *parent = nullptr);

    static constexpr int kLogPage = 10;
    // A withdrawal refused while the withdrawal password is locked after AccountService::kPasswordTries
    // wrong tries in a row (for AccountService::kPasswordLockMs).
    static constexpr int kDrawPasswordLocked = 15;

    // Replies of the operations, complete.
    QJsonObject balance(const QString &drivingLicence) const;
    QJsonArray accountLog(const QString &drivingLicence, const QString &minId) const;
    QJsonObject drawToBankCard(const QString &drivingLicence, const QString &money, const QString &password);
    QJsonObject drawToAlipay(const QString &drivingLicence, const QString &money, const QString &alipayAccount,
                             const QString &drawMode, const QString &password);
    // peer: the address that asks (AccountService::sendSmsCode).
    QJsonObject sendBankCardCode(const QString &drivingLicence, const QString &peer);
    QJsonObject setBankCard(const QString &drivingLicence, const QString &code, const QString &bankCard);
    QJsonObject setDrawPassword(const QString &drivingLicence, const QString &mobile, const QString &code,
                                const QString &password);
    QJsonObject changeDrawPassword(const QString &drivingLicence, const QString &mobile, const QString &code,
                                   const QString &password);

    // A paid order credits its driver once: an online payment its total and award, a cash payment
    // only the award (the driver holds the fare already); later calls change nothing.
    void creditOrder(qint64 orderId);
    // The bank card of a passed certification becomes the driver's bound card, unless one is bound.
    void keepCertifiedCard(qint64 driverId, const QString &bankCard);
    // Adds a row for a driver (the control interface; negative amounts are withdrawals under review).
    qint64 addEntry(qint64 driverId, qint64 fen, int state, const QString &description);
    // The review of a withdrawal: approve (1) or reject (2). False when it is no withdrawal under review.
    bool review(qint64 entryId, bool approve);
    // Balance and rows of a driver, as the control interface shows them.
    QJsonObject describe(qint64 driverId) const;

    // The help page about withdrawals to a bank card, served at /help/union_draw_help.html.
    static QByteArray bankCardHelpPage();
    // "12.30" for 1230 fen, "-0.05" for -5.
    static QString yuanText(qint64 fen);
    // A positive or zero amount in yuan with at most two decimals, as whole fen; nothing otherwise.
    static std::optional<qint64> parseFen(const QString &yuan);

signals:
    void logLine(const QString &line);

private:
    struct Driver {
        qint64 id = 0;
        QString mobile;
    };
    std::optional<Driver> driverOf(const QString &drivingLicence, QJsonObject *refusal) const;
    qint64 available(qint64 driverId) const;
    qint64 underReview(qint64 driverId) const;
    QVariantMap walletRow(qint64 driverId) const;
    // A ledger row as the account log lists it.
    static QJsonObject logRow(const QVariantMap &row);
    QJsonObject checkPassword(qint64 driverId, const QString &password);
    QJsonObject withdraw(const Driver &driver, const QString &money, const QString &password, const QString &description);
    QJsonObject storeDrawPassword(const QString &drivingLicence, const QString &mobile, const QString &code,
                                  const QString &password, bool replace);

    OperatorStore &store_;
    OperatorClock &clock_;
    AccountService &accounts_;
};

} // namespace OuxunOperator
