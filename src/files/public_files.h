// What the web side asks of the file areas: the public file of an area and the download links
// made at the file screen. Until the file areas offer them, no file is public and no link is
// made, so both give nothing.
#pragma once
#include <map>
#include <string>

// The file's path when it is listed in an area a guest may see, else "".
std::string FindPublicFile(const std::string& area, const std::string& name);
// Download links: token -> expiry (unix seconds) + "|" + the file's path.
extern std::map<std::string, std::string> DownloadLinkTable;
