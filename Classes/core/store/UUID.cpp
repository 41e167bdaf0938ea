/*
 * Returns the device id stored in the keychain, and creates and stores an upper-case UUID when
 * none is stored.
 */
#include "UUID.h"

#include "AppSettings.h"
#include "Keychain.h"

#include <QUuid>

QString UUID::getUUID()
{
    const QString service = AppSettings::keychainService();
    const QString account = AppSettings::keychainAccount();
    const QString stored = Keychain::password(service, account);
    if (!stored.isEmpty())
        return stored;
    // The result is 36 characters: 32 upper-case hex digits in five groups joined by dashes.
    const QString fresh = QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    Keychain::setPassword(service, account, fresh); // a failed store makes a new one next launch
    return fresh;
}
