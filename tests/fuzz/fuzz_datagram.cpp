// The real-time channel's byte layouts: any datagram either parses into an id and a body that lie
// inside it or is dropped, and what the app builds itself reads back the same.
#include "FuzzSupport.h"
#include "MessageDatagram.h"

#include <QtEndian>
#include <cstring>

// Runs each input two ways: as a received datagram, whose parsed id and body are checked against
// the header read straight from the bytes and against a rebuild by serverDatagram, and, from its
// first 34 bytes, as raw values packed into a report and an acknowledgement.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray datagram = Fuzz::bytes(data, size);
    if (const auto in = MessageDatagram::parse(datagram)) {
        // The body length L is read directly from bytes 10 to 13, big-endian, so the parser is
        // judged against the raw header rather than its own reading.
        const qint32 length = qFromBigEndian<qint32>(data + 10);
        if (length < 0 || in->body.size() != length || datagram.mid(MessageDatagram::kHeaderSize, length) != in->body)
            Fuzz::fail("body not the L bytes after the header");
        if (in->messageId != qFromBigEndian<quint64>(data + 2))
            Fuzz::fail("message id not bytes 2 to 9");
        const auto again = MessageDatagram::parse(MessageDatagram::serverDatagram(in->messageId, in->body));
        if (!again || again->messageId != in->messageId || again->body != in->body)
            Fuzz::fail("server datagram does not read back");
        if (in->messageIdText().toLongLong() != qint64(in->messageId))
            Fuzz::fail("id text", in->messageIdText());
    } else if (size >= size_t(MessageDatagram::kHeaderSize)) {
        // A dropped input whose header holds a non-negative L no larger than the bytes after the
        // header is one the parser should have taken, so dropping it fails.
        const qint32 length = qFromBigEndian<qint32>(data + 10);
        if (length >= 0 && size_t(length) <= size - MessageDatagram::kHeaderSize)
            Fuzz::fail("a sound datagram was dropped");
    }

    // The report and the acknowledgement from values read out of the input.
    if (size >= 34) {
        // The fields are copied in host byte order from fixed offsets (driver 0–7, city 8–15, duty
        // 16–17, longitude 18–25, latitude 26–33), which is why 34 bytes are needed.
        quint64 driver;
        qint64 city;
        qint16 duty;
        double longitude, latitude;
        std::memcpy(&driver, data, 8);
        std::memcpy(&city, data + 8, 8);
        std::memcpy(&duty, data + 16, 2);
        std::memcpy(&longitude, data + 18, 8);
        std::memcpy(&latitude, data + 26, 8);
        const QByteArray report = MessageDatagram::report(driver, city, duty, longitude, latitude);
        if (report.size() != MessageDatagram::kReportSize)
            Fuzz::fail("report size");
        const auto *r = reinterpret_cast<const uchar *>(report.constData());
        // The report must hold the driver at byte 4, only the low 16 bits of the city at byte 12,
        // and the coordinateField values at bytes 18 and 22, all big-endian.
        if (qFromBigEndian<quint64>(r + 4) != driver || qFromBigEndian<quint16>(r + 12) != quint16(city & 0xFFFF)
            || qFromBigEndian<quint32>(r + 18) != MessageDatagram::coordinateField(longitude)
            || qFromBigEndian<quint32>(r + 22) != MessageDatagram::coordinateField(latitude))
            Fuzz::fail("report fields");
        // Only the acknowledgement's size is checked, with the city taken as unsigned.
        const QByteArray ack = MessageDatagram::acknowledgement(driver, quint64(city));
        if (ack.size() != MessageDatagram::kAcknowledgementSize)
            Fuzz::fail("acknowledgement size");
    }
    return 0;
}
