// Sharing files between the boards of the live network: the shared area and its list in the
// "info" event, the "freq" asking for a file and the "fdata" pieces that bring it, written to a
// part file under data/orvlink-in/ and moved into the shared area when whole.
// Invariants: every file name from another board passes IsShareableFileName before it touches
// a path; a part file's name is a digest, never a name from outside; a piece is written only
// when it is the next one expected and keeps the file within its announced size.
// Main thread only.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "federation/orvlink_json.h"

constexpr int64_t kSharedFileMax = 2097152;
constexpr int64_t kFilePieceBytes = 30000;

struct FileRequest {
    std::string askers;     // handles joined by ","
    int64_t nextPiece = 1;  // the piece number expected next
};
// Keyed by the asked board's name, "|" and the file name, lower-cased.
extern std::map<std::string, FileRequest> FileRequests;

struct FileSend {
    std::string toBoard, fileName, path;
    int64_t offset = 0, size = 0, chunksSent = 0, chunkCount = 0;
};
extern std::vector<FileSend> FileSendQueue;

// The shared area's folder (files_dir + area + "/"), made with its area.txt when missing.
std::string SharedAreaFolder();
// One line per shareable file of the shared area: name "|" size "|" description.
std::string SharedFileListText();
void RequestSharedFile(const std::string& board, const std::string& fileName,
                       const std::string& handle);
void ReceiveFileRequest(const std::string& origin, const LinkMessage& event);
void ReceiveFileChunk(const std::string& origin, const LinkMessage& event);
// One piece of every file being sent.
void SendFileChunks();
std::string Base64OfBytes(const uint8_t* bytes, int64_t count);
// The part file of a request key.
std::string PartFilePath(const std::string& key);
// Forgets the requests and the sends (tests).
void ResetFileSharing();
