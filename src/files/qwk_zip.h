// The zip side of offline mail, over libarchive: writing a packet's entries from memory, and
// finding a REP packet's reply file. Entry names are only compared, never used as paths.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct ZipEntryBytes {
    std::string name;
    const std::string* bytes = nullptr;
};

// Writes a fresh zip at path (owner-only), deflate level 6, the entries in order, each stamped
// with unixTime. False when the file can't be made or written.
bool WriteQwkZip(const std::string& path, const std::vector<ZipEntryBytes>& entries,
                 int64_t unixTime);

// The largest reply file read; a bigger entry is passed over like one too short.
constexpr size_t kRepEntryCap = size_t{64} << 20;

enum class RepZipResult { Found, NotZip, NoReplyFile };
// The first entry named *.MSG (any case) holding at least minBytes and at most kRepEntryCap
// bytes, into out.
RepZipResult ReadRepReplyFile(const std::string& path, size_t minBytes, std::string& out);
