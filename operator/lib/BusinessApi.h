#pragma once

#include "WireForm.h"

#include <QJsonDocument>
#include <QObject>

namespace OuxunOperator {

class AccountService;
class MediaLibrary;
class OperatorClock;
class OperatorStore;
class OrderBook;
class WalletService;
struct Operation;

// The operations of Operations.cpp ("Order/takeOrder4", ..., the location server's offline mark): from
// the decoded parameters to the reply document, and the catalogue (launch advertisement, app version)
// that some of them answer. Signatures are checked before this (HttpFront).
class BusinessApi : public QObject {
    Q_OBJECT
public:
    BusinessApi(OperatorStore &store, OperatorClock &clock, AccountService &accounts, OrderBook &orders,
                WalletService &wallet, MediaLibrary &media, QObject *parent = nullptr);

    // operation: nullptr for an operation the table does not hold ("接口不存在").
    // host: the API server as the client reached it ("127.0.0.1:8080"), for addresses in replies;
    // peer: the client's address, for the limits some operations keep per client.
    QJsonDocument handle(const Operation *operation, const DecodedForm &form, const QString &host,
                         const QString &peer = QString());
    // The HTML of a page operation; empty when there is no such page.
    QByteArray handlePage(const Operation *operation, const DecodedForm &form, const QString &host,
                          const QString &peer = QString());

    // The catalogue made on first start: companies, the launch advertisement, the app version.
    void seedCatalogue();
    void setAppVersion(int maxVersion, const QString &note, const QString &url);
    qint64 setAdvertisement(qint64 cityId, const QJsonObject &fields);
    QJsonObject advertisement(qint64 id, const QString &host) const;  // as "Ad/getAdForCity" lists it
    QByteArray downloadPageHtml() const;
    // Replies of "Ad/getAdForCity" and "More/update".
    QJsonArray advertisements(const QString &cityId, const QString &posType, const QString &objType,
                              const QString &host) const;
    QJsonObject appVersion(const QString &host) const;
    // "Tc/toStatPage": the driver's figures; empty for an unknown driver.
    QByteArray statisticsPage(const QString &driverId) const;
    // "More/feedForCity": keeps the driver's suggestion.
    QJsonObject feedback(const QString &mobile, const QString &deviceType, const QString &content, const QString &cityId);
    QList<QVariantMap> feedbackReceived() const;
    // "Share/shareForCity": the title and address of the city's promotion page for this driver.
    QJsonObject shareData(const QString &driverId, const QString &cityId, const QString &popCode, const QString &host) const;
    // The promotion page itself ("/taxi/share/<city>.html?pop_code=..."); empty for a city of none.
    QByteArray sharePageHtml(qint64 cityId, const QString &popCode, const QString &host) const;

    static constexpr int kDefaultAppVersion = 150;

private:
    OperatorStore &store_;
    OperatorClock &clock_;
    AccountService &accounts_;
    OrderBook &orders_;
    WalletService &wallet_;
    MediaLibrary &media_;
};

} // namespace OuxunOperator
