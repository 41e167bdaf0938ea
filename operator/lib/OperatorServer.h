#pragma once

// ouxun-operator as a library: the operator's business API (HTTP), its location server (UDP, and
// HTTP for the offline mark) and the remote-push gateway (TCP), with their state in SQLite.
//
// This is the one header a user of the library needs. The app's end-to-end tests run it in their own
// process:
//
//     OuxunOperator::OperatorServer op;                 // Options::forTests(): ephemeral ports, in memory
//     QVERIFY(op.start());
//     qputenv("OUXUN_API_HOST", op.apiHost().toUtf8()); // and the other ports, before the app reads them
//     const qint64 driver = op.seedDriver({.mobile = "13800000000", .password = "123456",
//                                          .token = "tok-1", .cityId = 131});
//     ... the app logs in and reports its position ...
//     QTRY_VERIFY(op.driver(driver)->online);
//     const qint64 order = op.makeOrder({.nearDriverId = driver});
//     QTRY_COMPARE(op.datagrams().last().acknowledged, true);
//
// Everything runs on the thread that owns the server (the main thread in the app and its tests);
// every call below returns at once and the servers answer from the event loop.

#include <QByteArray>
#include <QDateTime>
#include <QHostAddress>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

namespace OuxunOperator {

// ----------------------------------------------------------------------------------------------
// Configuration

struct Options {
    // Every server binds to this address only. Loopback unless asked otherwise.
    QHostAddress bindAddress = QHostAddress(QHostAddress::LocalHost);
    // Ports; 0 picks a free one (read the bound port back from the server).
    quint16 apiPort = 8080;
    quint16 locationUdpPort = 8081;
    quint16 locationHttpPort = 8087;
    quint16 pushPort = 8089;
    // SQLite file of the model; empty keeps it in memory for the life of the server.
    QString databasePath;
    // The request-signing salt shared with the app.
    QByteArray signSalt;
    // A signature's timestamp may be this many seconds away from the server's clock.
    int signatureWindowSeconds = 300;
    // A pushed datagram without acknowledgement is sent again after this interval, at most
    // maxResends times.
    int resendIntervalMs = 3000;
    int maxResends = 3;
    // An order paid online is paid by the passenger this long after the fare entry; a finished order
    // is rated by the passenger this long after payment. Negative: never by itself (tests then call
    // passengerPays / passengerRates).
    int passengerPayDelayMs = 3000;
    int passengerRateDelayMs = -1;
    // Immediate orders are offered to on-duty drivers within this distance of the pickup.
    double dispatchRadiusMeters = 5000;
    // Entries each in-memory log keeps (requests, datagrams, acknowledgements, reports, SMS); older
    // ones are dropped first. The reports of known drivers and those of unknown senders count apart.
    int logEntries = 5000;
    // The request log also keeps at most this many bytes of bodies, files and replies together.
    qint64 logBytes = qint64(128) << 20;
    // A request whose body is larger is answered 413 and its connection closed, before the body is
    // read (the app's largest body is one photo of a payment code, a few megabytes).
    qint64 maxBodyBytes = qint64(32) << 20;
    // A connection whose request (its head or its body) has not moved for this long is answered 408
    // and closed; one kept open between requests is closed after idleConnectionMs without a new one.
    // A request whose answer is still to come (a slow fault) keeps its connection.
    int stalledRequestMs = 30000;
    int idleConnectionMs = 60000;
    // Connections each HTTP server keeps open at most: a new one beyond that closes the one idle the
    // longest (or, when none is idle, answers 503 to the request that has stood still the longest).
    int maxConnections = 64;
    // While more than this many bytes of a connection's answers wait to be sent (its peer does not
    // read them), its next requests are not read; reading goes on once the peer has taken enough.
    qint64 maxUnsentAnswerBytes = qint64(4) << 20;

    // The push gateway closes a connection that has not registered a device within pushRegisterMs, or
    // whose line (what came after the last line end) has not moved for pushStalledLineMs, and one that
    // sends a line longer than pushMaxLineBytes. It keeps at most pushMaxConnections open: one more
    // closes the unregistered connection open the longest or, when every one holds a registered
    // device, is closed itself. A registered device that says nothing stays connected.
    int pushRegisterMs = 30000;
    int pushStalledLineMs = 30000;
    qsizetype pushMaxLineBytes = 64 * 1024;
    int pushMaxConnections = 256;

