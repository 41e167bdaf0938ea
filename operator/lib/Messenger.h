#pragma once

#include <QJsonObject>
#include <QObject>

namespace OuxunOperator {

class LocationServer;
class OperatorStore;
class PushGateway;

// Messages to one driver, by the location server's datagrams and by the push gateway. A message body
// is the real-time channel's JSON object ({"msg_type": ...}); its push form carries the same keys at
// the top level beside "aps".
class Messenger {
public:
    Messenger(OperatorStore &store, LocationServer &location, PushGateway &push);

    // Body by datagram; 0 when the driver is not online.
    quint64 datagram(qint64 driverId, const QJsonObject &body);
    // Payload (body keys plus "aps") to the device of the driver's last token login; 0 when it has none.
    qint64 push(qint64 driverId, const QJsonObject &body, quint64 datagramId = 0);
    // Both; the datagram id.
    quint64 both(qint64 driverId, const QJsonObject &body);

    // The "aps" entry of a message: its alert text, sound and badge.
    static QJsonObject aps(const QJsonObject &body);

    // Message bodies.
    static QJsonObject newOrder(qint64 orderId, int orderType, int assign);
    static QJsonObject orderState(qint64 orderId, int state);
    static QJsonObject system(const QString &content);
    static QJsonObject orderGone(qint64 orderId, int state);  // 3 taken by another, 98 withdrawn
    static QJsonObject loggedInElsewhere();

private:
    OperatorStore &store_;
    LocationServer &location_;
    PushGateway &push_;
};

} // namespace OuxunOperator
