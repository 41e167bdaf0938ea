/*
 * Answers each app setting by asking AppConfig for its key and passing along the value to use when
 * nothing overrides it. Text settings go through AppConfig::text and ports through
 * AppConfig::integer. Network hosts, ports and the sign salt take their defaults from OuxunWire's
 * constants; the other defaults are literals in this file.
 */
#include "AppSettings.h"

#include "AppConfig.h"
#include "OuxunWire.h"

// Each call reads the setting again through AppConfig, and nothing is cached in this class, so a
// caller that needs one value for a whole run keeps its own copy.
QString AppSettings::apiHost() { return AppConfig::text("API_HOST", OuxunWire::kDefaultApiHost); }
QString AppSettings::locationHost() { return AppConfig::text("LOCATION_HOST", OuxunWire::kDefaultLocationHost); }
// The port arrives as a plain int with no range check here, so whatever AppConfig::integer returns
// reaches the caller unchanged.
int AppSettings::locationUdpPort() { return AppConfig::integer("LOCATION_UDP_PORT", OuxunWire::kDefaultLocationUdpPort); }
int AppSettings::locationHttpPort() { return AppConfig::integer("LOCATION_HTTP_PORT", OuxunWire::kDefaultLocationHttpPort); }
QString AppSettings::signSalt() { return AppConfig::text("SIGN_SALT", OuxunWire::kDefaultSignSalt); }
QString AppSettings::pushHost() { return AppConfig::text("PUSH_HOST", OuxunWire::kDefaultPushHost); }
int AppSettings::pushPort() { return AppConfig::integer("PUSH_PORT", OuxunWire::kDefaultPushPort); }
// From here on, the defaults are the literals written in each line rather than shared wire
// constants.
QString AppSettings::mapAccessKey() { return AppConfig::text("MAP_KEY", "OuxunMapKey0123456789abcdefABCDE"); }
QString AppSettings::speechAppId() { return AppConfig::text("SPEECH_APPID", "5a1b2c3d"); }
QString AppSettings::shareAppKey() { return AppConfig::text("SHARE_APPKEY", "ouxunShare001"); }
QString AppSettings::wechatAppId() { return AppConfig::text("WECHAT_APPID", "wx0123456789abcdef"); }
QString AppSettings::wechatAppSecret() { return AppConfig::text("WECHAT_SECRET", "0123456789abcdef0123456789abcdef"); }
QString AppSettings::qqAppId() { return AppConfig::text("QQ_APPID", "1100000000"); }
QString AppSettings::qqAppKey() { return AppConfig::text("QQ_APPKEY", "OuxunQQKey000000"); }
QString AppSettings::crashReporterKey() { return AppConfig::text("CRASH_APPKEY", "0123456789abcdef0123456789abcdef"); }
QString AppSettings::keychainService() { return AppConfig::text("KEYCHAIN_SERVICE", "com.ouxun.driver.debug"); }
QString AppSettings::keychainAccount() { return AppConfig::text("KEYCHAIN_ACCOUNT", "com.ouxun.driver"); }
// Kept as text, not an integer, so the value reaches callers exactly as configured.
QString AppSettings::fallbackCityId() { return AppConfig::text("FALLBACK_CITY_ID", "131"); }
QString AppSettings::serviceHotline() { return AppConfig::text("SERVICE_HOTLINE", "4008106688"); }
// The help pages come from the business API server unless a help host of its own is set: the
// operator stand-in answers them on its business API port, wherever that is.
QString AppSettings::helpHost() { return AppConfig::text("HELP_HOST", apiHost()); }
