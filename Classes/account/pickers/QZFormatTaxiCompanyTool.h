#pragma once

#include <QList>
#include <QMap>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>
#include <functional>
#include <optional>

// Groups the taxi companies of a city by the upper-case initial of their short name's pinyin ("B"
// for 北京…, "A" for a Latin a, "3" for a digit, "#" without a short name), for the company
// picker's sections and index. Stateless: a fresh tool for every grouping.
class QZFormatTaxiCompanyTool {
public:
    // Group key to the grouped records carrying it, in the order of the input list; never an
    // empty list.
    using Grouping = QMap<QString, QList<QVariantMap>>;
    using Completion = std::function<void(const std::optional<Grouping> &grouping)>;

    // Groups the list with a new tool and calls the completion once, before returning: with the
    // grouping, or with nothing for an empty list.
    static void formatTaxiCompanyResult(const Completion &completion, const QVariantList &taxiCompanySource);

    // The grouped record of every company record (with its group key), grouped; nothing for an
    // empty list.
    std::optional<Grouping> addKey_valueToMetadata(const QVariantList &list) const;
    // The distinct group keys of the grouped records, and under each the records carrying it.
    Grouping getFirst_simple_name_PinyinToDealWithData(const QList<QVariantMap> &records) const;

    // A company record as the picker keeps it: exactly "city_id", "name", "simple_name",
    // "simple_name_Pinyin" and "tc_name", each a text; a key the server left out (or sent as
    // null) reads as the empty text.
    static QVariantMap groupedRecord(const QVariant &company);
    // The group key of a short name.
    static QString groupKey(const QVariant &simpleName);
    // The first character of the text in Latin letters without diacritics ("北" gives "bei"),
    // or nothing when the transliteration fails.
    static std::optional<QString> latinTransliteration(const QString &character);
};
