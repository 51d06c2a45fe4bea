// The per-test temporary folder (see temp_folder.h).
#include "support/temp_folder.h"

#include <stdlib.h>

#include <filesystem>
#include <vector>

TempFolder::TempFolder() {
    std::error_code ec;
    std::string base = std::filesystem::temp_directory_path(ec).string() + "/orvik-test-XXXXXX";
    std::vector<char> buf(base.begin(), base.end());
    buf.push_back('\0');
    // mkdtemp fills in the X's in place, so it needs a writable copy that ends in a null byte.
    if (mkdtemp(buf.data())) path = buf.data();
}

TempFolder::~TempFolder() {
    if (path.empty()) return;
    std::error_code ec;
    // With an error_code a failed removal can't throw out of the destructor.
    std::filesystem::remove_all(path, ec);
}
