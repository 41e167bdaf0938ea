/*
 * Holds one multipart file part: the form field name, the file name written in its header, and the
 * raw bytes.
 */
#pragma once

#include <QByteArray>
#include <QString>

// One file of a multipart request.
class KJUploadFile {
public:
    KJUploadFile(QString parameterName, QString fileName, QByteArray fileData)
        : parameterName(std::move(parameterName)), fileName(std::move(fileName)), fileData(std::move(fileData))
    {
    }
    QString parameterName;
    QString fileName;
    QByteArray fileData;
};
