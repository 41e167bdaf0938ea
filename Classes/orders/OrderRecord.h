#pragma once

#include <QByteArray>
#include <QGeoCoordinate>
#include <QList>
#include <QString>
#include <QVariantMap>

// An order as the business API sends it: the reply object kept whole (screens hand it on as it
// came) and read by one set of rules. A value is its "%@" text; nil, null, "", "<null>" and
// "(null)" are empty and take the reader's default. Numbers may come as JSON numbers or as texts.
class OrderRecord {
public:
    enum State {
        Waiting = 0,
        Taken = 1,
        PassengerAboard = 2,
        AwaitingPayment = 3,
        Finished = 100,
        RatedByPassenger = 101,
    };
    enum Type { Immediate = 1, Appointment = 2 };

    OrderRecord() = default;
    explicit OrderRecord(const QVariantMap &record) : record_(record) {}

    // A single-order reply: the object itself is the record. Anything but a JSON object gives
    // ok == false and an empty record.
    static OrderRecord fromReply(const QByteArray &reply, bool *ok = nullptr);
    // A list reply: a bare JSON array of records; elements that are not objects are skipped.
    // Anything but an array gives ok == false and no records.
    static QList<OrderRecord> listFromReply(const QByteArray &reply, bool *ok = nullptr);

    const QVariantMap &map() const { return record_; }
    bool isNull() const { return record_.isEmpty(); }

    // The "%@" text of a key, or the fallback when it reads as empty.
    QString text(const QString &key, const QString &fallback = QString()) const;
    bool isEmpty(const QString &key) const;
    int intValue(const QString &key, int fallback = 0) const;
    // Ids and other 64-bit integers, read from the text so that they never pass through a double.
    qint64 integerValue(const QString &key, qint64 fallback = 0) const;

    // The order's id: "id", or "order_id" for the replies of the order actions.
    qint64 id() const;
    // The id as it is sent back in "order_id": its "%@" text.
    QString idText() const;

    int state() const { return intValue(QStringLiteral("state"), Waiting); }
    // The order type with the reading screen's default for a missing one.
    int orderType(int fallback) const { return intValue(QStringLiteral("order_type"), fallback); }
    static bool isCancelledState(int state) { return state >= 96 && state <= 99; }
    bool isCancelled() const { return isCancelledState(state()); }
    // The driver may rate the passenger once the order is finished, until a rating is given.
    bool driverMayRatePassenger() const;

    // Pickup and destination in degrees (the record holds millionths of a degree).
    QGeoCoordinate pickup() const;
    QGeoCoordinate destination() const;
    // Whether the record holds a pickup point at all: a record that never loaded has none, and its
    // pickup() would read as 0°, 0°.
    bool hasPickup() const;
    // A destination latitude or longitude below 1 means the passenger gave no destination point.
    bool hasDestination() const;

    // A value read as a number, as the platform reads a text or number; empty reads as 0.
    double number(const QString &key) const;
    // A yuan amount printed "%.1f" from its number, as the dispatch fee is shown: 12.25 gives "12.2".
    QString oneDecimalText(const QString &key) const;

    // A yuan amount as whole fen (hundredths), rounded half away from zero; empty reads as 0.
    qint64 fen(const QString &key) const;
    // Whole fen as yuan text with the given number of decimals (1 or 2): 500 -> "5.0" / "5.00".
    static QString yuanText(qint64 fen, int decimals = 2);
    // A decimal yuan text ("12", "12.5", "-0.05", "1e2") as whole fen; 0 when it holds no number.
    static qint64 fenFromText(const QString &text);

    // "use_time" as its 11 characters from position 5 ("MM-dd HH:mm"); a shorter text as it is.
    QString useTimeShort() const { return useTimeShort(text(QStringLiteral("use_time"))); }
    // The same for a use time text of the caller's (a screen's stand-in for a missing one).
    static QString useTimeShort(const QString &useTime);

private:
    QVariantMap record_;
};
