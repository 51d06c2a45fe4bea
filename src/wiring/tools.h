// The command-line tools that share the program file (-import, -edittf, -hatch, -font, the
// importers, -install and -uninstall): which arguments name a tool, and running one.
#pragma once
#include <string>
#include <vector>

// True for the options that name a tool.
bool IsToolOption(const std::string& arg);
// False for the tools that work without a board (-font, -uninstall): they run where there is
// no orvik.ini. The others need the ini of the folder they are run in.
bool ToolNeedsBoard(const std::string& tool);
// Runs the tool with its own arguments and ends the process with the tool's exit code.
[[noreturn]] void RunToolCommand(const std::string& tool, const std::vector<std::string>& args);
