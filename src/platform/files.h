// A thin layer over the file system: folders, whole files, folder listings with a wildcard,
// rename, copy, delete, size and modification time, and the working folder. Every call
// reports failure by its return value and never throws.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Makes one folder; true when it exists afterwards.
bool MakeFolder(const std::string& path);
// Makes a folder and every missing parent; true when it exists afterwards.
bool MakeFolders(const std::string& path);
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// The whole file into out; false (out left empty) when it can't be read.
bool ReadWholeFile(const std::string& path, std::string& out);
// Replaces the file with the bytes; false when it can't be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The same with the given permission bits, set even when the file existed before (for keys).
bool WriteFileWithMode(const std::string& path, const std::string& bytes, unsigned mode);
// Appends the bytes to the file, making it when missing.
bool AppendToFile(const std::string& path, const std::string& bytes);
// Names (without folder) of the entries of a folder matching a shell wildcard ("*.tti",
// "orvik-*.log"), sorted; empty when the folder can't be listed.
std::vector<std::string> ListFolder(const std::string& folder, const std::string& wildcard);
bool RenameFile(const std::string& from, const std::string& to);
// Copies a file, replacing the target.
bool CopyFile(const std::string& from, const std::string& to);
bool DeleteFile(const std::string& path);
// Size in bytes, -1 when the file is missing.
int64_t FileSize(const std::string& path);
// Time of the last change in local seconds (the system's time form), -1 when missing.
int64_t FileModifiedAt(const std::string& path);
bool ChangeWorkingFolder(const std::string& path);
std::string WorkingFolder();
