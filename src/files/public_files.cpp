// Stand-ins until the file areas publish files and make download links.
#include "files/public_files.h"

std::map<std::string, std::string> DownloadLinkTable;

std::string FindPublicFile(const std::string&, const std::string&) {
    return "";
}
