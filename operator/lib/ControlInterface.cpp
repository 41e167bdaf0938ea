/*
 * Runs the operator server's local HTTP control interface, bound only to 127.0.0.1. Each request's
 * method, path, query and body go through handle, which calls route and then masks secret fields
 * in the reply. route tests fixed paths and three regular-expression paths in turn, reads the JSON
 * body through small lambdas, and calls OperatorServer to seed drivers, make and move orders, edit
 * wallets, send messages, set faults and list recorded traffic. The helpers above it turn server
 * records into JSON objects and read fault settings. start must succeed before requests arrive
 * over HTTP, but handle can also be called directly.
 */
#include "ControlInterface.h"

#include "LimitedTcpServer.h"
#include "OperatorServer.h"
#include "WalletService.h"

#include <QHttpServer>
#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonArray>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>
#include <numeric>

namespace OuxunOperator {

namespace {

// The {"message": text} object that route's plain replies and every failure share.
QJsonDocument message(const QString &text) { return QJsonDocument(QJsonObject{{QStringLiteral("message"), text}}); }

// Pairs an HTTP status with a message body; route uses it for its 400, 404 and 409 answers.
ControlInterface::Result failure(int status, const QString &text) { return {status, message(text)}; }

// One DriverState as "/control/drivers" lists it. handle masks it afterwards: "push_token",
// "id_card_masked" and "bank_card_masked" become "***" when they hold text, while the boolean
// "has_password" stays readable.
QJsonObject driverJson(const DriverState &d)
{
    return {{QStringLiteral("id"), d.id},
            {QStringLiteral("mobile"), d.mobile},
            {QStringLiteral("name"), d.name},
            {QStringLiteral("city_id"), d.cityId},
            {QStringLiteral("device_id"), d.deviceId},
            {QStringLiteral("push_token"), d.pushToken},
            {QStringLiteral("has_password"), d.hasPassword},
            {QStringLiteral("logged_in"), d.loggedIn},
            {QStringLiteral("online"), d.online},
            {QStringLiteral("has_position"), d.hasPosition},
            {QStringLiteral("latitude"), d.latitude},
            {QStringLiteral("longitude"), d.longitude},
            {QStringLiteral("duty"), d.duty},
            {QStringLiteral("report_city"), d.reportCity},
            {QStringLiteral("last_report_ms"), d.lastReportMs},
            {QStringLiteral("udp_address"), d.udpAddress.toString()},
            {QStringLiteral("udp_port"), d.udpPort},
            {QStringLiteral("wx_qr"), d.wxQr},
            {QStringLiteral("alipay_qr"), d.alipayQr},
            {QStringLiteral("certified"), d.certified},
            {QStringLiteral("real_name"), d.realName},
            {QStringLiteral("id_card_masked"), d.idCardMasked},
            {QStringLiteral("bank_card_masked"), d.bankCardMasked}};
}

// Passwords, login and push tokens, SMS codes and ID-card and bank-card numbers ("pwd", "oldpwd",
// "draw_pwd", "login_token", "apns_token", "vcode", "card", "cardID", ...) never leave the control
// interface in the clear, wherever they sit.
bool isSecretKey(const QString &key)
{
    // Matched in lower case and by substring, so "cardID", "PWD", "apns_token" and even
    // "id_card_masked" all count as secret.
    const QString name = key.toLower();
    return name.contains(QLatin1String("pwd")) || name.contains(QLatin1String("password"))
        || name.contains(QLatin1String("token")) || name.contains(QLatin1String("vcode"))
        || name.contains(QLatin1String("card"));
}

// Built anew rather than changed in place: writing an entry of a container that a value read from
// it still shares copies the whole container, once for every entry.
QJsonValue masked(const QJsonValue &value, bool secret = false)
{
    // The secret flag passes down: once a key is secret, every string or number below it is
    // hidden. For example, {"card":{"no":"x","ok":true}} comes out as
    // {"card":{"no":"***","ok":true}}.
    if (value.isObject()) {
        const QJsonObject object = value.toObject();
        QJsonObject out;
        // The keys come in the object's own order, so each one lands at the end.
        for (auto it = object.constBegin(); it != object.constEnd(); ++it)
            out.insert(it.key(), masked(it.value(), secret || isSecretKey(it.key())));
        return out;
    }
    if (value.isArray()) {
        const QJsonArray array = value.toArray();
        QJsonArray out;
        for (const QJsonValue &item : array)
            out.append(masked(item, secret));
        return out;
    }
    // Flags ("has_password") and empty or missing values give nothing away and stay readable.
    const bool hidden = (value.isString() && !value.toString().isEmpty()) || value.isDouble();
    return secret && hidden ? QJsonValue(QStringLiteral("***")) : value;
}

// The fields as an object, the last value of a repeated name winning. Inserted in key order, each one
// lands at the end: in body order each would move the ones after it.
QJsonObject fieldsJson(const QList<QPair<QString, QString>> &fields)
{
    // Sorts indices by field name. The stable sort keeps equal names in body order, so the last of
    // each run is the last one given. For [("a","1"),("b","2"),("a","3")] the order is 0,2,1.
    // Index 0 is skipped, then a=3 and b=2 are inserted.
    QList<qsizetype> order(fields.size());
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&fields](qsizetype a, qsizetype b) { return fields.at(a).first < fields.at(b).first; });
    QJsonObject object;
    for (qsizetype i = 0; i < order.size(); ++i) {
        const auto &field = fields.at(order.at(i));
        if (i + 1 < order.size() && fields.at(order.at(i + 1)).first == field.first)
            continue;  // a later one of the same name follows
        object.insert(field.first, field.second);
    }
    return object;
}

