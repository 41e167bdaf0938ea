/*
 * Keeps the operator's taxi orders in the orders table and moves each one through its states,
 * answering the driver app's order requests with JSON replies built by AccountService. An order
 * starts in state 0 when make() inserts it and dispatch() offers it to online drivers; take()
 * moves it to 1, startHaul() to 2, endHaul() to 3, and a payment to 100, then a passenger rating
 * to 101, while 96 to 99 are cancellations. Every change goes through setState(), which stamps
 * updated_ms and emits orderChanged. Drivers hear of changes through Messenger: the holder
 * (tcer_id) via tellHolder(), the other offered drivers via tellOffered(). Passenger payment and
 * rating are simulated by single-shot timers whose delays come from setPassengerDelays().
 */
#include "OrderBook.h"

#include "AccountService.h"
#include "LogText.h"
#include "MediaLibrary.h"
#include "Messenger.h"
#include "OperatorClock.h"
#include "OperatorStore.h"

#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>
#include <QtMath>
#include <algorithm>

namespace OuxunOperator {

namespace {

// Mean radius of the Earth in metres, shared by offsetPoint() and distanceMeters() so that the two
// agree.
constexpr double kEarthRadius = 6371008.8;

// A named spot with its position in degrees, used as the destination of a made-up order.
struct Place {
    const char *name;
    double latitude;
    double longitude;
};

// Destinations of the made-up orders.
const Place kPlaces[] = {
    {"北京西站", 39.894914, 116.322062},   {"首都机场3号航站楼", 40.052030, 116.610570},
    {"国贸", 39.908710, 116.460530},       {"王府井", 39.914900, 116.411100},
    {"中关村", 39.984100, 116.307500},     {"天坛公园东门", 39.882200, 116.420600},
    {"颐和园北宫门", 40.002800, 116.272600}, {"北京南站", 39.865200, 116.378600},
    {"三里屯", 39.933600, 116.454800},     {"奥林匹克公园", 40.002200, 116.394600},
};

// Made-up pickup street addresses; make() fills %1 with a house number from 1 to 299.
const char *const kStreets[] = {"建国路%1号", "长安街%1号", "学院路%1号", "中关村大街%1号", "工体北路%1号",
                                 "光华路%1号", "东四环中路%1号", "西直门外大街%1号"};

// The point reached by going `meters` from (lat, lng) along the great circle that starts at
// `bearingDegrees` (0 is north, 90 east), on a sphere of kEarthRadius. For example, 1000 m at
// bearing 0 gives an angular distance of 1000 / 6371008.8 ≈ 1.5696e-4 rad ≈ 0.008993°, so a
// latitude of 39.9 becomes about 39.908993 and the longitude stays the same.
QPair<double, double> offsetPoint(double lat, double lng, double meters, double bearingDegrees)
{
    const double delta = meters / kEarthRadius;
    const double theta = qDegreesToRadians(bearingDegrees);
    const double phi1 = qDegreesToRadians(lat);
    const double lambda1 = qDegreesToRadians(lng);
    const double phi2 = std::asin(std::sin(phi1) * std::cos(delta) + std::cos(phi1) * std::sin(delta) * std::cos(theta));
    const double lambda2 = lambda1
        + std::atan2(std::sin(theta) * std::sin(delta) * std::cos(phi1), std::cos(delta) - std::sin(phi1) * std::sin(phi2));
    return {qRadiansToDegrees(phi2), qRadiansToDegrees(lambda2)};
}

// Turns a nullable column into a JSON number, or into JSON null when the column is SQL NULL or
// missing, so an unset fee reads as null rather than 0.
QJsonValue numberOrNull(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toDouble());
}

// Does the same as numberOrNull but as an integer, for nullable integer columns such as pay_mode
// and tcer_score.
QJsonValue integerOrNull(const QVariant &value)
{
    return value.isNull() || !value.isValid() ? QJsonValue(QJsonValue::Null) : QJsonValue(value.toLongLong());
}

// The success reply of every state-changing call: ok with just the order id.
QJsonObject orderIdReply(qint64 id) { return AccountService::ok({{QStringLiteral("order_id"), id}}); }

// Error 2, returned by every lookup whose id does not parse or names no order.
QJsonObject notFound() { return AccountService::error(2, QStringLiteral("订单不存在")); }

// Error 5: the order is not in the state the call needs, e.g. startHaul() on an order that is not
// in state 1.
QJsonObject stateChanged() { return AccountService::error(5, QStringLiteral("订单状态已改变，请刷新后重试")); }

// Accepts 1 to 6 digits with an optional 1 or 2 decimals, so "35", "35.5" and "35.50" pass, while
// "35.", ".5", "-3" and "1234567" fail. The caller trims the text first, and *value is written
// only on success.
bool parseMoney(const QString &text, double *value)
{
    static const QRegularExpression pattern(QStringLiteral("^\\d{1,6}(\\.\\d{1,2})?$"));
    if (!pattern.match(text).hasMatch())
        return false;
    *value = text.toDouble();
    return true;
}

} // namespace

