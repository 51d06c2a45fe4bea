// The inserter's files: each written whole under a temporary name in its folder (one that ends
// in neither .tti nor .t42) and renamed over the old one, so a transmitter never reads half of
// one. A page file is left alone when its bytes are those last written there and it is still the
// very file written then; the writer thread's alone (inserter_writer.h), which hands
// back nothing but the buffers it is done with.
#pragma once
#include <string>

// Writes the file whole; false when it can't be written (the old file is then untouched).
bool ReplaceInserterFile(const std::string& path, const std::string& bytes);
// ReplaceInserterFile unless the file holds these bytes from this process's last write of it:
// the same bytes kept, and the file found with the same device, inode, size and modification
// time. A file removed or replaced since, or written since as its modification time shows, is
// written again. True when the file holds the bytes afterwards. The bytes are kept by swapping
// them out: bytes holds an older buffer afterwards, whose capacity the caller may reuse.
bool WritePageFileIfChanged(const std::string& path, std::string& bytes);
// The same for the file name in the folder open as the descriptor folder (a full run opens its
// folder once rather than walk its path for each file; AT_FDCWD: name is the path); path: the
// file's whole path, which what is kept goes by.
bool WritePageFileIfChanged(int folder, const std::string& name, const std::string& path,
                            std::string& bytes);
// Drops what is kept of earlier writes (the folder may have changed).
void ForgetInserterFiles();