QJsonObject requestJson(const RequestRecord &r)
{
    const QJsonObject fields = fieldsJson(r.fields);
    QJsonArray files;
    for (const UploadedFile &file : r.files) {
        files.append(QJsonObject{{QStringLiteral("field"), file.fieldName},
                                 {QStringLiteral("file_name"), file.fileName},
                                 {QStringLiteral("size"), file.data.size()}});
    }
    // The reply is shown as parsed JSON only when it is an object or an array. An HTML page, an
    // empty body or a non-JSON fault reply is shown only by its size, such as "0 bytes".
    const QJsonDocument reply = QJsonDocument::fromJson(r.replyBody);
    QJsonValue replyValue;
    if (reply.isObject()) {
        replyValue = reply.object();
    } else if (reply.isArray()) {
        replyValue = reply.array();
    } else {
        replyValue = QStringLiteral("%1 bytes").arg(r.replyBody.size());
    }
    return {{QStringLiteral("id"), r.id},
            {QStringLiteral("received_ms"), r.receivedMs},
            {QStringLiteral("received_us"), r.receivedUs},
            {QStringLiteral("server"), r.server},
            {QStringLiteral("operation"), r.operation},
            {QStringLiteral("method"), r.method},
            {QStringLiteral("fields"), fields},
            {QStringLiteral("fields_dropped"), r.fieldsDropped},
            {QStringLiteral("files"), files},
            {QStringLiteral("signature"), signatureCheckName(r.signature)},
            {QStringLiteral("fault"), r.fault},
            {QStringLiteral("answered"), r.answered},
            {QStringLiteral("status"), r.status},
            {QStringLiteral("reply"), replyValue},
            {QStringLiteral("content_dropped"), r.contentDropped}};
}

