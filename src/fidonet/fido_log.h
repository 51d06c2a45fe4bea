// FidoNet's log lines and the service flags the FidoNet parts share.
#pragma once
#include <atomic>
#include <string>

// LogLine of "fido: " + the text; safe from call threads.
void LogFidoLine(const std::string& text);

// Set when a call or an answering session has ended; cleared when the toss runs.
extern std::atomic<bool> TossPending;
// Set while crash mail waits for its calls: the scan-out then runs every 3 s.
extern std::atomic<bool> FastScanOut;
