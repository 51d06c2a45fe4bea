// Download links: tokens, the link table and the link text.
#include "files/web_links.h"

#include <cstring>

#include "core/text.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "web/web_sessions.h"

std::map<std::string, std::string> DownloadLinkTable;

std::string WebLinkToken() {
    return RandomWebToken(kFormTokenLength);
}

void SweepExpiredLinks(std::map<std::string, std::string>& table, int64_t now) {
    for (auto it = table.begin(); it != table.end();) {
        if (LeadingInteger(it->second) <= now)
            it = table.erase(it);
        else
            ++it;
    }
}

std::string AddDownloadLink(const std::string& path) {
    int64_t now = NowSeconds();
    SweepExpiredLinks(DownloadLinkTable, now);
    std::string token = WebLinkToken();
    if (token.empty()) return "";
    DownloadLinkTable[token] = std::to_string(now + kWebLinkSeconds) + "|" + path;
    return token;
}

std::string PercentEncodeLink(const std::string& text) {
    static const char kKept[] = "-_.~!*'();/?:@&=$,#";
    static const char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    (c != 0 && std::strchr(kKept, c) != nullptr);
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

bool WebDownloadLinksServed() {
    return true;  // the web server answers /dl/ links
}