    // Defaults of the app's settings, overridden by OUXUN_API_HOST (its port), OUXUN_LOCATION_UDP_PORT,
    // OUXUN_LOCATION_HTTP_PORT, OUXUN_PUSH_PORT and OUXUN_SIGN_SALT.
    static Options fromEnvironment();
    // Ephemeral ports, in-memory database, the salt from the environment (or the built-in default),
    // so the app under test signs with the same salt.
    static Options forTests();
};

// ----------------------------------------------------------------------------------------------
// Drivers

struct DriverSeed {
    QString mobile;          // required, unique
    QString password;        // empty: no login password ("haspwd" "0")
    // Login token the app may already hold, and the device it is bound to (empty: bound at the first
    // token login). An empty token leaves an existing driver's login as it is.
    QString token;
    QString deviceId;
    qint64 cityId = 131;
    QString name = QStringLiteral("张师傅");
    QString carNum = QStringLiteral("京B12345");
    QString tcName = QStringLiteral("BJ0001");         // taxi company code
    // The driving-licence number, unique among the drivers (the wallet finds a driver by it); empty:
    // one of the driver's own, made from its id.
    QString drivingLicence;
    bool paymentCodes = false;  // give the driver rendered Alipay and WeChat payment QR images
};

// What the model holds about a driver (the credentials stay hashed inside).
struct DriverState {
    qint64 id = 0;
    QString mobile;
    QString name;
    qint64 cityId = 0;
    QString deviceId;       // device of the current login
    QString pushToken;      // "apns_token" of the last token login: where pushes go
    bool hasPassword = false;
    bool loggedIn = false;  // holds a login token
    // From the location server:
    bool online = false;    // has reported since the server started and has not marked itself offline
    bool hasPosition = false;
    double latitude = 0;
    double longitude = 0;
    int duty = 0;           // duty state of the last report (1..4), 0 before any
    int reportCity = 0;     // city field of the last report
    qint64 lastReportMs = 0;
    QHostAddress udpAddress;  // where its datagrams go: the sender of its last report
    quint16 udpPort = 0;
    QString wxQr;           // relative paths of its payment QR images, empty when none
    QString alipayQr;
    // Real-name certification: the legal name and, masked, the ID-card and bank-card numbers.
    bool certified = false;
    QString realName;
    QString idCardMasked;    // first 3 and last 4 characters
    QString bankCardMasked;  // last 4 digits
};

// ----------------------------------------------------------------------------------------------
// Orders

struct OrderSpec {
    enum Type { Immediate = 1, Appointment = 2 };
    int type = Immediate;
    // The order is made for this driver ("assign" 1 in its offer). Without a point below, the pickup
    // is placed at a random distance from the driver's last reported position...
    qint64 nearDriverId = 0;
    double minDistanceMeters = 300;
    double maxDistanceMeters = 1500;
    // ...but a point given is always where the pickup is (degrees; both or neither)...
    std::optional<double> latitude;
    std::optional<double> longitude;
    // ...and with neither (or when the driver has no position yet), it is here.
    static constexpr double kDefaultLatitude = 39.915119;
    static constexpr double kDefaultLongitude = 116.403963;
    QString startAddr;       // empty: a made-up street address
    QString endAddr;         // empty: a destination from the built-in list (see hasDestination)
    bool hasDestination = true;  // false: no destination point ("end_lat"/"end_lng" 0)
    QDateTime useTime;       // appointment: empty means two hours from now; immediate: always now
    double money = 0;        // dispatch fee in yuan
    QString passengerWords;
    QString prefix;          // "prefix_bd", read aloud before the order sentence
    QString voiceClip;       // one of OperatorServer::voiceClips(), empty for no clip
    bool destinationSpoken = false;  // "sound_type" 0 (destination in the clip) instead of 1
    QString passengerMobile = QStringLiteral("13900000001");
    bool paysOnline = true;  // false: the passenger pays the driver in cash
    double coupon = 0;       // part of an online payment covered by a coupon
    double award = 0;        // the operator's reward to the driver
    qint64 cityId = 0;       // 0: the driver's city, or 131
    bool dispatch = true;    // offer it at once to the drivers around (by datagram and push)
};

// ----------------------------------------------------------------------------------------------
// Faults a test can put on an operation ("Order/takeOrder4", "markIOSOffline", ...).

struct Fault {
    enum Kind {
        Delay,       // answer normally, after delayMs
        ErrorReply,  // {"error": errorCode, "errormsg": errorMessage}; the model is not touched
        NonJson,     // HTTP 200 with an HTML body
        Http500,     // HTTP 500 with an HTML error page
        Drop,        // the answer breaks off and the connection closes (a transport failure at the app)
        Reply,       // HTTP 200 with replyBody as the JSON body; the model is not touched
    };
    Kind kind = Delay;
    int delayMs = 0;          // applies to every kind: the outcome comes after this delay
    int times = -1;           // how many requests it affects; -1 until cleared
    int errorCode = 1;
    QString errorMessage = QStringLiteral("服务器繁忙，请稍后再试");
    QJsonObject replyBody{};  // Reply: the body sent
    int httpStatus = 200;     // ErrorReply and Reply: the status their JSON body is sent with

