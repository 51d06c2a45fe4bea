// The public file pages: the file areas a guest may see with their files (a thumbnail for
// pictures, a viewer link for teletext pages, a preview link for text and ANSI files), and the
// preview of one text or ANSI file. Only guest-visible areas are ever listed or read; any other
// name, ".." included, lists nothing. Names reach links percent-encoded and attributes quoted
// and escaped.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// How much of a file a preview shows: the rest is one download away.
inline constexpr int64_t kPreviewBytes = 1024 * 1024;

// The index ("" area) or one area's list; every request gets a page.
std::string BuildFilesPage(const std::string& area);
// A text or ANSI file shown in the page; "" when the file is not public or can't be read.
std::string BuildPreviewPage(const std::string& area, const std::string& name);
// Bytes as UTF-8 text, each invalid sequence replaced by U+FFFD.
std::string Utf8WithReplacement(std::string_view bytes);
