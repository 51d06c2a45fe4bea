// The offline-mail link table and the links' base address.
#include "files/qwk_links.h"

#include "core/settings.h"
#include "files/web_links.h"
#include "platform/clock.h"

// Keeps the tokens that stand for packet downloads and reply uploads. Both public Add functions go
// through AddQwkLink, which draws the token and puts expiry, user and target into one text split
// by bars.
std::map<std::string, std::string> QwkLinkTable;

namespace {

std::string AddQwkLink(int64_t userId, const std::string& rest) {
    const int64_t now = NowSeconds();
    SweepExpiredLinks(QwkLinkTable, now);
    std::string token = WebLinkToken();
    if (token.empty()) return "";
    QwkLinkTable[token] =
        std::to_string(now + kWebLinkSeconds) + "|" + std::to_string(userId) + "|" + rest;
    return token;
}

}  // namespace

std::string WebBaseUrl() {
    return "http://" + BoardSettings.hostname + ":" + std::to_string(BoardSettings.http_port);
}

std::string AddQwkPacketLink(int64_t userId, const std::string& path, const std::string& pending) {
    return AddQwkLink(userId, path + "|" + pending);
}

std::string AddRepLink(int64_t userId) {
    // The closing bar leaves an empty last part where a packet link has its pending list.
    return AddQwkLink(userId, "rep|");
}
