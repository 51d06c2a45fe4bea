// Keeps the address sanitizer's quarantine small for the servers a test starts (they inherit
// the environment), for tests that measure how much memory a server holds.
#pragma once
#include <stdlib.h>

#include <string>

// The sanitizer keeps freed memory aside for a while (256 MB by default), which would count
// as the server's memory: every byte a flood ever allocated would show as held. Keep it small
// so the resident size measures what the server holds; the old options come back at the end.
struct SmallQuarantine {
    std::string before;
    SmallQuarantine() {
        const char* old = getenv("ASAN_OPTIONS");
        before = old ? old : "";
        setenv("ASAN_OPTIONS",
               (before + (before.empty() ? "" : ":") + "quarantine_size_mb=4").c_str(), 1);
    }
    ~SmallQuarantine() { setenv("ASAN_OPTIONS", before.c_str(), 1); }
};