    static Fault slow(int ms) { return {Delay, ms}; }
    static Fault error(int code, const QString &message, int httpStatus = 200)
    {
        Fault fault{ErrorReply, 0, -1, code, message};
        fault.httpStatus = httpStatus;
        return fault;
    }
    static Fault nonJson() { return {NonJson}; }
    static Fault http500() { return {Http500}; }
    static Fault drop() { return {Drop}; }
    static Fault reply(const QJsonObject &body)
    {
        Fault fault{Reply};
        fault.replyBody = body;
        return fault;
    }
};

// ----------------------------------------------------------------------------------------------
// Logs

enum class SignatureCheck {
    NotRequired,  // media, pages, the offline mark
    Valid,
    Missing,      // no "sign" or no "timestamp"
    Mismatch,     // the digest does not match the operation's values
    Stale,        // the digest matches, the timestamp is outside the window
};
QString signatureCheckName(SignatureCheck check);

struct UploadedFile {
    QString fieldName;
    QString fileName;
    QString contentType;
    QByteArray data;
};

// Times in microseconds of the machine's monotonic clock (OperatorClock::monotonicUs()) are for
// measuring: the same clock in every process of the machine, unlike the operator's own time.

struct RequestRecord {
    int id = 0;                // 1, 2, ... in arrival order
    qint64 receivedMs = 0;
    qint64 receivedUs = 0;     // monotonic
    QString server;            // "api", "media" or "location"
    QString operation;         // "Order/takeOrder4", "markIOSOffline", or the media path
    QString method;            // "POST", "GET"
    QByteArray contentType;
    QByteArray rawBody;
    // The parameters as the app meant them: form-decoded, with the app's "%26" and "%3D" undone.
    QList<QPair<QString, QString>> fields;
    QList<UploadedFile> files;
    SignatureCheck signature = SignatureCheck::NotRequired;
    QString expectedSign;      // what "sign" should have been (empty when not required)
    QString fault;             // the fault applied, empty when none
    bool answered = false;
    int status = 0;            // HTTP status sent; 0 when dropped or not yet answered
    QByteArray replyBody;
    // The request alone was larger than the request log's byte bound: its raw body, file contents,
    // field values and reply are not kept.
    bool contentDropped = false;
    // Fields of the request beyond the ones the log keeps (the first kLoggedFields, in body order).
    int fieldsDropped = 0;
    static constexpr int kLoggedFields = 1000;

