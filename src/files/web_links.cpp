// Download links: tokens, the link table and the link text.
#include "files/web_links.h"


#include "core/text.h"
#include "platform/clock.h"
#include "platform/crypto.h"
#include "web/http_params.h"
#include "web/web_sessions.h"

// Makes the random tokens for web links and keeps the table of file links, whose values hold an
// expiry time and a path.
std::map<std::string, std::string> DownloadLinkTable;

std::string WebLinkToken() {
    return RandomWebToken(kFormTokenLength);
}

void SweepExpiredLinks(std::map<std::string, std::string>& table, int64_t now) {
    for (auto it = table.begin(); it != table.end();) {
        // LeadingInteger reads the expiry before the "|": with now at 1000, "1000|a" goes and
        // "1001|a" stays. erase gives the next position, so the loop never steps on from a removed
        // entry.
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
    return PercentEncode(text, "-_.~!*'();/?:@&=$,#");
}

bool WebDownloadLinksServed() {
    return true;  // the web server answers /dl/ links
}
