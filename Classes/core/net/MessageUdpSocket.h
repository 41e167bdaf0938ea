#pragma once

#include "Clock.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QObject>
#include <QPointer>
#include <QUdpSocket>
#include <functional>

class KJAudioHelper;

// The real-time link to the location server: one unconnected UDP socket that reports the driver's
// id, city, duty state and position every 5 seconds, and receives the datagrams the server pushes
// on it. A new message is acknowledged, decoded and dispatched; a repeat is dropped silently.
// Only datagrams from the location server's own address and port are read.
//
// The location server is AppSettings::locationHost() and locationUdpPort() (OUXUN_LOCATION_HOST,
// OUXUN_LOCATION_UDP_PORT): tests point them at a socket of their own on 127.0.0.1.
//
// A host given by name is looked up when a socket is made, on every tick while no address is known
// and after every failed send; until the first answer the due report waits and nothing is read, and
// both follow as soon as the name resolves. A later failed lookup keeps the address last known.
class MessageUdpSocket : public QObject {
    Q_OBJECT
public:
    // Looks a host name up and calls `done` once with the answer, unless `context` is gone first.
    using HostLookup = std::function<void(const QString &name, QObject *context,
                                          std::function<void(const QHostInfo &)> done)>;
    // Tests answer lookups by hand; an empty one goes back to QHostInfo.
    static void setHostLookup(HostLookup lookup);

    static MessageUdpSocket &defaultUdpSocket();
    // Tests: closes the channel for good and forgets it; the next defaultUdpSocket() makes a new one.
    static void resetDefaultUdpSocket();

    // Starts or restarts the channel (the arguments are not used: the report always goes to the
    // location server): a socket when there is none, and a report now and then every 5 seconds.
    void connectedToHost(const QString &host, quint16 port, bool reaeat);
    // Sends one report of the stored driver; nothing while no driver is stored.
    void sendDataToHost();
    // Closes the channel on purpose: no timer, no reports, the socket closing.
    void cutOfUdpSocket();

    // The datagram reader, for one datagram. Anything not from the location server is ignored.
    void receiveDatagram(const QByteArray &datagram, const QHostAddress &sender, quint16 senderPort);

    QUdpSocket *udpSocket() const { return udpSocket_; }
    Timer *connectedTimer() const { return connectedTimer_; }
    double timerRepeatTime() const { return timerRepeatTime_; }
    bool shouldReConnected() const { return shouldReConnected_; }
    KJAudioHelper *audioHelper() const { return audioHelper_; }
    // The local port the server's datagrams reach (0 while there is no socket).
    quint16 localPort() const;
    // Where reports and acknowledgements go; null until the host name is first resolved.
    QHostAddress serverAddress() const { return serverAddress_; }
    quint16 serverPort() const { return serverPort_; }
    // How many sockets the channel has made so far (each reconnection makes one).
    int socketsMade() const { return socketsMade_; }

    ~MessageUdpSocket() override;

signals:
    // Every datagram that left the socket (reports and acknowledgements).
    void datagramSent(const QByteArray &datagram);

private:
    MessageUdpSocket();
    void makeSocket();
    void resolveServer();
    void serverLookedUp(const QString &host, const QHostInfo &info);
    void start(bool reportNow);
    void send(const QByteArray &datagram);
    void readPending();
    void socketDidClose(QUdpSocket *socket);
    quint64 driverId() const;

    QPointer<QUdpSocket> udpSocket_;
    QPointer<Timer> connectedTimer_;
    double timerRepeatTime_ = 5.0;
    bool shouldReConnected_ = false;
    KJAudioHelper *audioHelper_ = nullptr;
    QHostAddress serverAddress_;
    quint16 serverPort_ = 0;
    bool lookingUp_ = false;
    quint64 lookupSerial_ = 0;
    bool reportDue_ = false;        // a tick came while no address was known
    bool unresolvedLogged_ = false; // said once until the name resolves again
    int socketsMade_ = 0;
};
