/*
 * Runs the operator's UDP location service. Report-sized datagrams from drivers update the
 * driver's row in the store (position, duty, city, address, online) and are kept in bounded logs,
 * and acknowledgement-sized ones are matched against messages sent here. Anything else is refused,
 * and refusals are summed into one log line per second. send() gives each outgoing message an id
 * that only grows and is stored, writes it to the address the driver last reported from, and arms
 * a resend timer that repeats it until a matching acknowledgement arrives or the send count passes
 * maxResends_. datagramIndex_ maps message ids to sequence numbers in the datagram log, and each
 * entry the log drops is forgotten so its timer stops.
 */
#include "LocationServer.h"

#include "LocationWire.h"
#include "OperatorClock.h"
#include "OperatorStore.h"

#include <QJsonDocument>
#include <QNetworkDatagram>

#include <limits>

namespace OuxunOperator {

// The refusal counter gets a name for each Refusal kind and a callback that logs the second's
// total and per-kind counts, naming lastRefusedFrom_ as the last sender.
LocationServer::LocationServer(OperatorStore &store, OperatorClock &clock, QObject *parent)
    : QObject(parent),
      store_(store),
      clock_(clock),
      refusals_(clock, RefusalKinds,
                [](int kind) {
                    // Indexed by the Refusal value, so this order must follow the enum: OtherSize,
                    // NoReportHeader, NoAckHeader, UnknownMessage, PositionOffTheEarth,
                    // UnknownDutyState, UnknownCity.
                    static const char *const kinds[RefusalKinds] = {
                        "of neither a report's nor an acknowledgement's size", "of a report's size without its header",
                        "of an acknowledgement's size without its header", "acknowledging no message sent to that driver",
                        "reporting a position off the earth", "reporting a duty state other than 1 to 4",
                        "reporting a city the operator does not know"};
                    return QString::fromLatin1(kinds[kind]);
                },
                [this](int total, const QString &counts) {
                    emit logLine(QStringLiteral("location server refused %1 datagram(s) in the last second, the last from %2: %3")
                                     .arg(total)
                                     .arg(lastRefusedFrom_.toString(), counts));
                })
{
}

void LocationServer::setLogCapacity(qsizetype entries)
{
    // Shrinking the datagram log returns the records it drops; each is forgotten so no resend
    // timer or index entry outlives its record.
    for (const DatagramRecord &dropped : datagrams_.setCapacity(entries))
        forget(dropped.messageId);
    // The other logs hold no index or timer, so their dropped entries need nothing more.
    acks_.setCapacity(entries);
    driverReports_.setCapacity(entries);
    strangerReports_.setCapacity(entries);
}

// Merges the two report logs, each already in arrival order, by their arrival counter. For
// example, drivers 0 and 2 with stranger 1 give 0, 1, 2. Ties cannot occur because each report
// takes its own number.
QList<ReportRecord> LocationServer::reports() const
{
    const QList<KeptReport> &drivers = driverReports_.entries();
    const QList<KeptReport> &strangers = strangerReports_.entries();
    QList<ReportRecord> all;
    all.reserve(drivers.size() + strangers.size());
    qsizetype d = 0;
    qsizetype s = 0;
    while (d < drivers.size() || s < strangers.size()) {
        if (s == strangers.size() || (d < drivers.size() && drivers.at(d).arrival < strangers.at(s).arrival))
            all.append(drivers.at(d++).record);
        else
            all.append(strangers.at(s++).record);
    }
    return all;
}

void LocationServer::refuse(Refusal kind, const QHostAddress &from)
{
    // Counted first: an earlier second's line names its own last sender.
    refusals_.count(kind);
    lastRefusedFrom_ = from;
}

void LocationServer::forget(quint64 messageId)
{
    // Out of the log, out of mind: no more resends of it, and its acknowledgement finds nothing.
    datagramIndex_.remove(messageId);
    if (QTimer *timer = resendTimers_.take(messageId))
        timer->deleteLater();
}

LocationServer::~LocationServer() { stop(); }

bool LocationServer::start(const QHostAddress &address, quint16 port, QString *error)
{
    // A restart drops the old socket and every pending resend timer first.
    stop();
    auto *socket = new QUdpSocket(this);
    if (!socket->bind(address, port)) {
        if (error)
            *error = QStringLiteral("cannot bind the location server to %1:%2: %3")
                         .arg(address.toString())
                         .arg(port)
                         .arg(socket->errorString());
        delete socket;
        return false;
    }
    socket_ = socket;
    connect(socket, &QUdpSocket::readyRead, this, &LocationServer::readPending);
    // Message ids only grow, also across restarts with the same database: the app remembers the last
    // new-order id it took and drops an equal one.
    lastMessageId_ = qMax<quint64>(store_.setting(QStringLiteral("last_message_id")).toULongLong(),
                                   quint64(QDateTime::currentMSecsSinceEpoch()) * 1000);
    // Addresses from an earlier run are stale until the drivers report again.
    store_.exec(QStringLiteral("UPDATE drivers SET online = 0"));
    return true;
}

void LocationServer::stop()
{
    // Logs the counts of the current unfinished second before the server goes quiet.
    refusals_.flush();
    // The datagram log and its index stay, so the records remain visible after a stop, but none is
    // sent again.
    for (QTimer *timer : std::as_const(resendTimers_))
        delete timer;
    resendTimers_.clear();
    delete socket_;
}

// 0 while not listening.
quint16 LocationServer::port() const { return socket_ ? socket_->localPort() : 0; }

void LocationServer::setResend(int intervalMs, int maxResends)
{
    // An interval below 1 ms becomes 1. A maxResends of 0 makes send() arm no timer, so each
    // message goes out once. Timers already running keep their interval, but resend() reads
    // maxResends_ each time it fires.
    resendIntervalMs_ = qMax(1, intervalMs);
    maxResends_ = qMax(0, maxResends);
}

std::optional<LocationServer::Endpoint> LocationServer::endpointOf(qint64 driverId) const
{
    // Only a driver marked online with a readable host and a positive port has an endpoint.
    // start() marks every driver offline, so a driver needs a fresh report before anything reaches
    // it.
    const QVariantMap row = store_.row(
        QStringLiteral("SELECT udp_host, udp_port, online, device_id FROM drivers WHERE id = ?"), {driverId});
    if (row.isEmpty() || row.value(QStringLiteral("online")).toInt() != 1)
        return std::nullopt;
    const QHostAddress address(row.value(QStringLiteral("udp_host")).toString());
    const int port = row.value(QStringLiteral("udp_port")).toInt();
    if (address.isNull() || port <= 0)
        return std::nullopt;
    return Endpoint{address, quint16(port), row.value(QStringLiteral("device_id")).toString()};
}

quint64 LocationServer::nextMessageId()
{
    ++lastMessageId_;
    // Each id is stored as it is taken, so the next start() begins above it.
    store_.setSetting(QStringLiteral("last_message_id"), QString::number(lastMessageId_));
    return lastMessageId_;
}

quint64 LocationServer::send(qint64 driverId, const QJsonObject &body)
{
    // Returns 0 when nothing was sent, whether the server is not listening or the driver is not
    // online.
    if (!socket_)
        return 0;
    const auto endpoint = endpointOf(driverId);
    if (!endpoint) {
        emit logLine(QStringLiteral("datagram to driver %1 not sent: not online").arg(driverId));
        return 0;
    }
    DatagramRecord record;
    record.messageId = nextMessageId();
    record.driverId = driverId;
    record.body = body;
    // Framed once and kept, so every resend repeats exactly these bytes.
    record.bytes = LocationWire::message(record.messageId, QJsonDocument(body).toJson(QJsonDocument::Compact));
    record.address = endpoint->address;
    record.port = endpoint->port;
    record.deviceId = endpoint->deviceId;
    record.firstSentMs = clock_.nowMs();
    record.sends = 1;
    record.firstSentUs = OperatorClock::monotonicUs();
    socket_->writeDatagram(record.bytes, record.address, record.port);
    // The append may push the oldest records out; they are forgotten before the new id is indexed
    // under the log's newest sequence.
    for (const DatagramRecord &dropped : datagrams_.append(record))
        forget(dropped.messageId);
    datagramIndex_.insert(record.messageId, datagrams_.lastSequence());

    if (maxResends_ > 0) {
        auto *timer = new QTimer(this);
        timer->setTimerType(Qt::PreciseTimer);
        timer->setInterval(resendIntervalMs_);
        const quint64 id = record.messageId;
        // The first resend comes one interval after the first send, then one per interval.
        connect(timer, &QTimer::timeout, this, [this, id] { resend(id); });
        resendTimers_.insert(id, timer);
        timer->start();
    }
    emit logLine(QStringLiteral("datagram %1 to driver %2 (%3:%4): %5")
                     .arg(record.messageId)
                     .arg(driverId)
                     .arg(record.address.toString())
                     .arg(record.port)
                     .arg(QString::fromUtf8(QJsonDocument(body).toJson(QJsonDocument::Compact))));
    emit datagramSent(record.messageId, driverId);
    return record.messageId;
}

bool LocationServer::sendRaw(qint64 driverId, const QByteArray &bytes)
{
    const auto endpoint = endpointOf(driverId);
    if (!socket_ || !endpoint)
        return false;
    socket_->writeDatagram(bytes, endpoint->address, endpoint->port);
    emit logLine(QStringLiteral("raw datagram of %1 bytes to driver %2").arg(bytes.size()).arg(driverId));
    return true;
}

void LocationServer::resend(quint64 messageId)
{
    QTimer *timer = resendTimers_.value(messageId);
    // A missing timer or record means the message was acknowledged or forgotten, so nothing is
    // done.
    DatagramRecord *logged = datagrams_.find(datagramIndex_.value(messageId, -1));
    if (!timer || !logged)
        return;
    DatagramRecord &record = *logged;
    // sends counts the first send, so with maxResends_ 3 the timer sends a 2nd, 3rd and 4th time,
    // and at its fourth firing (sends 4 > 3) it gives up.
    if (record.acknowledged || record.sends > maxResends_) {
        if (!record.acknowledged)
            emit logLine(QStringLiteral("datagram %1 to driver %2 never acknowledged after %3 sends")
                             .arg(messageId)
                             .arg(record.driverId)
                             .arg(record.sends));
        resendTimers_.remove(messageId);
        // deleteLater, since this runs inside that timer's timeout.
        timer->deleteLater();
        return;
    }
    // Again to where the driver reports from now (its socket may have been remade) while the login
    // it was meant for is still the driver's. After a login on another device the reports come from
    // the new login, and a message for the old one (above all "logged in elsewhere") must not reach
    // it: it goes again to the address it went to first.
    const auto endpoint = endpointOf(record.driverId);
    if (endpoint && endpoint->deviceId == record.deviceId) {
        record.address = endpoint->address;
        record.port = endpoint->port;
    }
    ++record.sends;
    socket_->writeDatagram(record.bytes, record.address, record.port);
    emit logLine(QStringLiteral("datagram %1 to driver %2 sent again (%3)").arg(messageId).arg(record.driverId).arg(record.sends));
}

void LocationServer::readPending()
{
    while (socket_ && socket_->hasPendingDatagrams()) {
        const QNetworkDatagram datagram = socket_->receiveDatagram();
        const QByteArray data = datagram.data();
        // The exact length alone picks the parser; a well-formed datagram of any other length is
        // refused.
        if (data.size() == LocationWire::kReportSize)
            handleReport(data, datagram.senderAddress(), quint16(datagram.senderPort()));
        else if (data.size() == LocationWire::kAckSize)
            handleAck(data, datagram.senderAddress());
        else
            refuse(OtherSize, datagram.senderAddress());
    }
}

void LocationServer::handleReport(const QByteArray &datagram, const QHostAddress &from, quint16 port)
{
    const auto report = LocationWire::parseReport(datagram);
    // Refused datagrams are counted but kept in no log.
    if (!report) {
        refuse(NoReportHeader, from);
        return;
    }
    if (const auto refusal = refusalOf(*report)) {
        refuse(*refusal, from);
        return;
    }
    ReportRecord record;
    record.receivedMs = clock_.nowMs();
    record.driverId = qint64(report->driverId);
    record.city = report->city;
    record.duty = report->duty;
    record.longitudeRaw = report->longitude;
    record.latitudeRaw = report->latitude;
    record.from = from;
    record.port = port;
    // An id above the qint64 range cannot be a row, so it counts as a stranger without a query.
    // Strangers are logged but change no row.
    const bool known = report->driverId <= quint64(std::numeric_limits<qint64>::max())
        && store_.scalar(QStringLiteral("SELECT COUNT(*) FROM drivers WHERE id = ?"), {record.driverId}).toInt() == 1;
    record.knownDriver = known;
    (known ? driverReports_ : strangerReports_).append({reportsArrived_++, record});
    if (!known) {
        emit reportReceived(record.driverId, false);
        return;
    }
    // A report without a position (both 0) keeps the last known one.
    const bool hasPosition = report->longitude != 0 || report->latitude != 0;
    if (hasPosition) {
        // Stored in degrees from millionths. For example, a latitude of 39,904,200 becomes
        // 39.9042.
        store_.exec(QStringLiteral("UPDATE drivers SET lat = ?, lng = ?, has_position = 1 WHERE id = ?"),
                    {double(report->latitude) / 1e6, double(report->longitude) / 1e6, record.driverId});
    }
    // Recording the sender's address and setting online = 1 is what lets endpointOf() and resend()
    // reach this driver.
    store_.exec(QStringLiteral("UPDATE drivers SET duty = ?, report_city = ?, last_report_ms = ?, udp_host = ?,"
                               " udp_port = ?, online = 1 WHERE id = ?"),
                {int(report->duty), int(report->city), record.receivedMs, from.toString(), int(port), record.driverId});
    emit reportReceived(record.driverId, true);
}

std::optional<LocationServer::Refusal> LocationServer::refusalOf(const LocationWire::Report &report) const
{
    // Millionths of a degree, never negative (the app sends 0 for a negative coordinate).
    constexpr quint32 kMaxLongitude = 180'000'000;
    constexpr quint32 kMaxLatitude = 90'000'000;
    // The fields are unsigned, so only the upper bounds need checking. For example, a longitude of
    // 180,000,001 is refused.
    if (report.longitude > kMaxLongitude || report.latitude > kMaxLatitude)
        return PositionOffTheEarth;
    // 1 to 4; the app sends 2 while the driver has not chosen one.
    if (report.duty < 1 || report.duty > 4)
        return UnknownDutyState;
    // The low 16 bits of a city id: of a city the operator serves (its company catalogue, which holds
    // every city of the app's plate-area picker), or the sender's own.
    const QVariant city = int(report.city);
    // Both counts together are zero only when neither a company nor the sender's own row has that
    // city. For example, a city id of 65,541 matches a report of 5.
    if (store_.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM companies WHERE (city_id & 65535) = ?)"
                                     " + (SELECT COUNT(*) FROM drivers WHERE id = ? AND (city_id & 65535) = ?)"),
                      {city, qint64(report.driverId), city})
            .toInt()
        == 0)
        return UnknownCity;
    return std::nullopt;
}

void LocationServer::handleAck(const QByteArray &datagram, const QHostAddress &from)
{
    const auto ack = LocationWire::parseAck(datagram);
    if (!ack) {
        refuse(NoAckHeader, from);
        return;
    }
    AckRecord record;
    record.receivedUs = OperatorClock::monotonicUs();
    record.receivedMs = clock_.nowMs();
    record.driverId = qint64(ack->driverId);
    record.messageId = ack->messageId;
    DatagramRecord *acknowledged = datagrams_.find(datagramIndex_.value(ack->messageId, -1));
    // An id the log no longer holds, or one sent to another driver, stays unmatched. It is logged
    // in acks_ and also counted as a refusal.
    if (acknowledged && acknowledged->driverId == record.driverId) {
        record.matched = true;
        acknowledged->acknowledged = true;
        // A repeated acknowledgement finds no timer here but is still matched, so
        // acknowledgementReceived is emitted again for it.
        if (QTimer *timer = resendTimers_.take(ack->messageId))
            timer->deleteLater();
    }
    acks_.append(record);
    if (record.matched)
        emit acknowledgementReceived(record.messageId, record.driverId);
    else
        refuse(UnknownMessage, from);
}

} // namespace OuxunOperator
