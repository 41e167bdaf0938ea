#pragma once

#include "BoundedLog.h"
#include "CountsPerSecond.h"
#include "LocationWire.h"
#include "OperatorServer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QUdpSocket>

namespace OuxunOperator {

class OperatorClock;
class OperatorStore;

// The location server's UDP side: takes the drivers' 26-byte reports (position, city, duty state and,
// from the sender address, where the driver's datagrams go), sends messages with fresh 64-bit ids,
// takes the 18-byte acknowledgements and sends a message again while none came, a bounded number of
// times.
//
// Anybody may send datagrams to it. Those it refuses (of another size, without the header, reports whose
// values lie outside what the report defines, or acknowledging nothing sent) are counted, and the log gets one line a second with the count while
// they come. Reports from unknown senders are kept apart from the drivers' own, each bounded on its
// own, so that a flood of them cannot push the drivers' reports out.
class LocationServer : public QObject {
    Q_OBJECT
public:
    LocationServer(OperatorStore &store, OperatorClock &clock, QObject *parent = nullptr);
    ~LocationServer() override;

    bool start(const QHostAddress &address, quint16 port, QString *error);
    void stop();
    quint16 port() const;
    void setResend(int intervalMs, int maxResends);

    // Sends a message body to the driver's last report address; its id, 0 when the driver is not
    // online (never reported since start, or marked offline).
    quint64 send(qint64 driverId, const QJsonObject &body);
    bool sendRaw(qint64 driverId, const QByteArray &bytes);
    // A fresh message id that no datagram uses (for a push that went without its datagram).
    quint64 reserveMessageId() { return nextMessageId(); }

    QList<DatagramRecord> datagrams() const { return datagrams_.entries(); }
    QList<AckRecord> acknowledgements() const { return acks_.entries(); }
    // The reports kept, the drivers' and the unknown senders', in the order they came.
    QList<ReportRecord> reports() const;
    // Entries each of the logs keeps; older ones are dropped first.
    void setLogCapacity(qsizetype entries);

signals:
    void reportReceived(qint64 driverId, bool knownDriver);
    void datagramSent(quint64 messageId, qint64 driverId);
    void acknowledgementReceived(quint64 messageId, qint64 driverId);
    void logLine(const QString &line);

private:
    struct Endpoint {
        QHostAddress address;
        quint16 port = 0;
        QString deviceId; // the device of the driver's login at the time
    };
    std::optional<Endpoint> endpointOf(qint64 driverId) const;
    quint64 nextMessageId();
    void readPending();
    void handleReport(const QByteArray &datagram, const QHostAddress &from, quint16 port);
    void handleAck(const QByteArray &datagram, const QHostAddress &from);
    void resend(quint64 messageId);
    void forget(quint64 messageId);
    enum Refusal {
        OtherSize,
        NoReportHeader,
        NoAckHeader,
        UnknownMessage,
        PositionOffTheEarth,
        UnknownDutyState,
        UnknownCity,
        RefusalKinds
    };
    // Why a report of the right size and header is refused, if it is: a position outside the earth's
    // ranges, a duty state other than 1 to 4, or a city that is neither one the operator serves nor the
    // sender's own.
    std::optional<Refusal> refusalOf(const LocationWire::Report &report) const;
    void refuse(Refusal kind, const QHostAddress &from);

    OperatorStore &store_;
    OperatorClock &clock_;
    QPointer<QUdpSocket> socket_;
    int resendIntervalMs_ = 3000;
    int maxResends_ = 3;
    quint64 lastMessageId_ = 0;
    BoundedLog<DatagramRecord> datagrams_{Options().logEntries};
    QHash<quint64, qint64> datagramIndex_;  // message id -> sequence number in datagrams_
    QHash<quint64, QTimer *> resendTimers_;
    BoundedLog<AckRecord> acks_{Options().logEntries};
    // A report and its place among all the reports that came.
    struct KeptReport {
        qint64 arrival = 0;
        ReportRecord record;
    };
    qint64 reportsArrived_ = 0;
    BoundedLog<KeptReport> driverReports_{Options().logEntries};
    BoundedLog<KeptReport> strangerReports_{Options().logEntries};
    // Refused datagrams, logged as one line a second.
    CountsPerSecond refusals_;
    QHostAddress lastRefusedFrom_;
};

} // namespace OuxunOperator
