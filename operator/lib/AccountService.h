#pragma once

#include "BoundedLog.h"
#include "OperatorServer.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

namespace OuxunOperator {

class MediaLibrary;
class Messenger;
class OperatorClock;
class OperatorStore;

// Drivers' accounts: registration, password and SMS-code login, token login, SMS codes, the profile
// that every login answers, taxi companies by city and the offline mark. Passwords, login tokens and
// SMS codes are kept only as hashes.
//
// A driver holds one login token at a time, bound to the device that logged in. A login from another
// device replaces the token and tells the old device (message type 6).
class AccountService : public QObject {
    Q_OBJECT
public:
    AccountService(OperatorStore &store, OperatorClock &clock, Messenger &messenger, MediaLibrary &media,
                   QObject *parent = nullptr);

    qint64 seed(const DriverSeed &seed);
    std::optional<DriverState> state(qint64 id) const;
    std::optional<qint64> idOfMobile(const QString &mobile) const;
    QList<DriverState> all() const;
    // The profile of the login replies, without "error", "errormsg" and "login_token".
    QJsonObject profile(qint64 id) const;

    // Replies of the operations, complete ("error", "errormsg" and the rest).
    QJsonObject login(const QString &mobile, const QString &password, const QString &deviceId);
    QJsonObject tokenLogin(const QString &mobile, const QString &token, const QString &deviceId,
                           const QString &pushToken);
    QJsonObject sendSmsCode(const QString &mobile);
    QJsonObject validateSmsLogin(const QString &mobile, const QString &deviceId, const QString &code);
    QJsonObject registerDriver(const QHash<QString, QString> &fields);
    QJsonObject markOffline(const QString &driverId, const QString &pushToken);
    QJsonArray companies(const QString &cityId) const;
    void addCompany(const QJsonObject &company);
    // Stores a payment QR image ("type" "1" Alipay, "2" WeChat) and answers its "url".
    QJsonObject uploadPaymentCode(const QString &driverId, const QString &type, const UploadedFile *file);

    QList<SmsRecord> smsMessages() const { return sms_.entries(); }
    // SMS kept in the log; older ones are dropped first.
    void setLogCapacity(qsizetype entries) { sms_.setCapacity(entries); }

    static bool isPhoneNumber(const QString &mobile);
    static QJsonObject error(int code, const QString &message);
    static QJsonObject ok(QJsonObject reply = {});

signals:
    void smsSent(const QString &mobile, const QString &code);
    void logLine(const QString &line);

private:
    QJsonObject issueLogin(qint64 id, const QString &deviceId);
    bool checkSmsCode(const QString &mobile, const QString &code, bool consume);
    void setPassword(qint64 id, const QString &password);
    bool passwordMatches(const QVariantMap &row, const QString &password) const;
    void givePaymentCodes(qint64 id);

    OperatorStore &store_;
    OperatorClock &clock_;
    Messenger &messenger_;
    MediaLibrary &media_;
    BoundedLog<SmsRecord> sms_{Options().logEntries};
};

} // namespace OuxunOperator
