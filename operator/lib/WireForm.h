#pragma once

#include "OperatorServer.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

namespace OuxunOperator {

// A request body decoded the way the app encodes it.
struct DecodedForm {
    QList<QPair<QString, QString>> fields;  // in body order
    QList<UploadedFile> files;
    bool ok = true;
    QString error;  // why the body could not be read (ok false)

    QString value(const QString &name) const;  // the last value of that name, "" when absent
    bool has(const QString &name) const;
};

// Decoding of the app's two body forms.
//
// Form bodies: key=value pairs joined by "&", percent-escaped (UTF-8). Before escaping, the app
// writes every "&" of a value as "%26" and every "=" as "%3D"; after the standard decode those are
// still the three-character texts, and are turned back here.
//
// Multipart bodies: "--BOUNDARY\r\n", header lines ("Content-Disposition:form-data;name=\"..\""
// with an optional filename and a "Content-Type:" line for files), an empty line, the content,
// then the next boundary line; "--BOUNDARY--" ends the body. Values are taken unchanged.
class WireForm {
public:
    // Picks the form by the Content-Type header (multipart/form-data or anything else).
    static DecodedForm decode(const QByteArray &contentType, const QByteArray &body);
    static DecodedForm decodeForm(const QByteArray &body);
    static DecodedForm decodeMultipart(const QByteArray &body, const QByteArray &boundary);
    // The boundary parameter of a multipart Content-Type, "" when none.
    static QByteArray boundaryOf(const QByteArray &contentType);
    // One form component: "+" is a blank, "%XX" a byte; the bytes are read as UTF-8.
    static QString decodeComponent(const QByteArray &component);
};

} // namespace OuxunOperator
