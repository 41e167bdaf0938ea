/*
 * Keeps every item in one binary property list, keyed by service and account. Each lookup rereads
 * the whole file, and each store rereads it, inserts or replaces the one item and writes the whole
 * map back.
 */
#include "Keychain.h"

#include "AppFolders.h"
#include "PropertyList.h"

namespace {
QString itemKey(const QString &service, const QString &account) { return service + QLatin1Char('\x1f') + account; }
} // namespace

QString Keychain::filePath()
{
    return AppFolders::ensure(AppFolders::library() + QStringLiteral("/Keychains")) + QStringLiteral("/keychain.plist");
}

QString Keychain::password(const QString &service, const QString &account)
{
    const QVariantMap items = PropertyList::readFile(filePath()).toMap();
    const QVariant v = items.value(itemKey(service, account));
    return v.isValid() ? v.toString() : QString();
}

bool Keychain::setPassword(const QString &service, const QString &account, const QString &secret)
{
    // A missing or unreadable file reads as an empty map, so the file written then holds only this
    // item.
    QVariantMap items = PropertyList::readFile(filePath()).toMap();
    items.insert(itemKey(service, account), secret);
    return PropertyList::writeFile(filePath(), items, PropertyList::Format::Binary);
}
