#pragma once

#include <QJsonDocument>
#include <QObject>

class QHttpServer;
class QHttpServerRequest;
class QHttpServerResponder;

namespace OuxunOperator {

class OperatorServer;

// The executable's local control interface: JSON over HTTP on loopback, the same controls as the
// library's API (see README in operator/ for the endpoints).
//
//   GET    /control/status                      ports and counts
//   GET    /control/drivers                     drivers as the model holds them
//   POST   /control/drivers                     {"mobile","password","token","device_id","city_id",
//                                                 "name","car_num","tc_name","payment_codes"} -> {"id"}
//   GET    /control/orders[/<id>]               order records
//   POST   /control/orders                      {"driver_id" or "mobile", "type": 1|2, "latitude",
//                                                 "longitude", "min_distance", "max_distance", "money",
//                                                 "voice_clip", "destination_spoken", "words", "prefix",
//                                                 "start_addr", "end_addr", "has_destination",
//                                                 "use_time", "pays_online", "coupon", "award",
//                                                 "passenger_mobile", "dispatch"} -> {"order_id"}
//   POST   /control/orders/<id>/dispatch|cancel|pay|rate {"score"}
//   POST   /control/messages                    {"driver_id", "body": {...} or "content": "...",
//                                                 "channels": "datagram"|"push"|"both"}
//   POST   /control/raw-datagram                {"driver_id", "hex"}
//   POST   /control/push                        {"token", "payload"}
//   POST   /control/faults                      {"operation", "kind": "slow"|"error"|"nonjson"|
//                                                 "http500"|"drop"|"reply", "delay_ms", "times",
//                                                 "error", "errormsg", "body": {...}}
//   DELETE /control/faults[?operation=...]
//   GET    /control/requests[?since=<id>&operation=...]   with decoded fields and replies
//
// Every answer masks the values of fields named like a secret ("pwd", "token", "vcode", ...).
//   DELETE /control/requests
//   GET    /control/datagrams | acks | reports[?known_driver=1|0] | pushes | sms
//   POST   /control/version                     {"max_version", "bz", "url"}
//   POST   /control/ad                          {"city_id", ...advertisement fields}
//   POST   /control/passenger-delays            {"pay_ms", "rate_ms"}
class ControlInterface : public QObject {
    Q_OBJECT
public:
    explicit ControlInterface(OperatorServer &server, QObject *parent = nullptr);
    ~ControlInterface() override;

    // Always on loopback: the control interface can seed accounts and read the request log.
    bool start(quint16 port, QString *error);
    quint16 port() const { return port_; }

    struct Result {
        int status = 200;
        QJsonDocument body;
    };
    // One control request (also used directly by tests); secret fields of its answer are masked.
    Result handle(const QString &method, const QString &path, const QString &query, const QByteArray &body);

private:
    Result route(const QString &method, const QString &path, const QString &query, const QByteArray &body);

    OperatorServer &server_;
    QHttpServer *http_ = nullptr;
    quint16 port_ = 0;
};

} // namespace OuxunOperator
