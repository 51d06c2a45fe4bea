// Placeholder log until the real one lands: prints to standard error.
#include "core/log.h"

#include <cstdio>

void LogLine(std::string_view text) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(text.size()), text.data());
}
void OpenLogFile() {}