    QString field(const QString &name) const;  // "" when absent
    bool hasField(const QString &name) const;
};

struct DatagramRecord {
    quint64 messageId = 0;
    qint64 driverId = 0;
    QJsonObject body;
    QByteArray bytes;          // the datagram as sent
    QHostAddress address;
    quint16 port = 0;
    QString deviceId;          // the device of the login it was meant for
    qint64 firstSentMs = 0;
    qint64 firstSentUs = 0;    // monotonic, as the first send began
    int sends = 0;             // 1 + resends
    bool acknowledged = false;
};

struct AckRecord {
    qint64 receivedMs = 0;
    qint64 receivedUs = 0;     // monotonic
    qint64 driverId = 0;
    quint64 messageId = 0;
    bool matched = false;      // it acknowledged a datagram sent to that driver
};

struct ReportRecord {
    qint64 receivedMs = 0;
    qint64 driverId = 0;
    int city = 0;
    int duty = 0;
    quint32 longitudeRaw = 0;  // millionths of a degree, as on the wire
    quint32 latitudeRaw = 0;
    QHostAddress from;
    quint16 port = 0;
    bool knownDriver = false;
};

struct PushRecord {
    qint64 id = 0;
    QString token;
    QJsonObject payload;
    int deliveries = 0;        // times it was written to a connected device
    bool acknowledged = false;
};

struct SmsRecord {
    qint64 sentMs = 0;
    QString mobile;
    QString code;
};

// ----------------------------------------------------------------------------------------------

class OperatorCore;

class OperatorServer : public QObject {
    Q_OBJECT
public:
    explicit OperatorServer(Options options = Options::forTests(), QObject *parent = nullptr);
    ~OperatorServer() override;

    // Opens the database (creating the schema and the catalogue of companies, advertisement and app
    // version on first use) and binds every server. False with a reason when any step fails.
    bool start(QString *error = nullptr);
    void stop();
    bool isRunning() const;
    // The location server alone goes away and comes back on the port it had, as after a restart of
    // that machine: the drivers count as offline until they report again.
    void stopLocationServer();
    bool restartLocationServer(QString *error = nullptr);

    quint16 apiPort() const;
    quint16 locationUdpPort() const;
    quint16 locationHttpPort() const;
    quint16 pushPort() const;
    // "127.0.0.1:<apiPort>", the value for OUXUN_API_HOST.
    QString apiHost() const;
    const Options &options() const;

    // The server's clock (signature window, order and SMS times, the launch advertisement's dates).
    // Tests whose app runs on a manual clock pass that clock here, before start(). Milliseconds since
    // the epoch.
    void setTimeSource(std::function<qint64()> msSinceEpoch);
    qint64 nowMs() const;
    // Writes a line to the operator's log (the "ouxun.operator" category and logLine), its control
    // characters shown as escapes ("\n", "\x00"), so that text a peer sent cannot start a line.
    void log(const QString &line);
    // Changes the delays of Options at run time.
    void setPassengerDelays(int payDelayMs, int rateDelayMs);

    // --- drivers -------------------------------------------------------------------------------
    // Adds a driver (or replaces the credentials of the one with that mobile number); its id.
    qint64 seedDriver(const DriverSeed &seed);
    std::optional<DriverState> driver(qint64 id) const;
    std::optional<DriverState> driverByMobile(const QString &mobile) const;
    QList<DriverState> drivers() const;
    // The profile object that the login operations answer for this driver (without "login_token").
    QJsonObject driverProfile(qint64 id) const;

    // --- orders --------------------------------------------------------------------------------
    // Makes an order (and offers it when spec.dispatch); its id, or 0 with a reason.
    qint64 makeOrder(const OrderSpec &spec, QString *error = nullptr);
    // Offers a waiting order again to the drivers around it; the number of drivers reached.
    int dispatchOrder(qint64 orderId);
    // The order record exactly as "Order/getOrderById" answers it (without "error"/"errormsg");
    // empty when there is no such order.
    QJsonObject order(qint64 orderId) const;
    QList<QJsonObject> orders() const;
    // The passenger's side of an order:
    bool cancelOrderByPassenger(qint64 orderId);  // 0 -> 98 (withdrawn), 1..3 -> 99 (cancelled)
    bool passengerPays(qint64 orderId);           // 3 -> 100, paid online
    bool passengerRates(qint64 orderId, int score);  // 100 -> 101 with "tcer_score"
    // An order in a driver's hands in a state reached before, without telling anybody (OrderBook).
    bool placeOrderWithDriver(qint64 orderId, qint64 driverId, int state, double fare = 0, int passengerScore = 0);

    // --- wallets -------------------------------------------------------------------------------
    // A driver's balance, amount under review, card, whether a withdrawal password is set, and rows.
    QJsonObject wallet(qint64 driverId) const;
    // Adds a ledger row in whole fen (negative: a withdrawal under review, state 0); its id or 0.
    qint64 addWalletEntry(qint64 driverId, qint64 fen, int state, const QString &description);
    // Pays out (approve) or rejects a withdrawal under review; false when the row is none.
    bool reviewWithdrawal(qint64 entryId, bool approve);

