// Web links to files: a WebLinkToken (24 characters of a-z and 0-9 from the cryptographic
// random source) keyed to "expiry|path" in DownloadLinkTable, an in-memory table emptied by a
// restart. Expired entries are swept whenever a link is added, so links never fetched don't
// pile up. Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>

constexpr int64_t kWebLinkSeconds = 1800;

extern std::map<std::string, std::string> DownloadLinkTable;

// 24 random characters of a-z and 0-9; "" when the random source fails.
std::string WebLinkToken();
// Removes the entries whose expiry (the value's first field) is not above now.
void SweepExpiredLinks(std::map<std::string, std::string>& table, int64_t now);
// A new token in DownloadLinkTable for the path, valid for kWebLinkSeconds; "" on failure.
std::string AddDownloadLink(const std::string& path);
// The UTF-8 bytes of a name with every byte outside letters, digits and -_.~!*'();/?:@&=$,#
// as "%" and two upper-case hexadecimal digits.
std::string PercentEncodeLink(const std::string& text);
// Whether the web server answers /dl/ links yet; the W key stays hidden until it does.
bool WebDownloadLinksServed();
