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

// The remote-push gateway (the phone's push service, stood in for by the operator).
// TCP to PUSH_HOST:PUSH_PORT; each message is one UTF-8 JSON object on its own line ("\n").
//   device  -> gateway  {"op":"register","device":"<installation id>","types":7}
//   gateway -> device   {"op":"token","token":"<64 lower-case hex digits: the 32 token bytes>"}
//   gateway -> device   {"op":"push","id":<integer>,"payload":{ ...,"aps":{...} }}
//   device  -> gateway  {"op":"ack","id":<integer>}
// The same installation id always gets the same token. A payload for a device that is not
// connected waits at the gateway until it registers again.
namespace OuxunWire {
inline constexpr const char kPushOpRegister[] = "register";
inline constexpr const char kPushOpToken[] = "token";
inline constexpr const char kPushOpPush[] = "push";
inline constexpr const char kPushOpAck[] = "ack";
} // namespace OuxunWire