    // Names of the passenger voice clips served under /taxi/ (for OrderSpec::voiceClip).
    QStringList voiceClips() const;

    // --- messages to a driver ------------------------------------------------------------------
    enum Channel { ByDatagram = 1, ByPush = 2 };
    Q_DECLARE_FLAGS(Channels, Channel)
    // Sends a message body ({"msg_type": ...}) to a driver by datagram (with resends) and/or by push
    // (the body's keys beside an "aps" entry). Returns the datagram's message id, 0 when no datagram
    // went out (driver offline).
    quint64 sendMessage(qint64 driverId, const QJsonObject &body, Channels channels = Channels(ByDatagram | ByPush));
    // A system message (msg_type 3) by both channels.
    quint64 sendSystemMessage(qint64 driverId, const QString &content);
    // Raw bytes to the driver's last report address, as they are, without tracking or resends
    // (for malformed datagrams). False when the driver has no address.
    bool sendRawDatagram(qint64 driverId, const QByteArray &bytes);
    // A push payload to a device token, delivered now or when the device registers; the push id.
    qint64 push(const QString &deviceToken, const QJsonObject &payload);
    // The token the push gateway gives to an installation id.
    static QString pushTokenFor(const QString &installationId);
    // Device tokens now connected to the gateway.
    QStringList connectedPushDevices() const;

    // --- faults --------------------------------------------------------------------------------
    void setFault(const QString &operation, const Fault &fault);
    void clearFault(const QString &operation);
    void clearFaults();

    // --- logs ----------------------------------------------------------------------------------
    QList<RequestRecord> requests() const;
    QList<RequestRecord> requests(const QString &operation) const;
    std::optional<RequestRecord> lastRequest(const QString &operation) const;
    void clearRequests();
    QList<DatagramRecord> datagrams() const;
    QList<AckRecord> acknowledgements() const;
    // The drivers' reports and the unknown senders' (kept apart, see logEntries), in the order they came.
    QList<ReportRecord> reports() const;
    QList<PushRecord> pushes() const;
    QList<SmsRecord> smsMessages() const;
    QString lastSmsCode(const QString &mobile) const;
    // SMS codes the store holds: those sent within their lifetime (expired ones are removed).
    int smsCodesKept() const;
    // Suggestions drivers sent ("More/feedForCity"), oldest first: mobile, device_type, city_id, content, created_ms.
    QList<QVariantMap> feedback() const;

    // --- catalogue -----------------------------------------------------------------------------
    // "More/update": the current version number, its note and download address (empty: the
    // operator's own download page).
    void setAppVersion(int maxVersion, const QString &note, const QString &url = QString());
    // Replaces the launch advertisement of a city (0: every city). Fields as "Ad/getAdForCity"
    // answers them; "id", "version", "duration", "start_time", "end_time", "name", "title", "content",
    // "pic_url", "url" are taken when present, the others keep the built-in ones. An empty "url"
    // means the operator's own advertisement page. Returns the advertisement id.
    qint64 setAdvertisement(qint64 cityId, const QJsonObject &fields);
    // Companies of "Tc/getCompanysByCity" ("tc_name", "simple_name", "city_id", "name").
    void addCompany(const QJsonObject &company);

signals:
    void requestReceived(int id);
    void requestAnswered(int id);
    void reportReceived(qint64 driverId);
    void datagramSent(quint64 messageId, qint64 driverId);
    void acknowledgementReceived(quint64 messageId, qint64 driverId);
    void pushDeviceRegistered(const QString &token, const QString &installationId);
    void pushDelivered(qint64 pushId, const QString &token);
    void pushAcknowledged(qint64 pushId);
    void smsSent(const QString &mobile, const QString &code);
    void orderChanged(qint64 orderId, int state);
    // Every line of the operator's log (also written to the "ouxun.operator" logging category).
    void logLine(const QString &line);

private:
    std::unique_ptr<OperatorCore> core_;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(OperatorServer::Channels)

} // namespace OuxunOperator
