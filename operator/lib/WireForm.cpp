/*
 * Turns a request body into a DecodedForm holding named fields and uploaded files, in the order
 * they were sent. decode uses multipart parsing when the content type starts with
 * multipart/form-data and otherwise reads the body as URL-encoded pairs. A multipart body without
 * a boundary, or one that is malformed, comes back with ok false and an error text. Fields keep
 * their order and their duplicates: value returns the last field with a name, and has tells
 * whether any field has it.
 */
#include "WireForm.h"

namespace OuxunOperator {

QString DecodedForm::value(const QString &name) const
{
    // Searching from the end makes the last duplicate win: "a=1&a=2" gives "2". An absent name
    // gives a null QString.
    for (auto it = fields.crbegin(); it != fields.crend(); ++it) {
        if (it->first == name)
            return it->second;
    }
    return QString();
}

bool DecodedForm::has(const QString &name) const
{
    for (const auto &field : fields) {
        if (field.first == name)
            return true;
    }
    return false;
}

DecodedForm WireForm::decode(const QByteArray &contentType, const QByteArray &body)
{
    if (contentType.trimmed().toLower().startsWith("multipart/form-data")) {
        const QByteArray boundary = boundaryOf(contentType);
        if (boundary.isEmpty()) {
            DecodedForm form;
            form.ok = false;
            form.error = QStringLiteral("multipart body without a boundary");
            return form;
        }
        return decodeMultipart(body, boundary);
    }
    return decodeForm(body);
}

QString WireForm::decodeComponent(const QByteArray &component)
{
    QByteArray bytes = component;
    // '+' becomes a space before percent-decoding, so an encoded "%2B" still decodes to a plus.
    bytes.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(bytes));
}

DecodedForm WireForm::decodeForm(const QByteArray &body)
{
    DecodedForm form;
    // Empty pairs, such as those between "&&", are skipped. A pair without '=' becomes a field
    // with an empty value.
    for (const QByteArray &pair : body.split('&')) {
        if (pair.isEmpty())
            continue;
        const qsizetype equals = pair.indexOf('=');
        const QByteArray rawKey = equals < 0 ? pair : pair.left(equals);
        const QByteArray rawValue = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        QString value = decodeComponent(rawValue);
        // The app's own escapes, undone in the reverse of the order it applied them.
        value.replace(QLatin1String("%3D"), QLatin1String("="));
        value.replace(QLatin1String("%26"), QLatin1String("&"));
        form.fields.append({decodeComponent(rawKey), value});
    }
    return form;
}

QByteArray WireForm::boundaryOf(const QByteArray &contentType)
{
    for (QByteArray part : contentType.split(';')) {
        part = part.trimmed();
        if (part.toLower().startsWith("boundary=")) {
            // Nine is the length of "boundary="; surrounding quotes are removed.
            QByteArray value = part.mid(9).trimmed();
            if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
                value = value.mid(1, value.size() - 2);
            return value;
        }
    }
    return QByteArray();
}

namespace {

struct PartHeaders {
    QString name;
    QString fileName;
    bool hasFileName = false;
    QString contentType;
};

QString unquote(QByteArray value)
{
    value = value.trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"'))
        value = value.mid(1, value.size() - 2);
    return QString::fromUtf8(value);
}

PartHeaders parseHeaders(const QByteArray &block)
{
    PartHeaders headers;
    QByteArray text = block;
    text.replace("\r\n", "\n");
    for (const QByteArray &line : text.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-type") {
            headers.contentType = QString::fromUtf8(value);
        } else if (name == "content-disposition") {
            for (const QByteArray &param : value.split(';')) {
                const qsizetype equals = param.indexOf('=');
                if (equals < 0)
                    continue;
                const QByteArray key = param.left(equals).trimmed().toLower();
                if (key == "name") {
                    headers.name = unquote(param.mid(equals + 1));
                } else if (key == "filename") {
                    headers.fileName = unquote(param.mid(equals + 1));
                    headers.hasFileName = true;
                }
            }
        }
    }
    return headers;
}

} // namespace

DecodedForm WireForm::decodeMultipart(const QByteArray &body, const QByteArray &boundary)
{
    DecodedForm form;
    // Anything before the first delimiter is skipped.
    const QByteArray delimiter = "--" + boundary;
    qsizetype pos = body.indexOf(delimiter);
    if (pos < 0) {
        form.ok = false;
        form.error = QStringLiteral("no boundary line in the multipart body");
        return form;
    }
    const QByteArrayView whole(body);
    while (true) {
        pos += delimiter.size();
        // A delimiter followed by "--" closes the body; anything after it is ignored.
        if (whole.sliced(pos).startsWith("--"))
            return form;  // closing boundary
        // The line break after a boundary line may be CRLF or a bare LF.
        if (whole.sliced(pos).startsWith("\r\n"))
            pos += 2;
        else if (whole.sliced(pos).startsWith("\n"))
            pos += 1;
        // Each part must be followed by another delimiter. The closing one contains the delimiter
        // too, so the last part ends there.
        const qsizetype next = body.indexOf(delimiter, pos);
        if (next < 0) {
            form.ok = false;
            form.error = QStringLiteral("the multipart body ends inside a part");
            return form;
        }
        // Every search stays between this boundary line and the next, so the body is read once
        // however many parts it has.
        const QByteArrayView part = whole.sliced(pos, next - pos);
        qsizetype headerEnd = part.indexOf("\r\n\r\n");
        qsizetype contentStart = headerEnd + 4;
        // Headers may also end with a bare empty line; the first empty line counts.
        const qsizetype bareEnd = part.first(headerEnd < 0 ? part.size() : headerEnd + 1).indexOf("\n\n");
        if (bareEnd >= 0) {
            headerEnd = bareEnd;
            contentStart = bareEnd + 2;
        }
        if (headerEnd < 0) {
            form.ok = false;
            form.error = QStringLiteral("a multipart part without the empty line after its headers");
            return form;
        }
        const PartHeaders headers = parseHeaders(part.first(headerEnd).toByteArray());
        QByteArrayView content = part.sliced(contentStart);
        // The line break before a boundary line belongs to the boundary.
        if (content.endsWith("\r\n"))
            content.chop(2);
        else if (content.endsWith('\n'))
            content.chop(1);
        // A part without a name makes the whole form not ok, rather than being skipped.
        if (headers.name.isEmpty()) {
            form.ok = false;
            form.error = QStringLiteral("a multipart part without a name");
            return form;
        }
        // A filename parameter, even an empty one, makes the part a file.
        if (headers.hasFileName)
            form.files.append({headers.name, headers.fileName, headers.contentType, content.toByteArray()});
        else
            form.fields.append({headers.name, QString::fromUtf8(content)});
        // pos goes back to the next delimiter, whose length is added at the top of the loop.
        pos = next;
    }
}

} // namespace OuxunOperator
