// The offline-mail web links: QwkLinkTable maps a token (RandomWebToken, 24 characters) to
// "expiry|user id|packet path|pending list" for a packet link, or "expiry|user id|rep|" for a
// reply link. In memory only, emptied by a restart; the web side reads it for /qwk/ and /rep/.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

extern std::map<std::string, std::string> QwkLinkTable;

// "http://" + [system] hostname + ":" + [network] http_port.
std::string WebBaseUrl();