// Holds references, not copies, to the store, the clock and the messenger, so all three must
// outlive the book.
OrderBook::OrderBook(OperatorStore &store, OperatorClock &clock, Messenger &messenger, QObject *parent)
    : QObject(parent), store_(store), clock_(clock), messenger_(messenger)
{
}

// A negative delay turns off the simulated passenger payment or rating; zero runs it on the next
// event-loop pass.
void OrderBook::setPassengerDelays(int payDelayMs, int rateDelayMs)
{
    payDelayMs_ = payDelayMs;
    rateDelayMs_ = rateDelayMs;
}

// Haversine distance in metres on a sphere of kEarthRadius. The clamp to 1.0 keeps rounding from
// pushing sqrt(a) above 1, where asin would give NaN. For example, two points 0.01° of latitude
// apart on the same longitude are 1.745329e-4 rad × 6371008.8 ≈ 1111.95 m apart.
double OrderBook::distanceMeters(double lat1, double lng1, double lat2, double lng2)
{
    const double phi1 = qDegreesToRadians(lat1);
    const double phi2 = qDegreesToRadians(lat2);
    const double dPhi = phi2 - phi1;
    const double dLambda = qDegreesToRadians(lng2 - lng1);
    const double a = std::sin(dPhi / 2) * std::sin(dPhi / 2)
        + std::cos(phi1) * std::cos(phi2) * std::sin(dLambda / 2) * std::sin(dLambda / 2);
    return 2 * kEarthRadius * std::asin(std::min(1.0, std::sqrt(a)));
}

// Ids come from request text: surrounding spaces are allowed, so " 42 " gives 42, but "0", "-5",
// "4x" and "" all give nullopt.
std::optional<qint64> OrderBook::parseId(const QString &text)
{
    bool ok = false;
    const qint64 id = text.trimmed().toLongLong(&ok);
    if (!ok || id <= 0)
        return std::nullopt;
    return id;
}

// The whole row of one order, or an empty map when there is no such id; callers test isEmpty() for
// "not found".
QVariantMap OrderBook::row(qint64 orderId) const
{
    return store_.row(QStringLiteral("SELECT * FROM orders WHERE id = ?"), {orderId});
}

// Coordinates go out as integers in millionths of a degree, as stored. Fee columns that stay NULL
// until payment go out as null through numberOrNull, while plain integer() turns a NULL ycer_score
// or tcer_id into 0.
QJsonObject OrderBook::toJson(const QVariantMap &row)
{
    auto integer = [&](const char *key) { return row.value(QLatin1String(key)).toLongLong(); };
    auto text = [&](const char *key) { return row.value(QLatin1String(key)).toString(); };
    return {
        {QStringLiteral("id"), integer("id")},
        {QStringLiteral("order_type"), integer("order_type")},
        {QStringLiteral("state"), integer("state")},
        {QStringLiteral("city_id"), integer("city_id")},
        {QStringLiteral("start_lat"), integer("start_lat")},
        {QStringLiteral("start_lng"), integer("start_lng")},
        {QStringLiteral("end_lat"), integer("end_lat")},
        {QStringLiteral("end_lng"), integer("end_lng")},
        {QStringLiteral("start_addr"), text("start_addr")},
        {QStringLiteral("end_addr"), text("end_addr")},
        {QStringLiteral("use_time"), text("use_time")},
        {QStringLiteral("create_time"), text("create_time")},
        {QStringLiteral("money"), row.value(QStringLiteral("money")).toDouble()},
        {QStringLiteral("passenger_words"), text("passenger_words")},
        {QStringLiteral("prefix_bd"), text("prefix_bd")},
        {QStringLiteral("sound_url"), text("sound_url")},
        {QStringLiteral("sound_type"), integer("sound_type")},
        {QStringLiteral("pay"), numberOrNull(row.value(QStringLiteral("pay")))},
        {QStringLiteral("extra_price"), numberOrNull(row.value(QStringLiteral("extra_price")))},
        {QStringLiteral("x_total_fee"), numberOrNull(row.value(QStringLiteral("x_total_fee")))},
        {QStringLiteral("pay_mode"), integerOrNull(row.value(QStringLiteral("pay_mode")))},
        {QStringLiteral("x_coupon_fee"), numberOrNull(row.value(QStringLiteral("x_coupon_fee")))},
        {QStringLiteral("x_online_fee"), numberOrNull(row.value(QStringLiteral("x_online_fee")))},
        {QStringLiteral("award_fee"), numberOrNull(row.value(QStringLiteral("award_fee")))},
        {QStringLiteral("ycer_mobile"), text("ycer_mobile")},
        {QStringLiteral("ycer_score"), integer("ycer_score")},
        {QStringLiteral("tcer_score"), integerOrNull(row.value(QStringLiteral("tcer_score")))},
        {QStringLiteral("tcer_id"), integer("tcer_id")},
    };
}

