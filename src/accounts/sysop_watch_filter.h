// What of a watched caller's output may reach the sysop's own terminal. The caller's bytes are
// written there as they are, but for strings and queries that would drive that terminal: OSC
// (titles, clipboard), DCS, APC, PM and SOS strings and the terminal queries (device status,
// attributes, window reports) are dropped, so a caller's text can't retitle the console and the
// board's probes of the caller don't make the console's terminal answer into its keys.
// The filter keeps its state between chunks, as a sequence may be split across passes.
#pragma once
#include <string>
#include <string_view>

struct WatchFilter {
    enum Stage { kText, kEscape, kCsi, kString, kStringEscape };
    Stage stage = kText;
    std::string held;  // the escape sequence so far, while it may still be passed on
    // The bytes of the chunk that may be shown.
    std::string Filter(std::string_view bytes);
    void Reset();
};
