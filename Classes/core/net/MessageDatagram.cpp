/*
 * Builds and reads the big-endian datagrams of the real-time channel: outgoing reports and
 * acknowledgements, and incoming server datagrams. Each writer appends fixed-width fields through
 * put, which converts a value to big-endian and appends its raw bytes, so a field's width is the
 * size of its template type.
 */
#include "MessageDatagram.h"

#include <QtEndian>

namespace {
template <typename T> void put(QByteArray &out, T value)
{
    const T be = qToBigEndian(value);
    out.append(reinterpret_cast<const char *>(&be), sizeof(T));
}
} // namespace

quint32 MessageDatagram::coordinateField(double degrees)
{
    // The single-precision step is part of the format: 39.916527 travels as 39916528.
    const float product = float(degrees) * 1000000.0f;
    // The negated test also sends NaN to 0, as well as zero and negative products.
    if (!(product > 0.0f))
        return 0;
    // Products at or above 2^32 are clamped to the largest field value instead of wrapping.
    if (product >= 4294967296.0f)
        return 0xFFFFFFFFu;
    return quint32(product);
}

QByteArray MessageDatagram::report(quint64 driverId, qint64 cityId, qint16 dutyState, double longitude,
                                   double latitude)
{
    QByteArray out;
    out.reserve(kReportSize);
    // 2+2+8+2+2+2+4+4 bytes, which equals kReportSize, 26.
    put<quint16>(out, 9);
    put<quint16>(out, 10);
    put<quint64>(out, driverId);
    // A city id of 65537 goes out as 1.
    put<quint16>(out, quint16(quint64(cityId) & 0xFFFF));
    put<quint16>(out, dutyState == 0 ? quint16(2) : quint16(dutyState));
    put<quint16>(out, 0);
    put<quint32>(out, coordinateField(longitude));
    put<quint32>(out, coordinateField(latitude));
    return out;
}

QByteArray MessageDatagram::acknowledgement(quint64 driverId, quint64 messageId)
{
    QByteArray out;
    out.reserve(kAcknowledgementSize);
    put<quint16>(out, 2);
    put<quint64>(out, driverId);
    put<quint64>(out, messageId);
    return out;
}

std::optional<MessageDatagram::Incoming> MessageDatagram::parse(const QByteArray &datagram)
{
    if (datagram.size() < kHeaderSize)
        return std::nullopt;
    const auto *bytes = reinterpret_cast<const uchar *>(datagram.constData());
    // The length sits after the 2 skipped bytes and the 8-byte id. With 20 bytes, a length of 6 is
    // accepted and 7 is refused; the check runs in 64 bits.
    const qint32 length = qFromBigEndian<qint32>(bytes + 10);
    if (length < 0 || qint64(length) > qint64(datagram.size()) - kHeaderSize)
        return std::nullopt;
    Incoming in;
    in.messageId = qFromBigEndian<quint64>(bytes + 2);
    in.body = datagram.mid(kHeaderSize, length);
    return in;
}

QByteArray MessageDatagram::serverDatagram(quint64 messageId, const QByteArray &body)
{
    QByteArray out;
    out.reserve(kHeaderSize + body.size());
    put<quint16>(out, 0);
    put<quint64>(out, messageId);
    // The body size is written as a signed 32-bit length.
    put<qint32>(out, qint32(body.size()));
    out.append(body);
    return out;
}
