// A door's start-up material: the node's door folder, the three drop files (DOOR.SYS,
// DORINFO1.DEF, DOOR32.SYS; CR LF lines in CP437, rewritten whole at every start) and the
// argument list built from a door's args text.
// Invariant: every drop-file line is one line: control characters never reach the files.
#pragma once
#include <string>
#include <vector>

#include "core/node.h"

// <data_dir>node<N>/, made when missing.
std::string NodeDoorFolder(const Node& node);
// The three files' texts as written (tests look at them); socketNumber 0 for a stdio door.
std::string DoorSysText(const Node& node);
std::string DorInfoText(const Node& node);
std::string Door32Text(const Node& node, int socketNumber);
// Writes all three into the node's folder; a file that can't be written is skipped.
void WriteDropFiles(const Node& node, int socketNumber);
// The macros of one argument replaced; "@USER@" is the handle as it stands.
std::string ExpandDoorMacros(const Node& node, const std::string& text);
// The args text as words (spaces separate, double quotes group and are removed), each with
// its macros expanded.
std::vector<std::string> DoorArguments(const Node& node, const std::string& args);
