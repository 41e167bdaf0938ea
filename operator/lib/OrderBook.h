#pragma once

#include "OperatorServer.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QObject>

namespace OuxunOperator {

class Messenger;
class OperatorClock;
class OperatorStore;

// The orders and their life:
//
//   0 waiting --take--> 1 taken --startHaul2--> 2 aboard --endHaul--> 3 waiting for payment
//   3 --pay (cash) or the passenger's online payment--> 100 finished --passenger's rating--> 101
//   2 --pay1 (cash without fare entry)--> 100
//   0 --passenger withdraws--> 98;  1..3 --passenger cancels--> 99;  1..3 --driver cancels--> 97
//
// A new order is offered by datagram and push to the online drivers around it (immediate orders to
// on-duty drivers within the dispatch radius, appointment orders to every online driver of the city).
// Every change tells the driver who holds the order (message type 2); the drivers who were offered an
// order learn when it is taken or withdrawn (type 5).
class OrderBook : public QObject {
    Q_OBJECT
public:
    OrderBook(OperatorStore &store, OperatorClock &clock, Messenger &messenger, QObject *parent = nullptr);

    void setPassengerDelays(int payDelayMs, int rateDelayMs);
    void setDispatchRadius(double meters) { dispatchRadiusMeters_ = meters; }

    qint64 make(const OrderSpec &spec, QString *error);
    int dispatch(qint64 orderId);
    QJsonObject record(qint64 orderId) const;  // empty when unknown
    QList<QJsonObject> all() const;

    // Business API replies, complete.
    QJsonObject getByIdAndState(const QString &orderId, const QString &state) const;
    QJsonObject getById(const QString &orderId) const;
    QJsonObject take(const QString &orderId, const QString &driverId, const QString &bd, const QString &takeLat,
                     const QString &takeLng, const QString &assign);
    QJsonObject startHaul(const QString &orderId);
    QJsonObject endHaul(const QString &orderId, const QString &pay, const QString &extra);
    QJsonObject payCash(const QString &orderId, bool withoutFare);
    QJsonObject rateByDriver(const QString &orderId, const QString &score, const QString &note);
    QJsonObject cancelByDriver(const QString &orderId, const QString &reason);
    QJsonArray current(const QString &driverId) const;
    QJsonArray hall(const QString &lng, const QString &lat, const QString &cityId) const;
    QJsonArray history(const QString &driverId, const QString &minId) const;

    // Puts an order in a driver's hands in a state it reached before (a trip the app was in when it
    // stopped, a seeded history): 1 to 3 under way, 96 to 99 cancelled, 100 and 101 finished with
    // the fare, and 101 with the passenger's rating. Nobody is told, but a finished order was paid:
    // the driver's wallet holds its income as for any paid order. False for an unknown order or
    // driver, or another state.
    bool placeWithDriver(qint64 orderId, qint64 driverId, int state, double fare = 0, int passengerScore = 0);

    // The passenger's side.
    bool cancelByPassenger(qint64 orderId);
    bool passengerPays(qint64 orderId);
    bool passengerRates(qint64 orderId, int score);

    static double distanceMeters(double lat1, double lng1, double lat2, double lng2);
    static constexpr int kHistoryPage = 10;

signals:
    void orderChanged(qint64 orderId, int state);
    // The passenger paid, online or in cash (the order is now in state 100).
    void orderPaid(qint64 orderId);
    void logLine(const QString &line);

private:
    QVariantMap row(qint64 orderId) const;
    void setState(qint64 orderId, int state, const QString &extraSql = QString(), const QVariantList &extraValues = {});
    void tellHolder(const QVariantMap &order, int state);
    void tellOffered(qint64 orderId, qint64 exceptDriver, int goneState);
    void schedulePayment(qint64 orderId);
    void scheduleRating(qint64 orderId);
    static std::optional<qint64> parseId(const QString &text);
    static QJsonObject toJson(const QVariantMap &row);

    OperatorStore &store_;
    OperatorClock &clock_;
    Messenger &messenger_;
    int payDelayMs_ = 3000;
    int rateDelayMs_ = -1;
    double dispatchRadiusMeters_ = 5000;
};

} // namespace OuxunOperator
