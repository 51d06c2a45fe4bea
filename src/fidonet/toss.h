// Inbound tossing: the packets, bundles and TIC files the calls brought in. Main thread only.
// TossingUnsecure is true only while the folder of files from systems that aren't links is
// tossed.
#pragma once
#include <cstdint>
#include <string>

// Tosses what waits in the inbound folders (after calls and answering sessions), then writes
// every link's packet out.
void TossAfterCalls();
// Tosses one folder (ending in a separator): TICs first (not in unsecure/), packets, bundles,
// then the other files. False when the pass's time ran out with files left for the next.
bool TossInboundFolder(const std::string& folder, bool unsecure);
// The message area of an echo tag (made when unknown and [fido] autocreate is 1), or 0.
int64_t EchoAreaForTag(const std::string& tag);

extern bool TossingUnsecure;

// The largest packet read from a bundle entry.
constexpr int64_t kBundleEntryCap = int64_t{64} << 20;
// Reads every .pkt entry of a bundle into ReadPacket; false when it isn't a zip or an entry
// is broken, larger than kBundleEntryCap or larger than it says.
bool TossBundle(const std::string& path, const std::string& name);
