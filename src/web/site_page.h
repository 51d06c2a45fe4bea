// The pieces every HTML page of the web side is built from: the head with the style sheet and
// the header bar, the foot, template placeholders, ANSI art as HTML and the thread tree. Every
// text from data goes through EscapeForHtml. Pure functions over the settings read at start-up.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "messages/thread_tree.h"

extern const char* const SiteStyleSheet;

std::string SitePageHead(std::string_view title);
std::string SitePageFoot();
std::string EscapeForHtml(std::string_view text);
// {{NAME}}, {{SYSOP}}, {{LOCATION}}, {{HOST}}, the ports, {{VERSION}} and {{START}} filled in.
std::string FillTemplate(std::string_view templ);
// ANSI art or a screen file as coloured spans, for a preformatted block.
std::string AnsiToHtml(const uint8_t* bytes, size_t length);
std::string ThreadTreeItem(int64_t id, std::string_view subject, std::string_view author,
                           int64_t posted, int64_t depth, bool isCurrent);
// The replies below parentId, depth first. Only replies with a higher id than what they answer
// count, and the walk keeps its own stack, so a reply cycle in damaged data ends.
void AppendThreadTree(const std::vector<ThreadRow>& rows, int64_t parentId, int64_t depth,
                      int64_t currentId, std::string& output);
