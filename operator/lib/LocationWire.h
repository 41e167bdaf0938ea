#pragma once

#include <QByteArray>
#include <QtGlobal>
#include <optional>

namespace OuxunOperator {

// The location server's datagrams, all big-endian.
//
//   report (app -> server), 26 bytes: u16 9, u16 10, u64 driver id, u16 city, u16 duty state, u16 0,
//                                     u32 longitude, u32 latitude (millionths of a degree)
//   message (server -> app):          2 bytes (not read by the app), u64 message id, s32 body length,
//                                     the body (UTF-8 JSON object)
//   acknowledgement (app -> server), 18 bytes: u16 2, u64 driver id, u64 message id
class LocationWire {
public:
    struct Report {
        quint64 driverId = 0;
        quint16 city = 0;
        quint16 duty = 0;
        quint32 longitude = 0;
        quint32 latitude = 0;
    };
    struct Ack {
        quint64 driverId = 0;
        quint64 messageId = 0;
    };

    static constexpr int kReportSize = 26;
    static constexpr int kAckSize = 18;
    static constexpr int kMessageHeaderSize = 14;
    // The two leading bytes of every message datagram (the app skips them).
    static constexpr quint16 kMessageTag = 1;

    static std::optional<Report> parseReport(const QByteArray &datagram);
    static std::optional<Ack> parseAck(const QByteArray &datagram);
    static QByteArray message(quint64 messageId, const QByteArray &body);
    static QByteArray report(const Report &report);  // for tests of the server
    static QByteArray ack(const Ack &ack);

    static quint16 readU16(const char *data);
    static quint32 readU32(const char *data);
    static quint64 readU64(const char *data);
};

} // namespace OuxunOperator
