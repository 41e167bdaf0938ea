#pragma once

#include <QString>

// The keychain of the phone, as a per-installation private file (mode 0600) in the app's folder:
// generic-password items keyed by service and account.
class Keychain {
public:
    // The secret, or a null QString when there is no such item.
    static QString password(const QString &service, const QString &account);
    static bool setPassword(const QString &service, const QString &account, const QString &secret);
    static QString filePath();
};
