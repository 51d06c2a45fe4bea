// A thin layer over the file system: folders, whole files, folder listings with a wildcard,
// rename, copy, delete, size and modification time, and the working folder. Every call
// reports failure by its return value and never throws.
// The Private calls are for what the board keeps in its data folder (the database, the log,
// drafts, backups): files 0600 and folders 0700 whatever the process umask, since they hold
// password hashes and private mail.
#pragma once
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Makes one folder; true when it exists afterwards.
bool MakeFolder(const std::string& path);
// Makes a folder and every missing parent; true when it exists afterwards.
bool MakeFolders(const std::string& path);
// MakeFolders for a private folder: the folder itself is made 0700 when it is missing (an
// existing one is left as it is); missing parents are made as MakeFolders makes them.
bool MakePrivateFolders(const std::string& path);
// Makes an empty 0600 file unless one exists; true when the path exists afterwards.
bool CreatePrivateFile(const std::string& path);
// WriteWholeFile with the given permissions, which the file gets even when it existed.
bool WriteFileWithMode(const std::string& path, const std::string& bytes, unsigned mode);
// WriteWholeFile for private files: the file is 0600 afterwards, even when it existed.
bool WritePrivateFile(const std::string& path, const std::string& bytes);
// fopen for private files, mode "ab" or "wb": a file it makes is 0600, and an existing one
// is made 0600. Null when it can't be opened.
std::FILE* OpenPrivateFile(const std::string& path, const char* mode);
// Takes away every right of group and others on an existing file; false when it is missing
// or its mode can't be changed.
bool MakeOwnerOnly(const std::string& path);
// True when this process may write the file or folder (an existing one).
bool IsWritable(const std::string& path);
bool PathExists(const std::string& path);
bool IsFolder(const std::string& path);
// The whole file into out; false (out left empty) when it can't be read.
bool ReadWholeFile(const std::string& path, std::string& out);
// Replaces the file with the bytes; false when it can't be written.
bool WriteWholeFile(const std::string& path, const std::string& bytes);
// The temporary beside a file that ReplaceFileWhole writes first: "." + the name + ".tmp" in
// the same folder, a name no listing takes (dot names and ".tmp" files are skipped).
std::string ReplacementTemporaryName(const std::string& path);
// What follows a path's last "/" or "\": its file name (the whole path when it has neither).
std::string PathFileName(const std::string& path);
// The folder part of a path: everything up to and including the last "/" or "\".
std::string FolderPart(const std::string& path);
// Writes the bytes to ReplacementTemporaryName (path) and renames that over the path, so the
// old file stays whole until the new one is; the temporary is removed on failure. mode: the
// new file's permissions, or -1 for WriteWholeFile's.
bool ReplaceFileWhole(const std::string& path, const std::string& bytes, int mode = -1);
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
// What one look at a path tells: whether it is there, a folder, its size and the time of its
// last change at the file system's full resolution (nanoseconds since 1970, UTC), which tells
// two writes within one second apart.
struct FileFacts {
    bool exists = false, folder = false;
    int64_t size = -1, modifiedNanos = -1;
};
FileFacts StatFile(const std::string& path);
bool ChangeWorkingFolder(const std::string& path);
std::string WorkingFolder();
