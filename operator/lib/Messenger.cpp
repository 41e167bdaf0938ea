/*
 * Sends messages to one driver over two channels: datagrams through LocationServer, and push
 * notifications through PushGateway, using the device token read from the drivers table in
 * OperatorStore. The static builders make message bodies keyed by msg_type, and aps() derives the
 * notification's alert, sound and badge from that same body. both() sends the datagram first, so
 * its id can be stamped into the push of a new order.
 */
#include "Messenger.h"

#include "LocationServer.h"
#include "OperatorStore.h"
#include "PushGateway.h"

namespace OuxunOperator {

Messenger::Messenger(OperatorStore &store, LocationServer &location, PushGateway &push)
    : store_(store), location_(location), push_(push)
{
}

quint64 Messenger::datagram(qint64 driverId, const QJsonObject &body) { return location_.send(driverId, body); }

qint64 Messenger::push(qint64 driverId, const QJsonObject &body, quint64 datagramId)
{
    const QString token =
        store_.scalar(QStringLiteral("SELECT apns_token FROM drivers WHERE id = ?"), {driverId}).toString();
    // An empty token returns 0 before anything reaches the gateway.
    if (token.isEmpty())
        return 0;
    QJsonObject payload = body;
    // A new order carries the id the intake's repeat guard compares; the same as its datagram's, so a
    // driver who gets both takes the order once.
    if (body.value(QStringLiteral("msg_type")).toInt() == 1) {
        // With no datagram id, a fresh id is reserved so the push still carries one. There is no
        // id when the message is pushed alone, or when the driver was offline and datagram() gave
        // 0.
        const quint64 id = datagramId ? datagramId : location_.reserveMessageId();
        // The id travels as a decimal string, e.g. 42 becomes "42".
        payload.insert(QStringLiteral("udp_msg_id"), QString::number(id));
    }
    payload.insert(QStringLiteral("aps"), aps(body));
    return push_.push(token, payload);
}

quint64 Messenger::both(qint64 driverId, const QJsonObject &body)
{
    // The datagram goes first because its id is what push() puts into a new order's payload; when
    // it is 0, push() reserves its own.
    const quint64 id = datagram(driverId, body);
    push(driverId, body, id);
    return id;
}

QJsonObject Messenger::aps(const QJsonObject &body)
{
    QString alert;
    // The alert text is picked by msg_type. Type 1 goes by order_type: 2 gives the reservation
    // wording, any other value the immediate one. Type 2 goes by order state, 3 repeats the
    // message content, and 6 gives the signed-in-elsewhere text; type 5 and unknown types get the
    // generic text.
    switch (body.value(QStringLiteral("msg_type")).toInt()) {
    case 1:
        alert = body.value(QStringLiteral("order_type")).toInt() == 2 ? QStringLiteral("您有一个新的预约订单")
                                                                      : QStringLiteral("您有一个新的即时订单");
        break;
    case 2:
        switch (body.value(QStringLiteral("state")).toInt()) {
        case 1: alert = QStringLiteral("接单成功"); break;
        case 2: alert = QStringLiteral("乘客已上车"); break;
        case 3: alert = QStringLiteral("等待乘客支付"); break;
        case 100: alert = QStringLiteral("乘客已支付，订单完成"); break;
        case 101: alert = QStringLiteral("乘客已评价"); break;
        case 99: alert = QStringLiteral("乘客已取消订单"); break;
        // Any state not listed, such as 3 or 98, gets this catch-all text.
        default: alert = QStringLiteral("订单状态已改变"); break;
        }
        break;
    case 3: alert = body.value(QStringLiteral("content")).toString(); break;
    case 6: alert = QStringLiteral("您的账号已在其他设备登录，请重新登录"); break;
    default: alert = QStringLiteral("您有一条新消息"); break;
    }
    return {{QStringLiteral("alert"), alert}, {QStringLiteral("sound"), QStringLiteral("default")},
            {QStringLiteral("badge"), 1}};
}

QJsonObject Messenger::newOrder(qint64 orderId, int orderType, int assign)
{
    return {{QStringLiteral("msg_type"), 1}, {QStringLiteral("order_id"), orderId},
            {QStringLiteral("order_type"), orderType}, {QStringLiteral("assign"), assign}};
}

QJsonObject Messenger::orderState(qint64 orderId, int state)
{
    return {{QStringLiteral("msg_type"), 2}, {QStringLiteral("order_id"), orderId}, {QStringLiteral("state"), state}};
}

QJsonObject Messenger::system(const QString &content)
{
    return {{QStringLiteral("msg_type"), 3}, {QStringLiteral("content"), content}};
}

QJsonObject Messenger::orderGone(qint64 orderId, int state)
{
    return {{QStringLiteral("msg_type"), 5}, {QStringLiteral("order_id"), orderId}, {QStringLiteral("state"), state}};
}

QJsonObject Messenger::loggedInElsewhere() { return {{QStringLiteral("msg_type"), 6}}; }

} // namespace OuxunOperator
