/*
 * Turns each company map into a record of four text fields plus a group key, and buckets the
 * records by that key. The key comes from the short name's first character, passed through ICU's
 * Han-Latin transform and then a transform that strips diacritics, and is upper-cased. A QMap
 * holds the buckets, so the groups come out in key order. The two transforms are built once per
 * process on first use; if either cannot be built, every name gets "#".
 */
#include "QZFormatTaxiCompanyTool.h"

#include "Public.h"
#include "ValueText.h"

#include <memory>
#include <unicode/translit.h>
#include <unicode/unistr.h>

namespace {
// Made once: building a transliterator reads its rules, which takes milliseconds.
icu::Transliterator *transliterator(const char *id)
{
    UErrorCode status = U_ZERO_ERROR;
    icu::Transliterator *made =
        icu::Transliterator::createInstance(icu::UnicodeString::fromUTF8(id), UTRANS_FORWARD, status);
    // A failed build yields null, which latinTransliteration reports as no result.
    if (U_FAILURE(status)) {
        delete made;
        return nullptr;
    }
    return made;
}

icu::Transliterator *mandarinToLatin()
{
    // Built on the first call under C++ static initialisation. A null result is kept and never
    // retried.
    static std::unique_ptr<icu::Transliterator> instance(transliterator("Han-Latin"));
    return instance.get();
}

icu::Transliterator *stripDiacritics()
{
    // Decomposes, drops nonspacing marks, then recomposes, so an accented Latin letter keeps only
    // its base letter.
    static std::unique_ptr<icu::Transliterator> instance(transliterator("NFD; [:Nonspacing Mark:] Remove; NFC"));
    return instance.get();
}

QString fromIcu(const icu::UnicodeString &text)
{
    // Copies the UTF-16 units; the length counts units, not characters.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

// The first character, a whole surrogate pair when it is one.
QString firstCharacter(const QString &text)
{
    if (text.isEmpty())
        return {};
    // A high surrogate without a following low surrogate is taken alone, so the length is 1.
    const int length = text.at(0).isHighSurrogate() && text.size() > 1 && text.at(1).isLowSurrogate() ? 2 : 1;
    return text.left(length);
}

const QStringList &recordKeys()
{
    static const QStringList keys{QStringLiteral("city_id"), QStringLiteral("name"), QStringLiteral("simple_name"),
                                  QStringLiteral("tc_name")};
    return keys;
}
} // namespace

std::optional<QString> QZFormatTaxiCompanyTool::latinTransliteration(const QString &character)
{
    icu::Transliterator *latin = mandarinToLatin();
    icu::Transliterator *strip = stripDiacritics();
    if (!latin || !strip)
        return std::nullopt;
    // QString and ICU both use UTF-16, so the units pass over without conversion.
    icu::UnicodeString text(reinterpret_cast<const char16_t *>(character.utf16()), int32_t(character.size()));
    latin->transliterate(text);
    strip->transliterate(text);
    if (text.isBogus())
        return std::nullopt;
    return fromIcu(text);
}

QString QZFormatTaxiCompanyTool::groupKey(const QVariant &simpleName)
{
    const QString name = ValueText::describe(simpleName);
    // A missing or blank short name goes under "#".
    if (Public::checkEmptyWithString(name))
        return QStringLiteral("#");
    const std::optional<QString> latin = latinTransliteration(firstCharacter(name));
    if (!latin || Public::checkEmptyWithString(*latin))
        return QStringLiteral("#");
    // "bei" gives "B"; a digit or other non-letter keeps its own form, because toUpper leaves it
    // unchanged.
    return firstCharacter(*latin).toUpper();
}

QVariantMap QZFormatTaxiCompanyTool::groupedRecord(const QVariant &company)
{
    const QVariantMap source = company.toMap();
    QVariantMap record;
    for (const QString &key : recordKeys()) {
        const QVariant value = source.value(key);
        // An absent key or a JSON null becomes the empty text; any other value is turned into text
        // by ValueText::describe.
        record.insert(key, !value.isValid() || ValueText::isJsonNull(value) ? QString() : ValueText::describe(value));
    }
    // The key is computed from the short name already turned into text.
    record.insert(QStringLiteral("simple_name_Pinyin"), groupKey(record.value(QStringLiteral("simple_name"))));
    return record;
}

void QZFormatTaxiCompanyTool::formatTaxiCompanyResult(const Completion &completion,
                                                      const QVariantList &taxiCompanySource)
{
    // The tool holds no state. The completion runs before this returns; a null completion is
    // skipped, though the grouping is still built.
    const QZFormatTaxiCompanyTool tool;
    const std::optional<Grouping> grouping = tool.addKey_valueToMetadata(taxiCompanySource);
    if (completion)
        completion(grouping);
}

std::optional<QZFormatTaxiCompanyTool::Grouping>
QZFormatTaxiCompanyTool::addKey_valueToMetadata(const QVariantList &list) const
{
    if (list.isEmpty())
        return std::nullopt;
    QList<QVariantMap> records;
    records.reserve(list.size());
    for (const QVariant &company : list)
        records.append(groupedRecord(company));
    return getFirst_simple_name_PinyinToDealWithData(records);
}

QZFormatTaxiCompanyTool::Grouping
QZFormatTaxiCompanyTool::getFirst_simple_name_PinyinToDealWithData(const QList<QVariantMap> &records) const
{
    Grouping grouping;
    for (const QVariantMap &record : records)
        grouping[record.value(QStringLiteral("simple_name_Pinyin")).toString()].append(record);
    return grouping;
}