// An empty object when the order does not exist.
QJsonObject OrderBook::record(qint64 orderId) const
{
    const QVariantMap order = row(orderId);
    return order.isEmpty() ? QJsonObject() : toJson(order);
}

// Every order, in ascending id order.
QList<QJsonObject> OrderBook::all() const
{
    QList<QJsonObject> result;
    for (const QVariantMap &order : store_.rows(QStringLiteral("SELECT * FROM orders ORDER BY id")))
        result.append(toJson(order));
    return result;
}

// Returns the new order's id, or 0 with a reason in *error (when error is given). The spec is
// checked before anything is written: the type, that a named voice clip exists, and that latitude
// and longitude are both given or both absent.
qint64 OrderBook::make(const OrderSpec &spec, QString *error)
{
    if (spec.type != OrderSpec::Immediate && spec.type != OrderSpec::Appointment) {
        if (error)
            *error = QStringLiteral("unknown order type %1").arg(spec.type);
        return 0;
    }
    if (!spec.voiceClip.isEmpty() && MediaLibrary::voiceClipPath(spec.voiceClip).isEmpty()) {
        if (error)
            *error = QStringLiteral("unknown voice clip \"%1\"").arg(spec.voiceClip);
        return 0;
    }
    if (spec.latitude.has_value() != spec.longitude.has_value()) {
        if (error)
            *error = QStringLiteral("a pickup point needs both latitude and longitude");
        return 0;
    }
    auto *random = QRandomGenerator::global();
    const bool atPoint = spec.latitude.has_value();
    // Without an explicit point, the pickup is the spec's default, unless a nearby driver with a
    // known position moves it below.
    double lat = spec.latitude.value_or(OrderSpec::kDefaultLatitude);
    double lng = spec.longitude.value_or(OrderSpec::kDefaultLongitude);
    qint64 city = spec.cityId;
    if (spec.nearDriverId) {
        const QVariantMap driver = store_.row(
            QStringLiteral("SELECT lat, lng, has_position, city_id FROM drivers WHERE id = ?"), {spec.nearDriverId});
        if (driver.isEmpty()) {
            if (error)
                *error = QStringLiteral("no driver %1").arg(spec.nearDriverId);
            return 0;
        }
        // An explicit cityId wins; otherwise the driver's city is used, and 131 is the last
        // fallback.
        if (!city)
            city = driver.value(QStringLiteral("city_id")).toLongLong();
        if (!atPoint && driver.value(QStringLiteral("has_position")).toInt() == 1) {
            // The distance is drawn uniformly between the two limits in whichever order they are
            // given, with negatives clamped to 0. For example, min 3000 and max 1000 give a range
            // of 1000 to 3000, and min -100 and max 200 give 0 to 200. The bearing is uniform over
            // [0, 360).
            const double low = qMax(0.0, qMin(spec.minDistanceMeters, spec.maxDistanceMeters));
            const double high = qMax(spec.minDistanceMeters, spec.maxDistanceMeters);
            const double distance = low + (high - low) * random->generateDouble();
            const auto point = offsetPoint(driver.value(QStringLiteral("lat")).toDouble(),
                                           driver.value(QStringLiteral("lng")).toDouble(), distance,
                                           random->bounded(360.0));
            lat = point.first;
            lng = point.second;
        }
    }
    if (!city)
        city = 131;

    QString startAddr = spec.startAddr;
    if (startAddr.isEmpty())
        startAddr = QString::fromUtf8(kStreets[random->bounded(int(std::size(kStreets)))]).arg(random->bounded(1, 300));

    QString endAddr = spec.endAddr;
    double endLat = 0;
    double endLng = 0;
    // Without a destination, end_lat and end_lng stay 0 and endAddr stays whatever the spec gave,
    // possibly empty.
    if (spec.hasDestination) {
        const Place *place = &kPlaces[random->bounded(int(std::size(kPlaces)))];
        const QString clipPlace = MediaLibrary::voiceClipDestination(spec.voiceClip);
        // When the voice clip speaks a destination whose name matches a listed place, that place
        // replaces the random pick, so the map agrees with the recording.
        for (const Place &candidate : kPlaces) {
            if (!clipPlace.isEmpty() && clipPlace == QString::fromUtf8(candidate.name))
                place = &candidate;
        }
        endLat = place->latitude;
        endLng = place->longitude;
        // Far from the listed places (another city) the destination is a few kilometres away instead.
        if (distanceMeters(lat, lng, endLat, endLng) > 80000) {
            const auto point = offsetPoint(lat, lng, 3000 + random->bounded(5000.0), random->bounded(360.0));
            endLat = point.first;
            endLng = point.second;
        }
        // A spoken destination leaves end_addr empty, and sound_type is stored as 0 instead of 1.
        if (endAddr.isEmpty() && !spec.destinationSpoken)
            endAddr = QString::fromUtf8(place->name);
    }

    const QDateTime now = clock_.now();
    QDateTime useTime = now;
    // An appointment without a valid use time is set for two hours from now. Its time is cut to
    // whole minutes in local time, so 14:37:52 becomes 14:37.
    if (spec.type == OrderSpec::Appointment) {
        useTime = spec.useTime.isValid() ? spec.useTime : now.addSecs(2 * 3600);
        const QTime t = useTime.toLocalTime().time();
        useTime = QDateTime(useTime.toLocalTime().date(), QTime(t.hour(), t.minute()));
    }
    // Ids follow the largest id so far and never go below 1001: on an empty table MAX(id) is NULL,
    // which reads as 0, and the order gets 1001.
    const qint64 id = qMax<qint64>(store_.scalar(QStringLiteral("SELECT MAX(id) FROM orders")).toLongLong(), 1000) + 1;
    // The order is stored in state 0 with its coordinates as integer millionths of a degree, and
    // nearDriverId becomes target_driver (0 when there is none), which dispatch() offers to
    // whatever the distance.
    const bool ok = store_.exec(
        QStringLiteral("INSERT INTO orders(id, order_type, state, city_id, start_lat, start_lng, end_lat, end_lng,"
                       " start_addr, end_addr, use_time, create_time, money, passenger_words, prefix_bd, sound_url,"
                       " sound_type, pays_online, coupon, award, ycer_mobile, target_driver, updated_ms)"
                       " VALUES(?, ?, 0, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
        {id, spec.type, city, qRound64(lat * 1e6), qRound64(lng * 1e6), qRound64(endLat * 1e6), qRound64(endLng * 1e6),
         startAddr, endAddr, OperatorClock::text(useTime), OperatorClock::text(now), spec.money, spec.passengerWords,
         spec.prefix, MediaLibrary::voiceClipPath(spec.voiceClip), spec.destinationSpoken ? 0 : 1,
         spec.paysOnline ? 1 : 0, spec.coupon, spec.award, spec.passengerMobile, spec.nearDriverId, clock_.nowMs()});
    if (!ok) {
        if (error)
            *error = store_.lastError();
        return 0;
    }
    emit logLine(QStringLiteral("order %1 made: %2, %3 -> %4, use time %5")
                     .arg(id)
                     .arg(spec.type == OrderSpec::Immediate ? QStringLiteral("immediate") : QStringLiteral("appointment"))
                     .arg(startAddr, endAddr.isEmpty() ? QStringLiteral("(spoken)") : endAddr, OperatorClock::text(useTime)));
    // orderChanged is emitted before any dispatch, so listeners see the new order in state 0
    // first.
    emit orderChanged(id, 0);
    if (spec.dispatch)
        dispatch(id);
    return id;
}

// Offers a state-0 order to online drivers in id order and returns how many were reached. It
// returns 0 for a missing order or one that has left state 0. Each offer is sent through the
// messenger and recorded in offers with the message id as text and assign 1 for the target driver,
// so tellOffered() can later tell those drivers the order is gone.
int OrderBook::dispatch(qint64 orderId)
{
    const QVariantMap order = row(orderId);
    if (order.isEmpty() || order.value(QStringLiteral("state")).toInt() != 0)
        return 0;
    const int type = order.value(QStringLiteral("order_type")).toInt();
    const qint64 target = order.value(QStringLiteral("target_driver")).toLongLong();
    // Stored millionths of a degree are turned back into degrees for distanceMeters().
    const double lat = order.value(QStringLiteral("start_lat")).toDouble() / 1e6;
    const double lng = order.value(QStringLiteral("start_lng")).toDouble() / 1e6;
    int reached = 0;
    for (const QVariantMap &driver : store_.rows(QStringLiteral(
             "SELECT id, lat, lng, has_position, duty, city_id FROM drivers WHERE online = 1 ORDER BY id"))) {
        const qint64 driverId = driver.value(QStringLiteral("id")).toLongLong();
        bool offer = false;
        // An immediate order needs a driver on duty (duty 1 or 2) who is either within
        // dispatchRadiusMeters_ or the target; even the target is skipped when off duty. Any other
        // type goes to every online driver in the order's city, plus the target, with no duty or
        // distance check.
        if (type == OrderSpec::Immediate) {
            const int duty = driver.value(QStringLiteral("duty")).toInt();
            const bool onDuty = duty == 1 || duty == 2;
            const bool near = driver.value(QStringLiteral("has_position")).toInt() == 1
                && distanceMeters(lat, lng, driver.value(QStringLiteral("lat")).toDouble(),
                                  driver.value(QStringLiteral("lng")).toDouble())
                    <= dispatchRadiusMeters_;
            offer = onDuty && (near || driverId == target);
        } else {
            offer = driver.value(QStringLiteral("city_id")).toLongLong() == order.value(QStringLiteral("city_id")).toLongLong()
                || driverId == target;
        }
        if (!offer)
            continue;
        const int assign = driverId == target ? 1 : 0;
        const quint64 messageId = messenger_.both(driverId, Messenger::newOrder(orderId, type, assign));
        store_.exec(QStringLiteral("INSERT OR REPLACE INTO offers(order_id, driver_id, message_id, assign) VALUES(?, ?, ?, ?)"),
                    {orderId, driverId, QString::number(messageId), assign});
        ++reached;
    }
    emit logLine(QStringLiteral("order %1 offered to %2 driver(s)").arg(orderId).arg(reached));
    return reached;
}

// Sets the state and updated_ms, plus any extra "column = ?" assignments, in one UPDATE. The
// values are bound in placeholder order: state, time, the extras, then the id. For example, an
// extraSql of "cancel_reason = ?" gives "UPDATE orders SET state = ?, updated_ms = ?,
// cancel_reason = ? WHERE id = ?". logLine and orderChanged are emitted whatever exec() returns.
void OrderBook::setState(qint64 orderId, int state, const QString &extraSql, const QVariantList &extraValues)
{
    QVariantList values{state, clock_.nowMs()};
    values.append(extraValues);
    values.append(orderId);
    store_.exec(QStringLiteral("UPDATE orders SET state = ?, updated_ms = ?%1 WHERE id = ?")
                    .arg(extraSql.isEmpty() ? QString() : QStringLiteral(", ") + extraSql),
                values);
    emit logLine(QStringLiteral("order %1 is now in state %2").arg(orderId).arg(state));
    emit orderChanged(orderId, state);
}

// Tells the driver recorded in tcer_id of the given row; a row with no holder (0) tells no one.
// Callers that set tcer_id in the same step must pass a freshly read row.
void OrderBook::tellHolder(const QVariantMap &order, int state)
{
    const qint64 driver = order.value(QStringLiteral("tcer_id")).toLongLong();
    if (driver)
        messenger_.both(driver, Messenger::orderState(order.value(QStringLiteral("id")).toLongLong(), state));
}

// Sends orderGone by datagram to every driver holding an offer for the order except exceptDriver;
// passing 0 reaches all offered drivers.
void OrderBook::tellOffered(qint64 orderId, qint64 exceptDriver, int goneState)
{
    for (const QVariantMap &offer :
         store_.rows(QStringLiteral("SELECT driver_id FROM offers WHERE order_id = ? AND driver_id != ?"), {orderId, exceptDriver}))
        messenger_.datagram(offer.value(QStringLiteral("driver_id")).toLongLong(), Messenger::orderGone(orderId, goneState));
}

// The state is compared as text against the trimmed request, so "1" matches state 1 but "01" does
// not. On a mismatch the reply is error 4 for a cancelled order (96 to 99) and error 3 for any
// other state.
QJsonObject OrderBook::getByIdAndState(const QString &orderId, const QString &state) const
{
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    if (order.value(QStringLiteral("state")).toString() != state.trimmed()) {
        const int current = order.value(QStringLiteral("state")).toInt();
        return current >= 96 && current <= 99 ? AccountService::error(4, QStringLiteral("订单已取消"))
                                              : AccountService::error(3, QStringLiteral("订单已被其他司机抢走"));
    }
    return AccountService::ok(toJson(order));
}

// Returns the order in any state, or error 2.
QJsonObject OrderBook::getById(const QString &orderId) const
{
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    return AccountService::ok(toJson(order));
}

// The driver is checked first (error 1), then the parameters, then the order. The position texts
// only have to parse as numbers and are stored as given.
QJsonObject OrderBook::take(const QString &orderId, const QString &driverId, const QString &bd, const QString &takeLat,
                            const QString &takeLng, const QString &assign)
{
    const auto driver = parseId(driverId);
    if (!driver || !store_.scalar(QStringLiteral("SELECT id FROM drivers WHERE id = ?"), {*driver}).isValid())
        return AccountService::error(1, QStringLiteral("司机不存在"));
    // "bd" tells a grab from the pop-up (1) from one on the order screen (0); the position is the
    // driver's, in millionths of a degree.
    bool latOk = false;
    bool lngOk = false;
    takeLat.trimmed().toDouble(&latOk);
    takeLng.trimmed().toDouble(&lngOk);
    if ((bd != QLatin1String("0") && bd != QLatin1String("1")) || !latOk || !lngOk)
        return AccountService::error(1, QStringLiteral("参数错误"));
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    const int state = order.value(QStringLiteral("state")).toInt();
    const qint64 holder = order.value(QStringLiteral("tcer_id")).toLongLong();
    // A cancelled order gives error 4. An order already taken by this same driver and still in
    // states 1 to 3 succeeds again, so a retried grab is harmless; any other non-zero state gives
    // error 3.
    if (state >= 96 && state <= 99)
        return AccountService::error(4, QStringLiteral("订单已取消"));
    if (state != 0) {
        if (holder == *driver && state <= 3)
            return orderIdReply(*id);  // already this driver's: a repeated grab
        return AccountService::error(3, QStringLiteral("订单已被其他司机抢走"));
    }
    emit logLine(QStringLiteral("order %1 taken by driver %2 (bd %3, assign %4)").arg(*id).arg(*driver).arg(bd, cutForLog(assign)));
    // The row is read again after the update because tcer_id was only just set, and tellHolder()
    // takes the holder from the row. The other offered drivers are then told the order is gone
    // with state 3.
    setState(*id, 1, QStringLiteral("tcer_id = ?, take_lat = ?, take_lng = ?, bd = ?, assign = ?"),
             {*driver, takeLat, takeLng, bd, assign});
    tellHolder(row(*id), 1);
    tellOffered(*id, *driver, 3);
    return orderIdReply(*id);
}

// Moves an order from state 1 to 2. The row read before the update already holds tcer_id, so it is
// passed to tellHolder().
QJsonObject OrderBook::startHaul(const QString &orderId)
{
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    if (order.value(QStringLiteral("state")).toInt() != 1)
        return stateChanged();
    setState(*id, 2);
    tellHolder(order, 2);
    return orderIdReply(*id);
}

// Moves an order from state 2 to 3 and records the fare. The meter amount is required, while an
// empty extra counts as 0. For example, pay "35.5" with extra "10" stores pay 35.5, extra_price 10
// and x_total_fee 45.5. Error 6 rejects a malformed amount, and an order paying online then gets a
// simulated passenger payment.
QJsonObject OrderBook::endHaul(const QString &orderId, const QString &pay, const QString &extra)
{
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    if (order.value(QStringLiteral("state")).toInt() != 2)
        return stateChanged();
    double fare = 0;
    double other = 0;
    if (!parseMoney(pay.trimmed(), &fare))
        return AccountService::error(6, QStringLiteral("计价器金额不正确"));
    if (!extra.trimmed().isEmpty() && !parseMoney(extra.trimmed(), &other))
        return AccountService::error(6, QStringLiteral("其他金额不正确"));
    setState(*id, 3, QStringLiteral("pay = ?, extra_price = ?, x_total_fee = ?"), {fare, other, fare + other});
    tellHolder(order, 3);
    if (order.value(QStringLiteral("pays_online")).toInt() == 1)
        schedulePayment(*id);
    return orderIdReply(*id);
}

// Finishes with cash (pay_mode 0): no coupon and no online part, with award_fee copied from the
// order's award. Through the withoutFare path an order in state 2 reaches 100 with pay and
// x_total_fee still NULL, which toJson() sends as null.
QJsonObject OrderBook::payCash(const QString &orderId, bool withoutFare)
{
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    const int state = order.value(QStringLiteral("state")).toInt();
    // "Order/pay" confirms cash for a fare entered; "Order/pay1" also before any fare entry.
    if (!(state == 3 || (withoutFare && state == 2)))
        return stateChanged();
    setState(*id, 100, QStringLiteral("pay_mode = 0, x_coupon_fee = 0, x_online_fee = 0, award_fee = ?"),
             {order.value(QStringLiteral("award")).toDouble()});
    emit orderPaid(*id);
    tellHolder(order, 100);
    scheduleRating(*id);
    return orderIdReply(*id);
}

// Only a paid (100) or rated (101) order whose passenger has not been scored (ycer_score below 1)
// can be rated, so a second rating gives error 7; error 8 rejects a score outside 1 to 5. The
// state is left unchanged, so orderChanged repeats the current one.
QJsonObject OrderBook::rateByDriver(const QString &orderId, const QString &score, const QString &note)
{
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    const int state = order.value(QStringLiteral("state")).toInt();
    if ((state != 100 && state != 101) || order.value(QStringLiteral("ycer_score")).toInt() >= 1)
        return AccountService::error(7, QStringLiteral("该订单不能评价"));
    bool ok = false;
    const int stars = score.trimmed().toInt(&ok);
    if (!ok || stars < 1 || stars > 5)
        return AccountService::error(8, QStringLiteral("评分不正确"));
    store_.exec(QStringLiteral("UPDATE orders SET ycer_score = ?, ycer_bz = ?, updated_ms = ? WHERE id = ?"),
                {stars, note, clock_.nowMs(), *id});
    emit logLine(QStringLiteral("order %1: the driver rated the passenger %2").arg(*id).arg(stars));
    emit orderChanged(*id, state);
    return orderIdReply(*id);
}

// A driver can cancel only while the order is in states 1 to 3, and must give a non-empty reason
// (error 9); the order then goes to state 97.
QJsonObject OrderBook::cancelByDriver(const QString &orderId, const QString &reason)
{
    const auto id = parseId(orderId);
    const QVariantMap order = id ? row(*id) : QVariantMap();
    if (order.isEmpty())
        return notFound();
    const int state = order.value(QStringLiteral("state")).toInt();
    if (state < 1 || state > 3)
        return stateChanged();
    if (reason.trimmed().isEmpty())
        return AccountService::error(9, QStringLiteral("请选择取消原因"));
    setState(*id, 97, QStringLiteral("cancel_reason = ?"), {reason});
    tellHolder(order, 97);
    return orderIdReply(*id);
}

// The driver's orders under way (states 1 to 3), ordered by use_time and then by id; an unparsable
// driver id gives an empty list.
QJsonArray OrderBook::current(const QString &driverId) const
{
    QJsonArray list;
    const auto driver = parseId(driverId);
    if (!driver)
        return list;
    for (const QVariantMap &order : store_.rows(
             QStringLiteral("SELECT * FROM orders WHERE tcer_id = ? AND state IN (1, 2, 3) ORDER BY use_time, id"), {*driver}))
        list.append(toJson(order));
    return list;
}

QJsonArray OrderBook::hall(const QString &lng, const QString &lat, const QString &cityId) const
{
    // The hall's position comes in hundred-thousandths of a degree.
    const double longitude = lng.toDouble() / 1e5;
    const double latitude = lat.toDouble() / 1e5;
    // Open orders of order_type 2 in the given city, nearest first. An unparsable position reads
    // as 0, 0. As an example of the unit, "11632206" gives 116.32206°.
    QList<QPair<double, QVariantMap>> found;
    for (const QVariantMap &order : store_.rows(
             QStringLiteral("SELECT * FROM orders WHERE order_type = 2 AND state = 0 AND city_id = ? ORDER BY id"),
             {cityId.toLongLong()})) {
        const double d = distanceMeters(latitude, longitude, order.value(QStringLiteral("start_lat")).toDouble() / 1e6,
                                        order.value(QStringLiteral("start_lng")).toDouble() / 1e6);
        found.append({d, order});
    }
    // A stable sort keeps orders at equal distances in the id order the query returned.
    std::stable_sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QJsonArray list;
    for (const auto &entry : found)
        list.append(toJson(entry.second));
    return list;
}

// One page, newest first, of the driver's ended orders with ids below minId. To fetch the next
// page, pass the smallest id of the previous one. A minId of "0" gives nothing, a negative or
// non-numeric one gives an empty list, and values above the qint64 range are clamped so the bound
// stays valid.
QJsonArray OrderBook::history(const QString &driverId, const QString &minId) const
{
    QJsonArray list;
    const auto driver = parseId(driverId);
    bool ok = false;
    const quint64 below = minId.trimmed().toULongLong(&ok);
    if (!driver || !ok)
        return list;
    const qint64 limit = below > quint64(std::numeric_limits<qint64>::max()) ? std::numeric_limits<qint64>::max() : qint64(below);
    // Only orders that have ended, cancelled (96 to 99) or finished (100, 101): those under way are current.
    for (const QVariantMap &order : store_.rows(
             QStringLiteral("SELECT * FROM orders WHERE tcer_id = ? AND state BETWEEN 96 AND 101 AND id < ? "
                            "ORDER BY id DESC LIMIT ?"),
             {*driver, limit, kHistoryPage}))
        list.append(toJson(order));
    return list;
}

// The timer is tied to this object, so it does not fire after the book is gone. The state is
// checked again when it fires, because in the meantime the order may have been paid in cash or
// cancelled.
void OrderBook::schedulePayment(qint64 orderId)
{
    if (payDelayMs_ < 0)
        return;
    QTimer::singleShot(payDelayMs_, this, [this, orderId] {
        if (row(orderId).value(QStringLiteral("state")).toInt() == 3)
            passengerPays(orderId);
    });
}

// The simulated passenger gives 3, 4 or 5 stars, and only if the order is still paid but not yet
// rated.
void OrderBook::scheduleRating(qint64 orderId)
{
    if (rateDelayMs_ < 0)
        return;
    QTimer::singleShot(rateDelayMs_, this, [this, orderId] {
        if (row(orderId).value(QStringLiteral("state")).toInt() == 100)
            passengerRates(orderId, 3 + QRandomGenerator::global()->bounded(3));
    });
}

// Puts an existing order straight into a state under way, cancelled or finished with the given
// driver as holder, without checking its current state or messaging any driver. A finished order
// gets the fare as its total with pay_mode 1, and tcer_score is set to passengerScore only for
// 101. State 3 gets only the fare, while states 1, 2 and 96 to 99 get the holder and a tcer_score
// of 0. It returns false for any other state, a missing order or an unknown driver.
bool OrderBook::placeWithDriver(qint64 orderId, qint64 driverId, int state, double fare, int passengerScore)
{
    const bool underWay = state >= 1 && state <= 3;
    const bool cancelled = state >= 96 && state <= 99;
    const bool finished = state == 100 || state == 101;
    if (!(underWay || cancelled || finished) || row(orderId).isEmpty()
        || !store_.scalar(QStringLiteral("SELECT id FROM drivers WHERE id = ?"), {driverId}).isValid())
        return false;
    if (finished) {
        setState(orderId, state,
                 QStringLiteral("tcer_id = ?, pay = ?, extra_price = 0, x_total_fee = ?, pay_mode = 1, tcer_score = ?"),
                 {driverId, fare, fare, state == 101 ? passengerScore : 0});
        emit orderPaid(orderId);
    } else if (state == 3) {
        setState(orderId, state, QStringLiteral("tcer_id = ?, pay = ?, extra_price = 0, x_total_fee = ?"),
                 {driverId, fare, fare});
    } else {
        setState(orderId, state, QStringLiteral("tcer_id = ?, tcer_score = 0"), {driverId});
    }
    return true;
}

// Before any driver takes the order (state 0), it becomes 98 and every offered driver is told it
// is gone. Once it is under way (1 to 3) it becomes 99 and only the holder is told. Any other
// state is refused.
bool OrderBook::cancelByPassenger(qint64 orderId)
{
    const QVariantMap order = row(orderId);
    if (order.isEmpty())
        return false;
    const int state = order.value(QStringLiteral("state")).toInt();
    if (state == 0) {
        setState(orderId, 98, QStringLiteral("cancel_reason = ?"), {QStringLiteral("乘客撤回订单")});
        tellOffered(orderId, 0, 98);
        return true;
    }
    if (state >= 1 && state <= 3) {
        setState(orderId, 99, QStringLiteral("cancel_reason = ?"), {QStringLiteral("乘客取消订单")});
        tellHolder(order, 99);
        return true;
    }
    return false;
}

bool OrderBook::passengerPays(qint64 orderId)
{
    const QVariantMap order = row(orderId);
    if (order.isEmpty() || order.value(QStringLiteral("state")).toInt() != 3)
        return false;
    const double total = order.value(QStringLiteral("x_total_fee")).toDouble();
    const double coupon = qMin(total, order.value(QStringLiteral("coupon")).toDouble());
    setState(orderId, 100, QStringLiteral("pay_mode = 1, x_coupon_fee = ?, x_online_fee = ?, award_fee = ?"),
             {coupon, total - coupon, order.value(QStringLiteral("award")).toDouble()});
    emit logLine(QStringLiteral("order %1 paid online by the passenger: %2 yuan").arg(orderId).arg(total));
    emit orderPaid(orderId);
    tellHolder(order, 100);
    scheduleRating(orderId);
    return true;
}

// Moves a paid order (100) to rated (101) with the passenger's score of the driver. Any other
// state, or a score outside 1 to 5, is refused without a change.
bool OrderBook::passengerRates(qint64 orderId, int score)
{
    const QVariantMap order = row(orderId);
    if (order.isEmpty() || order.value(QStringLiteral("state")).toInt() != 100 || score < 1 || score > 5)
        return false;
    setState(orderId, 101, QStringLiteral("tcer_score = ?"), {score});
    tellHolder(order, 101);
    return true;
}

} // namespace OuxunOperator
