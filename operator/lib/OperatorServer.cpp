/*
 * Assembles the operator from its services and exposes them to tests and tools through
 * OperatorServer. OperatorCore owns the clock, store, media library, location server, push gateway
 * and messenger, along with the account, order, wallet, API and HTTP front services; each is built
 * with references to those declared before it. The constructor wires their log lines and events to
 * OperatorServer's signals, and links order payment and certification to the wallet. start() opens
 * the store, applies the Options to every service and then opens the listeners, while stop()
 * closes them and the store. Options reads ports and the signing salt from the environment.
 */
#include "OperatorServer.h"

#include "AccountService.h"
#include "BusinessApi.h"
#include "HttpFront.h"
#include "LocationServer.h"
#include "LogText.h"
#include "MediaLibrary.h"
#include "Messenger.h"
#include "OperatorClock.h"
#include "OperatorStore.h"
#include "OrderBook.h"
#include "WalletService.h"
#include "PushGateway.h"

#include <QLoggingCategory>
#include <QProcessEnvironment>

#include "OuxunWire.h"

Q_LOGGING_CATEGORY(lcOperator, "ouxun.operator")

namespace OuxunOperator {

// A value outside the enum falls through to an empty string.
QString signatureCheckName(SignatureCheck check)
{
    switch (check) {
    case SignatureCheck::NotRequired: return QStringLiteral("not required");
    case SignatureCheck::Valid: return QStringLiteral("valid");
    case SignatureCheck::Missing: return QStringLiteral("missing");
    case SignatureCheck::Mismatch: return QStringLiteral("mismatch");
    case SignatureCheck::Stale: return QStringLiteral("stale");
    }
    return QString();
}

// Searches from the end, so a parameter sent twice reports its last value. An absent one gives an
// empty string, which hasField tells apart from a sent empty value.
QString RequestRecord::field(const QString &name) const
{
    for (auto it = fields.crbegin(); it != fields.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return QString();
}

bool RequestRecord::hasField(const QString &name) const
{
    for (const auto &pair : fields) {
        if (pair.first == name)
            return true;
    }
    return false;
}

namespace {

// An unset or non-numeric variable fails toInt and gives the fallback, as does a number outside
// 0..65535. "0" is kept, and it lets the system pick a port.
quint16 portFromEnvironment(const char *name, quint16 fallback)
{
    bool ok = false;
    const int port = qEnvironmentVariable(name).toInt(&ok);
    return ok && port >= 0 && port <= 65535 ? quint16(port) : fallback;
}

QByteArray saltFromEnvironment()
{
    // An unset or empty OUXUN_SIGN_SALT falls back to the wire's default salt.
    const QByteArray salt = qgetenv("OUXUN_SIGN_SALT");
    return salt.isEmpty() ? QByteArray(OuxunWire::kDefaultSignSalt) : salt;
}

} // namespace

Options Options::fromEnvironment()
{
    Options options;
    // OUXUN_API_HOST is "host" or "host:port" as the app dials it; the operator takes its port.
    QString apiHost = qEnvironmentVariable("OUXUN_API_HOST", QString::fromLatin1(OuxunWire::kDefaultApiHost));
    const qsizetype colon = apiHost.lastIndexOf(QLatin1Char(':'));
    bool ok = false;
    const int apiPort = colon >= 0 ? apiHost.mid(colon + 1).toInt(&ok) : 80;
    options.apiPort = quint16(colon < 0 ? 80 : (ok && apiPort >= 0 && apiPort <= 65535 ? apiPort : 8080));
    options.locationUdpPort = portFromEnvironment("OUXUN_LOCATION_UDP_PORT", OuxunWire::kDefaultLocationUdpPort);
    options.locationHttpPort = portFromEnvironment("OUXUN_LOCATION_HTTP_PORT", OuxunWire::kDefaultLocationHttpPort);
    options.pushPort = portFromEnvironment("OUXUN_PUSH_PORT", OuxunWire::kDefaultPushPort);
    options.signSalt = saltFromEnvironment();
    return options;
}

Options Options::forTests()
{
    // Port 0 for every listener lets the system choose free ports; the ports actually bound are
    // read back through apiPort() and its siblings.
    Options options;
    options.apiPort = 0;
    options.locationUdpPort = 0;
    options.locationHttpPort = 0;
    options.pushPort = 0;
    options.signSalt = saltFromEnvironment();
    return options;
}

// Everything the server is made of, in the order it is built.
class OperatorCore {
public:
    // C++ builds members in declaration order, not initializer order. Each service receives only
    // members declared above it, so no reference points to an object not yet built; reordering the
    // declarations would break that.
    explicit OperatorCore(Options options)
        : options(std::move(options)),
          media(store),
          location(store, clock),
          push(store, clock),
          messenger(store, location, push),
          accounts(store, clock, messenger, media),
          orders(store, clock, messenger),
          wallet(store, clock, accounts),
          api(store, clock, accounts, orders, wallet, media),
          http(clock, api, media)
    {
    }

    // A copy that setPassengerDelays may change, so a later start() applies the current values.
    Options options;
    OperatorClock clock;
    OperatorStore store;
    MediaLibrary media;
    LocationServer location;
    PushGateway push;
    Messenger messenger;
    AccountService accounts;
    OrderBook orders;
    WalletService wallet;
    BusinessApi api;
    HttpFront http;
    bool running = false;
    // The UDP port bound before stopLocationServer, kept so a restart can rebind it even when the
    // options asked for port 0.
    quint16 stoppedLocationPort = 0;
};

OperatorServer::OperatorServer(Options options, QObject *parent)
    : QObject(parent), core_(std::make_unique<OperatorCore>(std::move(options)))
{
    // Every service's logLine goes through log(), so all lines get the same cutting and escaping.
    auto log = [this](const QString &line) { this->log(line); };
    connect(&core_->location, &LocationServer::logLine, this, log);
    connect(&core_->push, &PushGateway::logLine, this, log);
    connect(&core_->accounts, &AccountService::logLine, this, log);
    connect(&core_->orders, &OrderBook::logLine, this, log);
    connect(&core_->wallet, &WalletService::logLine, this, log);
    // A paid order credits its driver's wallet.
    connect(&core_->orders, &OrderBook::orderPaid, &core_->wallet, &WalletService::creditOrder);
    // Fares are paid to the card of the real-name certification, when the wallet has none.
    connect(&core_->accounts, &AccountService::certified, &core_->wallet, &WalletService::keepCertifiedCard);
    connect(&core_->http, &HttpFront::logLine, this, log);

    connect(&core_->http, &HttpFront::requestReceived, this, &OperatorServer::requestReceived);
    connect(&core_->http, &HttpFront::requestAnswered, this, &OperatorServer::requestAnswered);
    connect(&core_->location, &LocationServer::reportReceived, this,
            [this](qint64 driverId, bool known) {
                // Only reports from drivers the location server knows are passed on.
                if (known)
                    emit reportReceived(driverId);
            });
    connect(&core_->location, &LocationServer::datagramSent, this, &OperatorServer::datagramSent);
    connect(&core_->location, &LocationServer::acknowledgementReceived, this, &OperatorServer::acknowledgementReceived);
    connect(&core_->push, &PushGateway::registered, this, &OperatorServer::pushDeviceRegistered);
    connect(&core_->push, &PushGateway::delivered, this, &OperatorServer::pushDelivered);
    connect(&core_->push, &PushGateway::acknowledged, this, &OperatorServer::pushAcknowledged);
    connect(&core_->accounts, &AccountService::smsSent, this, &OperatorServer::smsSent);
    connect(&core_->orders, &OrderBook::orderChanged, this, &OperatorServer::orderChanged);
}

OperatorServer::~OperatorServer() { stop(); }

bool OperatorServer::start(QString *error)
{
    // Calling stop() first lets start() be called on a running server: the old listeners and store
    // close before reopening.
    stop();
    OperatorCore &c = *core_;
    QString reason;
    // The store must be open before the catalogue is seeded and before any listener can hand a
    // request to a service.
    bool ok = c.store.open(c.options.databasePath, &reason);
    if (ok) {
        c.api.seedCatalogue();
        // Every setting is applied before the listeners start, so the first request already sees
        // them.
        c.orders.setPassengerDelays(c.options.passengerPayDelayMs, c.options.passengerRateDelayMs);
        c.orders.setDispatchRadius(c.options.dispatchRadiusMeters);
        c.location.setResend(c.options.resendIntervalMs, c.options.maxResends);
        c.http.setSignature(c.options.signSalt, c.options.signatureWindowSeconds);
        c.http.setLogCapacity(c.options.logEntries, c.options.logBytes);
        c.http.setLimits(HttpLimits::of(c.options));
        c.push.setLimits(PushGateway::Limits::of(c.options));
        c.location.setLogCapacity(c.options.logEntries);
        c.accounts.setLogCapacity(c.options.logEntries);
        // The && chain stops at the first listener that fails, keeping its reason; later listeners
        // are not started.
        ok = c.location.start(c.options.bindAddress, c.options.locationUdpPort, &reason)
            && c.push.start(c.options.bindAddress, c.options.pushPort, &reason)
            && c.http.start(c.options.bindAddress, c.options.apiPort, c.options.locationHttpPort, &reason);
    }
    if (!ok) {
        // Closes whatever did open, including the store, so a failed start leaves nothing half
        // running.
        stop();
        if (error)
            *error = reason;
        qCWarning(lcOperator).noquote() << reason;
        return false;
    }
    // running turns true only after every listener is up.
    c.running = true;
    log(QStringLiteral("operator listening on %1: business API %2, location UDP %3, location HTTP %4, push %5")
            .arg(c.options.bindAddress.toString())
            .arg(apiPort())
            .arg(locationUdpPort())
            .arg(locationHttpPort())
            .arg(pushPort()));
    return true;
}

void OperatorServer::stop()
{
    // Listeners close before the store, so a request can no longer arrive once the store is
    // closed.
    core_->http.stop();
    core_->push.stop();
    core_->location.stop();
    core_->store.close();
    core_->running = false;
}

void OperatorServer::log(const QString &line)
{
    // Every line of the log passes here, with whatever a peer sent in it: one event stays one line, of
    // a bounded length (peer text is cut where it is put into a line; this bounds the rest).
    const QString safe = escapedForLog(cutForLog(line, kLogLineChars));
    qCInfo(lcOperator).noquote() << safe;
    emit logLine(safe);
}

void OperatorServer::stopLocationServer()
{
    // The port is remembered only while one is bound, so stopping twice keeps the first port
    // rather than 0.
    if (const quint16 port = core_->location.port())
        core_->stoppedLocationPort = port;
    core_->location.stop();
    log(QStringLiteral("location server stopped"));
}

bool OperatorServer::restartLocationServer(QString *error)
{
    // A running server keeps its port. A stopped one reuses the remembered port, which is 0 if it
    // was never stopped, letting the system pick.
    const quint16 port = core_->location.port() ? core_->location.port() : core_->stoppedLocationPort;
    QString reason;
    if (!core_->location.start(core_->options.bindAddress, port, &reason)) {
        if (error)
            *error = reason;
        return false;
    }
    log(QStringLiteral("location server back on UDP %1").arg(port));
    return true;
}

bool OperatorServer::isRunning() const { return core_->running; }
quint16 OperatorServer::apiPort() const { return core_->http.apiPort(); }
quint16 OperatorServer::locationUdpPort() const { return core_->location.port(); }
quint16 OperatorServer::locationHttpPort() const { return core_->http.locationHttpPort(); }
quint16 OperatorServer::pushPort() const { return core_->push.port(); }

QString OperatorServer::apiHost() const
{
    QHostAddress address = core_->options.bindAddress;
    if (address == QHostAddress::Any || address == QHostAddress::AnyIPv4 || address == QHostAddress::AnyIPv6)
        address = QHostAddress(QHostAddress::LocalHost);
    const QString host = address.protocol() == QAbstractSocket::IPv6Protocol ? QStringLiteral("[%1]").arg(address.toString())
                                                                             : address.toString();
    return QStringLiteral("%1:%2").arg(host).arg(apiPort());
}

const Options &OperatorServer::options() const { return core_->options; }
void OperatorServer::setTimeSource(std::function<qint64()> msSinceEpoch) { core_->clock.setSource(std::move(msSinceEpoch)); }
qint64 OperatorServer::nowMs() const { return core_->clock.nowMs(); }

void OperatorServer::setPassengerDelays(int payDelayMs, int rateDelayMs)
{
    // Also kept in options, so a later start() applies these delays again rather than the ones the
    // server began with.
    core_->options.passengerPayDelayMs = payDelayMs;
    core_->options.passengerRateDelayMs = rateDelayMs;
    core_->orders.setPassengerDelays(payDelayMs, rateDelayMs);
}

qint64 OperatorServer::seedDriver(const DriverSeed &seed) { return core_->accounts.seed(seed); }
std::optional<DriverState> OperatorServer::driver(qint64 id) const { return core_->accounts.state(id); }

std::optional<DriverState> OperatorServer::driverByMobile(const QString &mobile) const
{
    const auto id = core_->accounts.idOfMobile(mobile);
    // nullopt when no driver has that mobile.
    return id ? core_->accounts.state(*id) : std::nullopt;
}

QList<DriverState> OperatorServer::drivers() const { return core_->accounts.all(); }
QJsonObject OperatorServer::driverProfile(qint64 id) const { return core_->accounts.profile(id); }

qint64 OperatorServer::makeOrder(const OrderSpec &spec, QString *error) { return core_->orders.make(spec, error); }
int OperatorServer::dispatchOrder(qint64 orderId) { return core_->orders.dispatch(orderId); }
QJsonObject OperatorServer::order(qint64 orderId) const { return core_->orders.record(orderId); }
QList<QJsonObject> OperatorServer::orders() const { return core_->orders.all(); }
bool OperatorServer::cancelOrderByPassenger(qint64 orderId) { return core_->orders.cancelByPassenger(orderId); }
bool OperatorServer::passengerPays(qint64 orderId) { return core_->orders.passengerPays(orderId); }
QJsonObject OperatorServer::wallet(qint64 driverId) const { return core_->wallet.describe(driverId); }
qint64 OperatorServer::addWalletEntry(qint64 driverId, qint64 fen, int state, const QString &description)
{
    return core_->wallet.addEntry(driverId, fen, state, description);
}
bool OperatorServer::reviewWithdrawal(qint64 entryId, bool approve) { return core_->wallet.review(entryId, approve); }
bool OperatorServer::passengerRates(qint64 orderId, int score) { return core_->orders.passengerRates(orderId, score); }
bool OperatorServer::placeOrderWithDriver(qint64 orderId, qint64 driverId, int state, double fare, int passengerScore)
{
    return core_->orders.placeWithDriver(orderId, driverId, state, fare, passengerScore);
}
QStringList OperatorServer::voiceClips() const { return MediaLibrary::voiceClipNames(); }

quint64 OperatorServer::sendMessage(qint64 driverId, const QJsonObject &body, Channels channels)
{
    quint64 id = 0;
    // The datagram goes first so its id reaches the push. With push alone, id stays 0: Messenger
    // reserves one for a new order's payload, and this method returns 0.
    if (channels.testFlag(ByDatagram))
        id = core_->messenger.datagram(driverId, body);
    if (channels.testFlag(ByPush))
        core_->messenger.push(driverId, body, id);
    return id;
}

quint64 OperatorServer::sendSystemMessage(qint64 driverId, const QString &content)
{
    return sendMessage(driverId, Messenger::system(content));
}

bool OperatorServer::sendRawDatagram(qint64 driverId, const QByteArray &bytes) { return core_->location.sendRaw(driverId, bytes); }
qint64 OperatorServer::push(const QString &deviceToken, const QJsonObject &payload) { return core_->push.push(deviceToken, payload); }
QString OperatorServer::pushTokenFor(const QString &installationId) { return PushGateway::tokenFor(installationId); }
QStringList OperatorServer::connectedPushDevices() const { return core_->push.connectedTokens(); }

void OperatorServer::setFault(const QString &operation, const Fault &fault) { core_->http.setFault(operation, fault); }
void OperatorServer::clearFault(const QString &operation) { core_->http.clearFault(operation); }
void OperatorServer::clearFaults() { core_->http.clearFaults(); }

QList<RequestRecord> OperatorServer::requests() const { return core_->http.requests(); }

QList<RequestRecord> OperatorServer::requests(const QString &operation) const
{
    // Keeps the recorded order; lastRequest takes the last of these matches.
    QList<RequestRecord> result;
    for (const RequestRecord &record : core_->http.requests()) {
        if (record.operation == operation)
            result.append(record);
    }
    return result;
}

std::optional<RequestRecord> OperatorServer::lastRequest(const QString &operation) const
{
    const QList<RequestRecord> all = requests(operation);
    if (all.isEmpty())
        return std::nullopt;
    return all.last();
}

void OperatorServer::clearRequests() { core_->http.clearRequests(); }
QList<DatagramRecord> OperatorServer::datagrams() const { return core_->location.datagrams(); }
QList<AckRecord> OperatorServer::acknowledgements() const { return core_->location.acknowledgements(); }
QList<ReportRecord> OperatorServer::reports() const { return core_->location.reports(); }
QList<PushRecord> OperatorServer::pushes() const { return core_->push.pushes(); }
QList<SmsRecord> OperatorServer::smsMessages() const { return core_->accounts.smsMessages(); }

int OperatorServer::smsCodesKept() const { return core_->accounts.codesKept(); }

QList<QVariantMap> OperatorServer::feedback() const { return core_->api.feedbackReceived(); }

QString OperatorServer::lastSmsCode(const QString &mobile) const
{
    const QList<SmsRecord> all = core_->accounts.smsMessages();
    // Scans from the end of smsMessages(), so a mobile sent several codes gives the last one
    // recorded; "" when it was sent none.
    for (auto it = all.crbegin(); it != all.crend(); ++it) {
        if (it->mobile == mobile)
            return it->code;
    }
    return QString();
}

void OperatorServer::setAppVersion(int maxVersion, const QString &note, const QString &url)
{
    core_->api.setAppVersion(maxVersion, note, url);
}

qint64 OperatorServer::setAdvertisement(qint64 cityId, const QJsonObject &fields)
{
    return core_->api.setAdvertisement(cityId, fields);
}

void OperatorServer::addCompany(const QJsonObject &company) { core_->accounts.addCompany(company); }

} // namespace OuxunOperator
