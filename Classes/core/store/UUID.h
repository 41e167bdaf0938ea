#pragma once

#include <QString>

// The device identifier: made once per installation and kept in the keychain.
class UUID {
public:
    // The stored identifier, made and stored first when it is missing or empty.
    static QString getUUID();
};
