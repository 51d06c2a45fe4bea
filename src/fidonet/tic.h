// TIC files of file echoes: the record, reading one received, writing one for each link a
// file goes on to, the import into the echo's file area, and hatching a local file. The TIC
// import runs on the main loop during a toss; HatchFile in the -hatch tool's own process.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fidonet/fido_settings.h"

struct TicRecord {
    std::string area;  // capitals
    std::string file;  // without folders
    std::string desc;
    std::string ldesc;  // lines, each followed by LF
    int64_t size = 0;   // 0: not given
    std::string crc;    // 8 lower-case hex digits; empty: not given
    std::string origin, from, pw;
    std::vector<std::string> path, seenby;
};

// Fills the record from a TIC file's text; true when area and file are both given.
bool ParseTicText(const std::string& text, TicRecord& out);
bool ReadTicFile(const std::string& path, TicRecord& out);
// The TIC text for the link, its lines in order, each ended by CR LF.
std::string TicFileText(const FidoLink& link, const TicRecord& record);
// Copies the data file and then writes a TIC into the link's outbound folder (each under a
// ".tmp" name renamed when complete); nothing when a file of that name already waits there.
void WriteTicFile(const FidoLink& link, const TicRecord& record, const std::string& dataPath);

bool LinkCarriesFileEcho(const FidoLink& link, const std::string& tag);
// True for a tag that may name a folder: lower-cased, letters, digits, "_", "." and "-", not
// beginning with ".".
bool IsFileEchoTagUsable(const std::string& tag);
// The folder of the echo's file area under files_dir (made, with its area.txt, when new), or
// "" when the echo isn't carried.
std::string FileEchoFolder(const std::string& tag);
// Files the data into the echo's area with its FILES.BBS line and passes it on; false when the
// echo isn't carried here.
bool ImportTicFile(TicRecord& record, const std::string& dataPath, const std::string& sender);
// The TIC files of the inbound folder: checked, imported, or put aside as ".bad".
void ProcessTicFiles();
// Puts a local file into a file echo as if it had arrived; false (said on the console) when
// it can't.
bool HatchFile(const std::string& tag, const std::string& path, const std::string& description);
