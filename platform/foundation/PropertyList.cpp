/*
 * Converts between libplist trees and QVariant in both directions, and frees every tree and buffer
 * the library hands back. parse and readFile go from bytes to a tree to a QVariant, and binary
 * input first passes through the library's XML form. serialize and writeFile go from a QVariant to
 * a tree to bytes. A node type with no mapping reads as an invalid QVariant, and a QVariant type
 * with no mapping is left out when writing.
 */
#include "PropertyList.h"

#include <QFile>
#include <QSaveFile>
#include <plist/plist.h>

namespace {
QVariant toVariant(plist_t node)
{
    if (!node)
        return {};
    switch (plist_get_node_type(node)) {
    case PLIST_DICT: {
        QVariantMap map;
        plist_dict_iter it = nullptr;
        plist_dict_new_iter(node, &it);
        for (;;) {
            char *key = nullptr;
            plist_t value = nullptr;
            plist_dict_next_item(node, it, &key, &value);
            // A null key marks the end of the dictionary.
            if (!key)
                break;
            map.insert(QString::fromUtf8(key), toVariant(value));
            // Each key is a copy that the caller owns. The iterator is freed once, after the loop.
            free(key);
        }
        free(it);
        return map;
    }
    case PLIST_ARRAY: {
        QVariantList list;
        const uint32_t n = plist_array_get_size(node);
        for (uint32_t i = 0; i < n; ++i)
            list.append(toVariant(plist_array_get_item(node, i)));
        return list;
    }
    case PLIST_STRING: {
        // By pointer: a string with a NUL byte inside aborts the copying getter. It is read up to
        // that byte, as it would be everywhere else.
        uint64_t len = 0;
        const char *s = plist_get_string_ptr(node, &len);
        // A null pointer gives a null QString.
        return s ? QString::fromUtf8(s, static_cast<qsizetype>(qstrnlen(s, static_cast<size_t>(len)))) : QString();
    }
    case PLIST_UINT: {
        uint64_t v = 0;
        plist_get_uint_val(node, &v);
        // Values above the qint64 range come out negative through this cast.
        return QVariant::fromValue<qint64>(static_cast<qint64>(v));
    }
    case PLIST_REAL: {
        double d = 0;
        plist_get_real_val(node, &d);
        return d;
    }
    case PLIST_BOOLEAN: {
        uint8_t b = 0;
        plist_get_bool_val(node, &b);
        return b != 0;
    }
    case PLIST_DATA: {
        char *data = nullptr;
        uint64_t len = 0;
        plist_get_data_val(node, &data, &len);
        // QByteArray copies the bytes, so the library's buffer can be freed right after.
        QByteArray bytes(data, static_cast<qsizetype>(len));
        free(data);
        return bytes;
    }
    default:
        return {};
    }
}

plist_t fromVariant(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::QVariantMap: {
        plist_t dict = plist_new_dict();
        const QVariantMap map = v.toMap();
        for (auto it = map.begin(); it != map.end(); ++it) {
            // A value of a type with no case below gives null and is left out, so the dictionary
            // keeps only the entries that convert.
            if (plist_t item = fromVariant(it.value()))
                plist_dict_set_item(dict, it.key().toUtf8().constData(), item);
        }
        return dict;
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        plist_t array = plist_new_array();
        for (const QVariant &item : v.toList()) {
            if (plist_t node = fromVariant(item))
                plist_array_append_item(array, node);
        }
        return array;
    }
    case QMetaType::Bool:
        return plist_new_bool(v.toBool());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // A negative integer goes in as its 64-bit pattern. For example, -5 becomes 2^64 - 5, and
        // the qint64 cast in toVariant turns that back into -5 when the value comes back
        // unchanged.
        return plist_new_uint(static_cast<uint64_t>(v.toLongLong()));
    case QMetaType::Double:
    case QMetaType::Float:
        return plist_new_real(v.toDouble());
    case QMetaType::QByteArray: {
        const QByteArray bytes = v.toByteArray();
        return plist_new_data(bytes.constData(), static_cast<uint64_t>(bytes.size()));
    }
    case QMetaType::QString:
        // The text goes in as a C string, so a QString with a NUL character inside is stored only
        // up to that character.
        return plist_new_string(v.toString().toUtf8().constData());
    default:
        return nullptr;
    }
}
} // namespace

QVariant PropertyList::parse(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return {};
    plist_t root = nullptr;
    // Detects binary or XML on its own; a failed parse leaves root null.
    plist_from_memory(bytes.constData(), static_cast<uint32_t>(bytes.size()), &root);
    if (!root)
        return {};
    if (plist_is_binary(bytes.constData(), static_cast<uint32_t>(bytes.size()))) {
        // A binary file can hold a key or text with a NUL byte inside, which the library's getters
        // abort on. Its XML writer ends such a text at the NUL; reading that back gives a tree the
        // getters accept, with every other value unchanged.
        char *xml = nullptr;
        uint32_t length = 0;
        plist_to_xml(root, &xml, &length);
        plist_free(root);
        root = nullptr;
        if (xml)
            plist_from_xml(xml, length, &root);
        plist_to_xml_free(xml);
        if (!root)
            return {};
    }
    // The QVariant holds its own copies, so the tree can be freed after conversion.
    QVariant result = toVariant(root);
    plist_free(root);
    return result;
}

QByteArray PropertyList::serialize(const QVariant &value, Format format)
{
    plist_t root = fromVariant(value);
    // A top-level value of an unsupported type gives empty bytes. writeFile treats that as a
    // failure.
    if (!root)
        return {};
    char *buffer = nullptr;
    uint32_t length = 0;
    QByteArray out;
    if (format == Format::Binary) {
        plist_to_bin(root, &buffer, &length);
        out = QByteArray(buffer, static_cast<qsizetype>(length));
        plist_to_bin_free(buffer);
    } else {
        plist_to_xml(root, &buffer, &length);
        out = QByteArray(buffer, static_cast<qsizetype>(length));
        plist_to_xml_free(buffer);
    }
    plist_free(root);
    return out;
}

QVariant PropertyList::readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return parse(file.readAll());
}

bool PropertyList::writeFile(const QString &path, const QVariant &value, Format format)
{
    const QByteArray bytes = serialize(value, format);
    // Empty output, whether from an unsupported value or a failed conversion, ends the write
    // before the old file is touched.
    if (bytes.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // A short write cancels, so commit never puts a partial file in place.
    if (file.write(bytes) != bytes.size()) {
        file.cancelWriting();
        return false;
    }
    // commit replaces the old file only on success; false leaves the old file as it was.
    return file.commit();
}
