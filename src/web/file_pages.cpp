#include "web/file_pages.h"

// Not built yet.
std::string BuildFilesPage(const std::string&) {
    return "";
}
std::string BuildPreviewPage(const std::string&, const std::string&) {
    return "";
}
