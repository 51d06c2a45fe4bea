// The offline-mail web links: QwkLinkTable maps a token (WebLinkToken, 24 characters) to
// "expiry|user id|packet path|pending list" for a packet link, or "expiry|user id|rep|" for a
// reply link. In memory only, emptied by a restart; the web side reads it for /qwk/ and /rep/.
// Expired entries are swept whenever a link is added. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

extern std::map<std::string, std::string> QwkLinkTable;

// "http://" + [system] hostname + ":" + [network] http_port.
std::string WebBaseUrl();
// A new packet link, good for 30 minutes; "" when no token could be drawn.
std::string AddQwkPacketLink(int64_t userId, const std::string& path, const std::string& pending);
// A new reply link, good for 30 minutes; "" when no token could be drawn.
std::string AddRepLink(int64_t userId);
