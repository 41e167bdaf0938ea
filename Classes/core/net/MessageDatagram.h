#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The byte layouts of the real-time channel, all big-endian.
//   report (26 bytes):  u16 9, u16 10, u64 driver id, u16 city, u16 duty state, u16 0, u32 lon, u32 lat
//   server datagram:    2 bytes not read, u64 message id, s32 body length L, L bytes of UTF-8 JSON
//   acknowledgement:    u16 2, u64 driver id, u64 message id (18 bytes)
class MessageDatagram {
public:
    static constexpr int kReportSize = 26;
    static constexpr int kAcknowledgementSize = 18;
    static constexpr int kHeaderSize = 14;

    struct Incoming {
        quint64 messageId = 0;
        QByteArray body;
        // The id as the app names it: the signed 64-bit decimal text.
        QString messageIdText() const { return QString::number(qint64(messageId)); }
    };

    // cityId: only its low 16 bits travel; dutyState 0 goes out as 2 (never set).
    static QByteArray report(quint64 driverId, qint64 cityId, qint16 dutyState, double longitude, double latitude);
    static QByteArray acknowledgement(quint64 driverId, quint64 messageId);
    // Nothing for a datagram shorter than its header, or whose body length is negative or runs past
    // its end. Bytes after the body are ignored.
    static std::optional<Incoming> parse(const QByteArray &datagram);
    // A server datagram (for the operator stand-in's tests and the benchmark).
    static QByteArray serverDatagram(quint64 messageId, const QByteArray &body);

    // Degrees to the wire's millionths: single precision, truncated, 0 for a negative product.
    static quint32 coordinateField(double degrees);
};
