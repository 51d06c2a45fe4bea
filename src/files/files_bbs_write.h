// Writing a file's entry in an area's FILES.BBS: put in place of the file's own line when it
// has one, so a file filed again under its name keeps one description; else appended. The
// rewrite goes through a temporary beside the file, so a failed write leaves the old file
// whole. Main thread only.
#pragma once
#include <string>

// Sets (remove false) or removes the name's entry in files_dir + area + "/FILES.BBS". Set
// replaces the first entry line of the name (its continuation lines stay) and drops later
// ones, or adds the line at the end; a first entry line whose description, as the listings
// show it, is the one set stays as it is. Remove drops every entry line of the name with the
// indented lines under it. Other lines come back byte for byte (CP437 ones included), with
// line feeds alone. An entry line is the name's when its first word is the name, or when it
// begins with the whole name and a blank (a name with a space in it).
void SetFilesBbsEntry(const std::string& area, const std::string& name,
                      const std::string& description, bool remove);