// Turns a "/control/faults" body into a Fault. An unknown or missing "kind" writes the reason to
// *error and gives nullopt, so error must not be null.
std::optional<Fault> faultFrom(const QJsonObject &o, QString *error)
{
    const QString kind = o.value(QStringLiteral("kind")).toString();
    Fault fault;
    if (kind == QLatin1String("slow"))
        fault.kind = Fault::Delay;
    else if (kind == QLatin1String("error"))
        fault.kind = Fault::ErrorReply;
    else if (kind == QLatin1String("nonjson"))
        fault.kind = Fault::NonJson;
    else if (kind == QLatin1String("http500"))
        fault.kind = Fault::Http500;
    else if (kind == QLatin1String("drop"))
        fault.kind = Fault::Drop;
    else if (kind == QLatin1String("reply"))
        fault.kind = Fault::Reply;
    else {
        *error = QStringLiteral("kind must be slow, error, nonjson, http500, drop or reply");
        return std::nullopt;
    }
    // Only a "reply" fault carries a body, and it must be a JSON object.
    if (fault.kind == Fault::Reply) {
        if (!o.value(QStringLiteral("body")).isObject()) {
            *error = QStringLiteral("a reply fault needs its JSON object as \"body\"");
            return std::nullopt;
        }
        fault.replyBody = o.value(QStringLiteral("body")).toObject();
    }
    // A missing or non-numeric delay reads as 0. Any value is clamped to between 0 and 600000 ms.
    fault.delayMs = qBound(0, o.value(QStringLiteral("delay_ms")).toInt(), 600000);
    // A missing "times" gives -1, and an explicit 0 is turned into the same -1.
    fault.times = o.value(QStringLiteral("times")).toInt(-1);
    if (fault.times == 0)
        fault.times = -1;
    // When "error" or "errormsg" is absent, the Fault's own defaults stay in place.
    fault.errorCode = o.value(QStringLiteral("error")).toInt(fault.errorCode);
    fault.errorMessage = o.value(QStringLiteral("errormsg")).toString(fault.errorMessage);
    return fault;
}

} // namespace

ControlInterface::ControlInterface(OperatorServer &server, QObject *parent) : QObject(parent), server_(server) {}

ControlInterface::~ControlInterface() = default;

bool ControlInterface::start(quint16 port, QString *error)
{
    // start may be called again. The old QHttpServer is deleted first, and the LimitedTcpServer
    // goes with it because it is that server's child.
    delete http_;
    http_ = new QHttpServer(this);
    // No routes are registered, so every request comes through this handler. Methods other than
    // GET, POST and DELETE become "OTHER", which no route accepts, so they get a 404.
    http_->setMissingHandler([this](const QHttpServerRequest &request, QHttpServerResponder &&responder) {
        QString method;
        switch (request.method()) {
        case QHttpServerRequest::Method::Get: method = QStringLiteral("GET"); break;
        case QHttpServerRequest::Method::Post: method = QStringLiteral("POST"); break;
        case QHttpServerRequest::Method::Delete: method = QStringLiteral("DELETE"); break;
        default: method = QStringLiteral("OTHER"); break;
        }
        const Result result = handle(method, request.url().path(), request.url().query(), request.body());
        // The Result's status becomes the HTTP status, and its body is written as indented JSON.
        responder.write(result.body.toJson(QJsonDocument::Indented),
                        {{"Content-Type", "application/json;charset=utf-8"}},
                        static_cast<QHttpServerResponder::StatusCode>(result.status));
    });
    // Its bodies are small JSON objects; the limit of the API's bodies keeps it from taking more.
    auto *tcp = new LimitedTcpServer(HttpLimits::of(server_.options()), http_);
    // Listens on loopback only. A port of 0 lets the system choose one, and serverPort reports it.
    // port_ stays 0 when listening fails.
    port_ = tcp->listen(QHostAddress(QHostAddress::LocalHost), port) ? tcp->serverPort() : 0;
    // The HTTP server takes the socket server only once it is listening.
    if (port_)
        http_->bind(tcp);
    if (!port_) {
        if (error)
            *error = QStringLiteral("cannot bind the control interface to 127.0.0.1:%1").arg(port);
        return false;
    }
    return true;
}

ControlInterface::Result ControlInterface::handle(const QString &method, const QString &path, const QString &query,
                                                  const QByteArray &body)
{
    // Masking happens once, after routing, so every route's reply is covered. A caller of route
    // itself gets unmasked values.
    Result result = route(method, path, query, body);
    if (result.body.isObject())
        result.body = QJsonDocument(masked(result.body.object()).toObject());
    else if (result.body.isArray())
        result.body = QJsonDocument(masked(result.body.array()).toArray());
    return result;
}

