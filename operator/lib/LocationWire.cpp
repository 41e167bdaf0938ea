/*
 * Converts the location server's three datagram kinds between bytes and structs, with every
 * multi-byte field big-endian. The parsers accept a datagram only at its exact size and leading
 * tag and return nothing otherwise. The builders write the same layouts, so a report or
 * acknowledgement built here parses back to the same values.
 */
#include "LocationWire.h"

#include <QtEndian>

namespace OuxunOperator {

quint16 LocationWire::readU16(const char *data) { return qFromBigEndian<quint16>(data); }
quint32 LocationWire::readU32(const char *data) { return qFromBigEndian<quint32>(data); }
quint64 LocationWire::readU64(const char *data) { return qFromBigEndian<quint64>(data); }

namespace {

template <typename T>
void append(QByteArray &out, T value)
{
    // A stack buffer lets one template write any field width in big-endian order.
    char bytes[sizeof(T)];
    qToBigEndian<T>(value, bytes);
    out.append(bytes, sizeof(T));
}

} // namespace

std::optional<LocationWire::Report> LocationWire::parseReport(const QByteArray &datagram)
{
    if (datagram.size() != kReportSize)
        return std::nullopt;
    const char *d = datagram.constData();
    if (readU16(d) != 9 || readU16(d + 2) != 10)
        return std::nullopt;
    Report report;
    report.driverId = readU64(d + 4);
    report.city = readU16(d + 12);
    report.duty = readU16(d + 14);
    // Bytes 16 and 17, the zero word, are skipped and not checked, so the longitude starts at byte
    // 18.
    report.longitude = readU32(d + 18);
    report.latitude = readU32(d + 22);
    return report;
}

std::optional<LocationWire::Ack> LocationWire::parseAck(const QByteArray &datagram)
{
    if (datagram.size() != kAckSize)
        return std::nullopt;
    const char *d = datagram.constData();
    if (readU16(d) != 2)
        return std::nullopt;
    // The driver id comes first and the message id second, in the same order as the Ack fields.
    return Ack{readU64(d + 2), readU64(d + 10)};
}

QByteArray LocationWire::message(quint64 messageId, const QByteArray &body)
{
    QByteArray out;
    out.reserve(kMessageHeaderSize + body.size());
    append<quint16>(out, kMessageTag);
    append<quint64>(out, messageId);
    // The length counts only the body's bytes, not the 14-byte header, so an empty body gives a
    // 14-byte datagram.
    append<qint32>(out, qint32(body.size()));
    out.append(body);
    return out;
}

QByteArray LocationWire::report(const Report &report)
{
    QByteArray out;
    append<quint16>(out, 9);
    append<quint16>(out, 10);
    append<quint64>(out, report.driverId);
    append<quint16>(out, report.city);
    append<quint16>(out, report.duty);
    append<quint16>(out, 0);
    append<quint32>(out, report.longitude);
    append<quint32>(out, report.latitude);
    return out;
}

QByteArray LocationWire::ack(const Ack &ack)
{
    QByteArray out;
    append<quint16>(out, 2);
    append<quint64>(out, ack.driverId);
    append<quint64>(out, ack.messageId);
    return out;
}

} // namespace OuxunOperator
