#pragma once

#include <QByteArray>
#include <QString>
#include <QVariant>

// Binary and XML property lists (libplist). Values map to QVariant: dictionaries to QVariantMap,
// arrays to QVariantList, strings, integers, reals, booleans, data to QByteArray.
class PropertyList {
public:
    enum class Format { Binary, Xml };

    // Parses either format; an invalid QVariant when the bytes are not a property list.
    static QVariant parse(const QByteArray &bytes);
    static QByteArray serialize(const QVariant &value, Format format);

    // Reads a file; an invalid QVariant when it is missing or unreadable.
    static QVariant readFile(const QString &path);
    // Writes the whole file atomically (beside it, then renamed into place), private to the user.
    // On failure the old file is left as it was.
    static bool writeFile(const QString &path, const QVariant &value, Format format);
};