ControlInterface::Result ControlInterface::route(const QString &method, const QString &path, const QString &query,
                                                 const QByteArray &body)
{
    // The query string is read only by the fault DELETE, the requests listing and the reports
    // listing.
    const QUrlQuery params(query);
    QJsonObject in;
    // A body is parsed only for a POST with non-blank content. GET and DELETE bodies are ignored.
    // An empty POST leaves `in` empty, so every field below takes its fallback.
    if (method == QLatin1String("POST") && !body.trimmed().isEmpty()) {
        const QJsonDocument document = QJsonDocument::fromJson(body);
        if (!document.isObject())
            return failure(400, QStringLiteral("the body must be a JSON object"));
        in = document.object();
    }
    // Accepts a JSON number or numeric text such as "12.5". Text that does not parse reads as 0,
    // not as the fallback.
    auto number = [&in](const char *key, double fallback) {
        const QJsonValue value = in.value(QLatin1String(key));
        return value.isDouble() ? value.toDouble() : (value.isString() ? value.toString().toDouble() : fallback);
    };
    // Truncates toward zero, so 3.9 becomes 3 and -3.9 becomes -3.
    auto integer = [&number](const char *key, qint64 fallback) { return qint64(number(key, double(fallback))); };
    // Only JSON booleans count here. The text "true" gives the fallback.
    auto flag = [&in](const char *key, bool fallback) { return in.value(QLatin1String(key)).toBool(fallback); };
    auto text = [&in](const char *key) { return in.value(QLatin1String(key)).toString(); };
    // A non-zero "driver_id" wins even when no driver has that id. Otherwise "mobile" is looked
    // up. The result is 0 when neither names a driver.
    auto driverFromInput = [&]() -> qint64 {
        if (const qint64 id = integer("driver_id", 0))
            return id;
        if (const auto d = server_.driverByMobile(text("mobile")))
            return d->id;
        return 0;
    };

    // A summary of the listening ports and of how many drivers, orders and recorded requests the
    // server holds.
    if (path == QLatin1String("/control/status") && method == QLatin1String("GET")) {
        return {200, QJsonDocument(QJsonObject{{QStringLiteral("api_port"), server_.apiPort()},
                                               {QStringLiteral("location_udp_port"), server_.locationUdpPort()},
                                               {QStringLiteral("location_http_port"), server_.locationHttpPort()},
                                               {QStringLiteral("push_port"), server_.pushPort()},
                                               {QStringLiteral("drivers"), server_.drivers().size()},
                                               {QStringLiteral("orders"), server_.orders().size()},
                                               {QStringLiteral("requests"), server_.requests().size()},
                                               {QStringLiteral("voice_clips"), QJsonArray::fromStringList(server_.voiceClips())}})};
    }
    if (path == QLatin1String("/control/drivers")) {
        if (method == QLatin1String("GET")) {
            QJsonArray list;
            for (const DriverState &d : server_.drivers())
                list.append(driverJson(d));
            return {200, QJsonDocument(list)};
        }
        if (method == QLatin1String("POST")) {
            // "name", "car_num" and "tc_name" replace the DriverSeed defaults only when present,
            // and an explicit "" replaces them too. "city_id" falls back to the seed's own
            // default.
            DriverSeed seed;
            seed.mobile = text("mobile");
            seed.password = text("password");
            seed.token = text("token");
            seed.deviceId = text("device_id");
            seed.cityId = integer("city_id", seed.cityId);
            if (in.contains(QStringLiteral("name")))
                seed.name = text("name");
            if (in.contains(QStringLiteral("car_num")))
                seed.carNum = text("car_num");
            if (in.contains(QStringLiteral("tc_name")))
                seed.tcName = text("tc_name");
            seed.drivingLicence = text("driving_licence");
            seed.paymentCodes = flag("payment_codes", false);
            const qint64 id = server_.seedDriver(seed);
            // seedDriver answers 0 when it refuses the seed, and that case is reported as a
            // missing mobile number.
            if (!id)
                return failure(400, QStringLiteral("a driver needs a mobile number"));
            return {200, QJsonDocument(QJsonObject{{QStringLiteral("id"), id}})};
        }
    }
    if (path == QLatin1String("/control/orders")) {
        if (method == QLatin1String("GET")) {
            QJsonArray list;
            for (const QJsonObject &order : server_.orders())
                list.append(order);
            return {200, QJsonDocument(list)};
        }
        if (method == QLatin1String("POST")) {
            OrderSpec spec;
            // "type" defaults to an immediate order.
            spec.type = int(integer("type", OrderSpec::Immediate));
            spec.nearDriverId = driverFromInput();
            // A point given is where the pickup is, also with a driver named (then only the driver's
            // city and the "assign" of its offer come from the driver).
            if (in.contains(QStringLiteral("latitude")) || in.contains(QStringLiteral("longitude"))) {
                // Latitude and longitude must come together or not at all. With neither, the spec
                // keeps its default pickup point.
                if (!in.contains(QStringLiteral("latitude")) || !in.contains(QStringLiteral("longitude")))
                    return failure(400, QStringLiteral("latitude and longitude come together"));
                spec.latitude = number("latitude", OrderSpec::kDefaultLatitude);
                spec.longitude = number("longitude", OrderSpec::kDefaultLongitude);
            }
            // Distance bounds keep OrderSpec's defaults when absent. "has_destination",
            // "pays_online" and "dispatch" default to true, and the other flags default to false.
            spec.minDistanceMeters = number("min_distance", spec.minDistanceMeters);
            spec.maxDistanceMeters = number("max_distance", spec.maxDistanceMeters);
            spec.money = number("money", 0);
            spec.voiceClip = text("voice_clip");
            spec.destinationSpoken = flag("destination_spoken", false);
            spec.passengerWords = text("words");
            spec.prefix = text("prefix");
            spec.startAddr = text("start_addr");
            spec.endAddr = text("end_addr");
            spec.hasDestination = flag("has_destination", true);
            if (in.contains(QStringLiteral("use_time"))) {
                // use_time must match exactly; any other form is rejected with 400.
                spec.useTime = QDateTime::fromString(text("use_time"), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
                if (!spec.useTime.isValid())
                    return failure(400, QStringLiteral("use_time must read yyyy-MM-dd HH:mm:ss"));
            }
            spec.paysOnline = flag("pays_online", true);
            spec.coupon = number("coupon", 0);
            spec.award = number("award", 0);
            if (in.contains(QStringLiteral("passenger_mobile")))
                spec.passengerMobile = text("passenger_mobile");
            spec.cityId = integer("city_id", 0);
            spec.dispatch = flag("dispatch", true);
            QString error;
            // On 0, makeOrder leaves its reason in error, and that reason becomes the 400 message.
            const qint64 id = server_.makeOrder(spec, &error);
            if (!id)
                return failure(400, error);
            return {200, QJsonDocument(QJsonObject{{QStringLiteral("order_id"), id}})};
        }
    }
    // Matches "/control/orders/<id>" and "/control/orders/<id>/<action>", for example
    // "/control/orders/7/pay". The expression is compiled once, because it is static.
    static const QRegularExpression orderPath(QStringLiteral("^/control/orders/(\\d+)(?:/(dispatch|cancel|pay|rate))?$"));
    if (const auto match = orderPath.match(path); match.hasMatch()) {
        const qint64 id = match.captured(1).toLongLong();
        const QString action = match.captured(2);
        // A bare order path is read-only: GET answers the order, and an empty object from the
        // server means 404.
        if (action.isEmpty() && method == QLatin1String("GET")) {
            const QJsonObject order = server_.order(id);
            return order.isEmpty() ? failure(404, QStringLiteral("no such order")) : Result{200, QJsonDocument(order)};
        }
        // dispatch checks that the order exists and answers 404 if not. The other actions rely on
        // the server returning false, so an unknown id gets 409 for them.
        if (action == QLatin1String("dispatch") && method == QLatin1String("POST")) {
            if (server_.order(id).isEmpty())
                return failure(404, QStringLiteral("no such order"));
            return {200, QJsonDocument(QJsonObject{{QStringLiteral("reached"), server_.dispatchOrder(id)}})};
        }
        if (!action.isEmpty() && method == QLatin1String("POST")) {
            bool done = false;
            if (action == QLatin1String("cancel"))
                done = server_.cancelOrderByPassenger(id);
            else if (action == QLatin1String("pay"))
                done = server_.passengerPays(id);
            else if (action == QLatin1String("rate"))
                done = server_.passengerRates(id, int(integer("score", 5)));
            if (!done)
                return failure(409, QStringLiteral("the order is not in a state for that"));
            // The reply is the order as it stands after the action.
            return {200, QJsonDocument(server_.order(id))};
        }
    }
    // "/control/wallets/<driver>" reads a wallet, and ".../entries" adds an entry. Both answer 404
    // for an unknown driver.
    static const QRegularExpression walletPath(QStringLiteral("^/control/wallets/(\\d+)(?:/(entries))?$"));
    if (const auto match = walletPath.match(path); match.hasMatch()) {
        const qint64 driverId = match.captured(1).toLongLong();
        if (!server_.driver(driverId))
            return failure(404, QStringLiteral("no such driver"));
        if (match.captured(2).isEmpty() && method == QLatin1String("GET"))
            return {200, QJsonDocument(server_.wallet(driverId))};
        if (!match.captured(2).isEmpty() && method == QLatin1String("POST")) {
            // "money" is yuan text. Its minus signs are removed before parsing, and the sign comes
            // only from a leading '-': "-12.50" is parsed as "12.50" and then negated.
            const auto fen = WalletService::parseFen(text("money").remove(QLatin1Char('-')));
            if (!fen || text("account_des").isEmpty())
                return failure(400, QStringLiteral("an entry needs \"money\" (yuan text) and \"account_des\""));
            const qint64 signedFen = text("money").startsWith(QLatin1Char('-')) ? -*fen : *fen;
            // "state" defaults to 0 for a negative amount and to 1 otherwise, including zero.
            const qint64 id = server_.addWalletEntry(driverId, signedFen, int(integer("state", signedFen < 0 ? 0 : 1)),
                                                     text("account_des"));
            return {200, QJsonDocument(QJsonObject{{QStringLiteral("id"), id}})};
        }
    }
    // Only POST to ".../approve" or ".../reject" matches. The reply echoes the id taken from the
    // path.
    static const QRegularExpression withdrawalPath(QStringLiteral("^/control/withdrawals/(\\d+)/(approve|reject)$"));
    if (const auto match = withdrawalPath.match(path); match.hasMatch() && method == QLatin1String("POST")) {
        if (!server_.reviewWithdrawal(match.captured(1).toLongLong(), match.captured(2) == QLatin1String("approve")))
            return failure(409, QStringLiteral("no withdrawal under review with that id"));
        return {200, QJsonDocument(QJsonObject{{QStringLiteral("id"), match.captured(1).toLongLong()}})};
    }
    // Needs a known driver, by id or by mobile number.
    if (path == QLatin1String("/control/messages") && method == QLatin1String("POST")) {
        const qint64 driver = driverFromInput();
        if (!driver)
            return failure(400, QStringLiteral("driver_id or mobile of a known driver needed"));
        QJsonObject messageBody = in.value(QStringLiteral("body")).toObject();
        // A "body" object wins. Failing that, "content" text is wrapped as a msg_type 3 message.
        if (messageBody.isEmpty() && in.contains(QStringLiteral("content")))
            messageBody = {{QStringLiteral("msg_type"), 3}, {QStringLiteral("content"), text("content")}};
        if (messageBody.isEmpty())
            return failure(400, QStringLiteral("a body object or a content text needed"));
        // "channels" defaults to "both". Any other unrecognised value sets neither bit.
        const QString channels = in.value(QStringLiteral("channels")).toString(QStringLiteral("both"));
        OperatorServer::Channels which;
        if (channels == QLatin1String("datagram") || channels == QLatin1String("both"))
            which |= OperatorServer::ByDatagram;
        if (channels == QLatin1String("push") || channels == QLatin1String("both"))
            which |= OperatorServer::ByPush;
        const quint64 id = server_.sendMessage(driver, messageBody, which);
        // The id is sent as text, because a quint64 can exceed what a JSON number (a double) holds
        // exactly.
        return {200, QJsonDocument(QJsonObject{{QStringLiteral("message_id"), QString::number(id)}})};
    }
    if (path == QLatin1String("/control/raw-datagram") && method == QLatin1String("POST")) {
        // The bytes come as hex text. The driver comes from driverFromInput, and the send fails
        // with 409 when the driver is not online.
        const QByteArray bytes = QByteArray::fromHex(text("hex").toLatin1());
        if (!server_.sendRawDatagram(driverFromInput(), bytes))
            return failure(409, QStringLiteral("the driver is not online"));
        return {200, message(QStringLiteral("sent %1 bytes").arg(bytes.size()))};
    }
    if (path == QLatin1String("/control/push") && method == QLatin1String("POST")) {
        // push validates the token and answers 0 when it is not 64 lower-case hex digits.
        const qint64 id = server_.push(text("token"), in.value(QStringLiteral("payload")).toObject());
        if (!id)
            return failure(400, QStringLiteral("token must be 64 lower-case hex digits"));
        return {200, QJsonDocument(QJsonObject{{QStringLiteral("push_id"), id}})};
    }
    // For POST, the fault settings are checked before "operation", so a bad kind is reported even
    // when no operation is given.
    if (path == QLatin1String("/control/faults")) {
        if (method == QLatin1String("POST")) {
            QString error;
            const auto fault = faultFrom(in, &error);
            if (!fault)
                return failure(400, error);
            if (text("operation").isEmpty())
                return failure(400, QStringLiteral("operation needed"));
            server_.setFault(text("operation"), *fault);
            return {200, message(QStringLiteral("fault set on %1").arg(text("operation")))};
        }
        if (method == QLatin1String("DELETE")) {
            // With "operation" in the query only that fault is cleared; otherwise all faults are.
            if (params.hasQueryItem(QStringLiteral("operation")))
                server_.clearFault(params.queryItemValue(QStringLiteral("operation"), QUrl::FullyDecoded));
            else
                server_.clearFaults();
            return {200, message(QStringLiteral("cleared"))};
        }
    }
    // DELETE forgets the recorded requests. GET lists them with optional filters.
    if (path == QLatin1String("/control/requests")) {
        if (method == QLatin1String("DELETE")) {
            server_.clearRequests();
            return {200, message(QStringLiteral("cleared"))};
        }
        if (method == QLatin1String("GET")) {
            // "since" is exclusive and reads 0 when missing. "operation" must match exactly, and
            // an empty value lists every operation.
            const int since = params.queryItemValue(QStringLiteral("since")).toInt();
            const QString operation = params.queryItemValue(QStringLiteral("operation"), QUrl::FullyDecoded);
            QJsonArray list;
            for (const RequestRecord &r : server_.requests()) {
                if (r.id > since && (operation.isEmpty() || r.operation == operation))
                    list.append(requestJson(r));
            }
            return {200, QJsonDocument(list)};
        }
    }
    // Message ids are written as text for the same precision reason as "/control/messages". "to"
    // joins the address and port as "address:port".
    if (method == QLatin1String("GET") && path == QLatin1String("/control/datagrams")) {
        QJsonArray list;
        for (const DatagramRecord &d : server_.datagrams()) {
            list.append(QJsonObject{{QStringLiteral("message_id"), QString::number(d.messageId)},
                                    {QStringLiteral("driver_id"), d.driverId},
                                    {QStringLiteral("body"), d.body},
                                    {QStringLiteral("sends"), d.sends},
                                    {QStringLiteral("first_sent_ms"), d.firstSentMs},
                                    {QStringLiteral("first_sent_us"), d.firstSentUs},
                                    {QStringLiteral("acknowledged"), d.acknowledged},
                                    {QStringLiteral("to"), QStringLiteral("%1:%2").arg(d.address.toString()).arg(d.port)}});
        }
        return {200, QJsonDocument(list)};
    }
    if (method == QLatin1String("GET") && path == QLatin1String("/control/acks")) {
        QJsonArray list;
        for (const AckRecord &a : server_.acknowledgements()) {
            list.append(QJsonObject{{QStringLiteral("message_id"), QString::number(a.messageId)},
                                    {QStringLiteral("driver_id"), a.driverId},
                                    {QStringLiteral("matched"), a.matched},
                                    {QStringLiteral("received_ms"), a.receivedMs},
                                    {QStringLiteral("received_us"), a.receivedUs}});
        }
        return {200, QJsonDocument(list)};
    }
    // "known_driver" accepts only 1, true, 0 or false. Without it both kinds are listed together.
    if (method == QLatin1String("GET") && path == QLatin1String("/control/reports")) {
        // The drivers' reports and those of unknown senders are kept apart; "known_driver" lists one kind.
        std::optional<bool> known;
        if (params.hasQueryItem(QStringLiteral("known_driver"))) {
            const QString value = params.queryItemValue(QStringLiteral("known_driver"));
            if (value == QLatin1String("1") || value == QLatin1String("true"))
                known = true;
            else if (value == QLatin1String("0") || value == QLatin1String("false"))
                known = false;
            else
                return failure(400, QStringLiteral("known_driver is 1 or 0"));
        }
        QJsonArray list;
        for (const ReportRecord &r : server_.reports()) {
            if (known && r.knownDriver != *known)
                continue;
            // The raw coordinates are divided by 1e6, so 116397000 is listed as 116.397.
            list.append(QJsonObject{{QStringLiteral("driver_id"), r.driverId},
                                    {QStringLiteral("city"), r.city},
                                    {QStringLiteral("duty"), r.duty},
                                    {QStringLiteral("longitude"), r.longitudeRaw / 1e6},
                                    {QStringLiteral("latitude"), r.latitudeRaw / 1e6},
                                    {QStringLiteral("known_driver"), r.knownDriver},
                                    {QStringLiteral("received_ms"), r.receivedMs}});
        }
        return {200, QJsonDocument(list)};
    }
    // Each push's "token" is masked by handle, because the key contains "token".
    if (method == QLatin1String("GET") && path == QLatin1String("/control/pushes")) {
        QJsonArray list;
        for (const PushRecord &p : server_.pushes()) {
            list.append(QJsonObject{{QStringLiteral("id"), p.id},
                                    {QStringLiteral("token"), p.token},
                                    {QStringLiteral("payload"), p.payload},
                                    {QStringLiteral("deliveries"), p.deliveries},
                                    {QStringLiteral("acknowledged"), p.acknowledged}});
        }
        return {200, QJsonDocument(list)};
    }
    // The key "code" matches none of isSecretKey's words, so the codes are listed as they were
    // sent.
    if (method == QLatin1String("GET") && path == QLatin1String("/control/sms")) {
        QJsonArray list;
        for (const SmsRecord &s : server_.smsMessages()) {
            list.append(QJsonObject{{QStringLiteral("mobile"), s.mobile},
                                    {QStringLiteral("code"), s.code},
                                    {QStringLiteral("sent_ms"), s.sentMs}});
        }
        return {200, QJsonDocument(list)};
    }
    if (method == QLatin1String("POST") && path == QLatin1String("/control/version")) {
        // "max_version" defaults to 150, and "bz" is passed as the version's note.
        server_.setAppVersion(int(integer("max_version", 150)), text("bz"), text("url"));
        return {200, message(QStringLiteral("version set"))};
    }
    if (method == QLatin1String("POST") && path == QLatin1String("/control/ad")) {
        // The whole body except "city_id" becomes the advertisement's fields. "city_id" defaults
        // to 0.
        QJsonObject fields = in;
        fields.remove(QStringLiteral("city_id"));
        const qint64 id = server_.setAdvertisement(integer("city_id", 0), fields);
        return {200, QJsonDocument(QJsonObject{{QStringLiteral("id"), id}})};
    }
    if (method == QLatin1String("POST") && path == QLatin1String("/control/passenger-delays")) {
        // A delay that is left out falls back to the server's configured value.
        server_.setPassengerDelays(int(integer("pay_ms", server_.options().passengerPayDelayMs)),
                                   int(integer("rate_ms", server_.options().passengerRateDelayMs)));
        return {200, message(QStringLiteral("delays set"))};
    }
    // Reached by any path that did not match, and also by a known path used with a method it does
    // not accept.
    return failure(404, QStringLiteral("no such control endpoint"));
}

} // namespace OuxunOperator
