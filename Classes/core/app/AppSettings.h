#pragma once

#include <QString>

// The values the app would otherwise fix in its code. Each is a setting (AppConfig): built-in
// default, then config.ini in the app's folder, then OUXUN_<NAME> from the environment.
class AppSettings {
public:
    static QString apiHost();          // API_HOST: host or host:port of the business API server
    static QString locationHost();     // LOCATION_HOST
    static int locationUdpPort();      // LOCATION_UDP_PORT
    static int locationHttpPort();     // LOCATION_HTTP_PORT
    static QString signSalt();         // SIGN_SALT: 16 characters mixed into every signature
    static QString pushHost();         // PUSH_HOST: the remote-push gateway
    static int pushPort();             // PUSH_PORT
    static QString mapAccessKey();     // MAP_KEY
    static QString speechAppId();      // SPEECH_APPID
    static QString shareAppKey();      // SHARE_APPKEY
    static QString wechatAppId();      // WECHAT_APPID
    static QString wechatAppSecret();  // WECHAT_SECRET
    static QString qqAppId();          // QQ_APPID
    static QString qqAppKey();         // QQ_APPKEY
    static QString crashReporterKey(); // CRASH_APPKEY
    static QString keychainService();  // KEYCHAIN_SERVICE: the debug bundle identifier
    static QString keychainAccount();  // KEYCHAIN_ACCOUNT: the release bundle identifier
    static QString fallbackCityId();   // FALLBACK_CITY_ID: "131"
    static QString serviceHotline();   // SERVICE_HOTLINE: dialled for an order without the passenger's number, and by the about page
    static QString helpHost();         // HELP_HOST: the help-page server (the withdrawal help page); the API host by default
};
