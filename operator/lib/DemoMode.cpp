/*
 * Runs a demo scenario against the operator server. start seeds one driver and, once per database,
 * an order history for it, then starts a repeating timer that calls makeNextOrder. makeNextOrder
 * makes nothing until that driver is online with a position, and a report from the driver brings
 * the first order forward. Immediate orders still in state 0 are cancelled by their passenger
 * after immediateLifetimeMs. Each new appointment trims the waiting appointment orders to
 * maxWaitingAppointments. made_ counts the orders attempted, and its remainders pick how the next
 * order varies.
 */
#include "DemoMode.h"

#include "OperatorServer.h"

namespace OuxunOperator {

DemoMode::DemoMode(OperatorServer &server, Settings settings, QObject *parent)
    : QObject(parent), server_(server), settings_(std::move(settings))
{
    // Each tick tries an order; while the driver is offline the attempt returns 0 and the timer
    // keeps running.
    connect(&timer_, &QTimer::timeout, this, [this] { makeNextOrder(); });
}

qint64 DemoMode::start()
{
    DriverSeed seed;
    seed.mobile = settings_.mobile;
    seed.password = settings_.password;
    seed.name = QStringLiteral("王师傅");
    seed.carNum = QStringLiteral("京B23456");
    seed.tcName = QStringLiteral("BJ0001");
    seed.cityId = 131;
    seed.paymentCodes = true;
    // A driver who logged in in an earlier run keeps its login token (seeding leaves it).
    driverId_ = server_.seedDriver(seed);
    server_.log(QStringLiteral("demo driver: mobile %1, password %2 (driver id %3)")
                             .arg(settings_.mobile, settings_.password)
                             .arg(driverId_));
    seedOrders();
    timer_.start(settings_.intervalMs);
    connect(&server_, &OperatorServer::reportReceived, this, [this](qint64 driverId) {
        // The early first order is scheduled at most once: a second report, or one after an order
        // exists, changes nothing.
        if (driverId != driverId_ || made_ > 0 || firstOrderScheduled_)
            return;
        firstOrderScheduled_ = true;
        // With the default interval of 30000 ms this waits 5000 ms; if the timer has made an order
        // by then, made_ is no longer 0 and nothing more happens.
        QTimer::singleShot(qMin(5000, settings_.intervalMs), this, [this] {
            if (made_ == 0)
                makeNextOrder();
        });
    });
    return driverId_;
}

void DemoMode::seedOrders()
{
    // Once per database: a driver who has orders already keeps them.
    for (const QJsonObject &order : server_.orders()) {
        // A single order already held by this driver stops the whole seeding, so a restart does
        // not duplicate the history.
        if (order.value(QStringLiteral("tcer_id")).toVariant().toLongLong() == driverId_)
            return;
    }
    const QDateTime now = QDateTime::fromMSecsSinceEpoch(server_.nowMs());
    const QStringList clips = server_.voiceClips();
    auto make = [&](int type, const QDateTime &useTime, double money, int n) {
        OrderSpec spec;
        spec.type = type;
        spec.dispatch = false;
        spec.cityId = 131;
        spec.useTime = useTime;
        spec.money = money;
        spec.paysOnline = n % 2 == 0;
        // The 8 digits follow 137; n 5 gives 20000005, zero-padded to width 8.
        spec.passengerMobile = QStringLiteral("137%1").arg(20000000 + n, 8, 10, QLatin1Char('0'));
        // Only n 1, 5, 9, ... get a clip; the emptiness test guards the modulo.
        if (n % 4 == 1 && !clips.isEmpty())
            spec.voiceClip = clips.at(n % clips.size());
        QString error;
        const qint64 id = server_.makeOrder(spec, &error);
        if (!id)
            server_.log(QStringLiteral("demo: no order seeded: %1").arg(error));
        return id;
    };
    // A history of a few pages, the oldest first so that newer orders have greater ids.
    constexpr int kHistory = 26;
    for (int n = 0; n < kHistory; ++n) {
        // Hours back are 6 * (26 - n) plus 0 to 4: n 0 gives 156 h, n 24 gives 16 h and n 25 gives
        // 6 h, so later n stays later in time.
        const QDateTime when = now.addSecs(-3600 * (6 * (kHistory - n) + n % 5));
        const qint64 id = make(OrderSpec::Appointment, when, n % 6 == 2 ? 5 : 0, n);
        if (!id)
            continue;
        // The tests run in order. n 3 gives 99 even though n % 3 is 0; n 5 gives 97, n 6 gives 100
        // and n 1 gives 101.
        const int state = n % 7 == 3 ? 99 : n % 7 == 5 ? 97 : n % 3 == 0 ? 100 : 101;
        // The amount is 18 + (n % 9) * 4.5, so n 4 gives 36; the last argument runs from 3 to 5.
        server_.placeOrderWithDriver(id, driverId_, state, 18 + n % 9 * 4.5, 3 + n % 3);
    }
    // An appointment the driver has taken for tomorrow morning.
    if (const qint64 id = make(OrderSpec::Appointment, QDateTime(now.date().addDays(1), QTime(9, 30)), 5, 31))
        server_.placeOrderWithDriver(id, driverId_, 1);
    // Appointment orders waiting in the hall.
    for (int n = 0; n < 3; ++n)
        make(OrderSpec::Appointment, now.addSecs(3600 * (3 + 5 * n)), n == 1 ? 5 : 0, 40 + n);
    server_.log(QStringLiteral("demo: seeded a history, a current order and the hall for driver %1").arg(driverId_));
}

qint64 DemoMode::makeNextOrder()
{
    const auto driver = server_.driver(driverId_);
    // The waiting line is logged once per waiting spell; toldWaiting_ is cleared once the driver
    // is ready.
    if (!driver || !driver->online || !driver->hasPosition) {
        if (!toldWaiting_)
            server_.log(QStringLiteral("demo: waiting for driver %1 to log in and report a position").arg(driverId_));
        toldWaiting_ = true;
        return 0;
    }
    toldWaiting_ = false;
    // made_ grows even when makeOrder fails below, so the variation moves on.
    const int n = made_++;
    const QStringList clips = server_.voiceClips();
    OrderSpec spec;
    // n 2, 5, 8, ... make appointments; the others are immediate.
    spec.type = n % 3 == 2 ? OrderSpec::Appointment : OrderSpec::Immediate;
    spec.nearDriverId = driverId_;
    spec.minDistanceMeters = 300;
    spec.maxDistanceMeters = 1800;
    spec.money = n % 4 == 1 ? 5 : 0;
    spec.paysOnline = n % 2 == 0;
    // A coupon comes only with online payment: n 0, 4, 8, ...
    spec.coupon = spec.paysOnline && n % 4 == 0 ? 5 : 0;
    spec.award = n % 5 == 0 ? 2 : 0;
    // The modulo keeps the suffix within 8 digits.
    spec.passengerMobile = QStringLiteral("139%1").arg(10000000 + n % 90000000, 8, 10, QLatin1Char('0'));
    if (n % 2 == 1) {
        // Odd n take clips 0, 1, 2, ... in turn; n 3 uses clip 1 % size and has its destination
        // spoken.
        spec.voiceClip = clips.at((n / 2) % clips.size());
        spec.destinationSpoken = n % 4 == 3;
    }
    if (n % 3 == 1)
        spec.passengerWords = QStringLiteral("我带了一个大箱子，麻烦师傅帮忙放一下后备箱。");
    if (spec.type == OrderSpec::Appointment)
        spec.useTime = QDateTime::fromMSecsSinceEpoch(server_.nowMs()).addSecs(3600 * (1 + n % 20));
    QString error;
    const qint64 id = server_.makeOrder(spec, &error);
    if (!id) {
        server_.log(QStringLiteral("demo: no order made: %1").arg(error));
        return 0;
    }
    if (spec.type == OrderSpec::Immediate) {
        // The cancel happens only if the order is still in state 0 when the timer fires; a taken
        // order is left alone.
        QTimer::singleShot(settings_.immediateLifetimeMs, this, [this, id] {
            if (server_.order(id).value(QStringLiteral("state")).toInt() == 0)
                server_.cancelOrderByPassenger(id);
        });
    } else {
        QList<qint64> waiting;
        for (const QJsonObject &order : server_.orders()) {
            if (order.value(QStringLiteral("order_type")).toInt() == 2 && order.value(QStringLiteral("state")).toInt() == 0)
                waiting.append(order.value(QStringLiteral("id")).toInteger());
        }
        // With 7 waiting and a limit of 5, i runs over 0 and 1. This cancels the first two in the
        // order that server_.orders() lists them.
        for (qsizetype i = 0; i + settings_.maxWaitingAppointments < waiting.size(); ++i)
            server_.cancelOrderByPassenger(waiting.at(i));
    }
    return id;
}

} // namespace OuxunOperator
