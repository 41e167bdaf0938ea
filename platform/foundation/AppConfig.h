#pragma once

#include <QString>

// Values the app would otherwise hard-code (hosts, ports, keys): each has a built-in default that
// `config.ini` in the app's folder overrides, and an environment variable OUXUN_<NAME> overrides both.
class AppConfig {
public:
    static QString text(const QString &name, const QString &defaultValue);
    static int integer(const QString &name, int defaultValue);
    // Where the value came from: "environment", "config.ini" or "default".
    static QString source(const QString &name);
};
