#pragma once

// The few constants that the app and the operator stand-in must agree on byte for byte. Everything
// else on the wire is written separately on each side.
namespace OuxunWire {
// Defaults of settings shared by both sides (overridden by OUXUN_<NAME>).
inline constexpr const char kDefaultSignSalt[] = "oX7k2QpL9sVt4RwZ"; // 16 printable ASCII characters
inline constexpr const char kDefaultApiHost[] = "127.0.0.1:8080";
inline constexpr const char kDefaultLocationHost[] = "127.0.0.1";
inline constexpr int kDefaultLocationUdpPort = 8081;
inline constexpr int kDefaultLocationHttpPort = 8087;
inline constexpr const char kDefaultPushHost[] = "127.0.0.1";
inline constexpr int kDefaultPushPort = 8089;
inline constexpr const char kMultipartBoundary[] = "KJBOUNDARY";
} // namespace OuxunWire
