#include "files/qwk_links.h"

#include "core/settings.h"

std::map<std::string, std::string> QwkLinkTable;

std::string WebBaseUrl() {
    return "http://" + BoardSettings.hostname + ":" + std::to_string(BoardSettings.http_port);
}
