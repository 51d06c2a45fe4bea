// The file areas on disk: each folder directly under files_dir is an area (names beginning with
// "." are not), with an optional area.txt (line 1 the description, then key = value settings)
// and an optional FILES.BBS of one-line descriptions (UTF-8, or CP437 line by line where a line
// isn't UTF-8, unless a byte-order mark names the encoding). Nothing is cached: every call reads
// the folders and files afresh, so a sysop edits areas while the server runs. None of these
// functions writes anything. Main thread only, but for ListFolderFiles.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

struct FileEntry {
    std::string name;  // exactly as on disk
    int64_t size = 0;
    int64_t date = 0;  // last change, local seconds
    std::string description;
};

// The names of the areas the level and user may see, in name order; a negative level lists
// every area. A missing files_dir folder gives an empty list.
void ListFileAreas(std::vector<std::string>& out, int64_t level, int64_t userId);
// The area's plain files (not FILES.BBS, area.txt or dot names) in name order with their
// FILES.BBS descriptions; empty for a missing area.
void ListAreaFiles(const std::string& area, std::vector<FileEntry>& out);
// ListAreaFiles over the folder at the path. It reads no setting or board state, so a worker
// may call it.
void ListFolderFiles(const std::string& folder, std::vector<FileEntry>& out);
// How many files ListAreaFiles lists for the area, without their descriptions or details.
int64_t CountAreaFiles(const std::string& area);
// Line 1 of area.txt, trimmed; "" when there is none.
std::string FileAreaDescription(const std::string& area);
// The first setting line from line 2 of area.txt whose key (lower case) matches; the default
// when there is none.
std::string ReadAreaSetting(const std::string& area, const std::string& key,
                            const std::string& fallback);
bool CanSeeFileArea(const std::string& area, int64_t level, int64_t userId);
bool CanUploadToArea(const std::string& area, int64_t level, int64_t userId);
// files_dir + area + "/" + file when a guest may fetch it (names match exactly), else "".
std::string FindPublicFile(const std::string& area, const std::string& file);
// The name padded on the right to 13 characters; longer names unchanged.
std::string PadFileName(const std::string& name);
// The folder of an area: files_dir followed by its name.
std::string FileAreaPath(const std::string& area);
// Name order of the listings: A-Z and the Latin-1 capitals as their small letters, a name that
// starts the other first.
bool FileNameLess(const std::string& a, const std::string& b);
// True for the names an area never lists: dot names, FILES.BBS and area.txt in any case.
bool IsHiddenAreaName(std::string_view name);
// A FILES.BBS line's bytes as UTF-8 text: as they are when they are UTF-8, else read as CP437,
// the code page such lists were written in, so no byte of an old description is lost.
std::string FilesBbsLineText(std::string_view line);
// Whether a file's bytes open with a UTF-16 or UTF-32 byte-order mark, which decides the
// encoding of the whole file rather than of each line.
bool HasWideTextMark(std::string_view bytes);
