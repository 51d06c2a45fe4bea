// The file section's screens: the list of areas (38), one area's files (39), the download
// choice (41) and the three upload prompts (43, 44, 45). Their state lives in node variables
// ("farea" + n, "file" + n, "farea", "dlName", "ulName", "ulDesc"), rewritten at every showing.
// Main thread only.
#pragma once
#include <string>

#include "core/node.h"

void ShowFileAreas(Node& node);
void HandleFileAreaChoice(Node& node, const std::string& line);
void ShowFileList(Node& node);
void HandleFileListInput(Node& node, const std::string& line);
void HandleDownloadChoice(Node& node, const std::string& key);
void HandleUploadName(Node& node, const std::string& line);
void HandleUploadDescription(Node& node, const std::string& line);
void HandleUploadProtocol(Node& node, const std::string& key);
void ViewAreaFile(Node& node, const std::string& path);

// The text after the last "." lower-cased; "" when the only "." is the first character.
std::string FileExtension(const std::string& name);
// 1 to maxLength (40 unless given) of A-Z a-z 0-9 - . _, not beginning with ".", not FILES.BBS
// or area.txt in any case: the one test for an upload's name and for every file name that
// comes from a linked board or a file echo.
bool IsShareableFileName(const std::string& name, size_t maxLength = 40);
