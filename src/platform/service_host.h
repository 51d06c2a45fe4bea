// What a start-up service needs to know of the machine: the running program's absolute path
// and the user who owns a folder. Both give "" when the system can't tell.
#pragma once
#include <string>

std::string RunningProgramPath();
// The login name of the folder's owner; the numeric id when the name is unknown.
std::string FolderOwnerName(const std::string& folder);
