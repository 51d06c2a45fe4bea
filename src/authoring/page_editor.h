// The page editor (states 82 to 84): a stored teletext subpage edited in a private buffer per
// node, typed into with text, mosaics and spacing attributes, its questions (description,
// level, cycle, links, templates, Level 2.5 values), and saving into the page store and its
// .tti file, with subpages added, moved between and deleted.
// Invariants: PageEditBuffers[n] is node n's; nothing reaches the store or a file before a
// save; the cursor (editorCol 0-39, editorRow 1-24) never stands on row 0. Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "teletext/page.h"

extern TeletextPage PageEditBuffers[kNodeSlots];
TeletextPage& PageEditBuffer(const Node& node);

inline constexpr const char* kSaveFailedText = "|12It couldn't be saved.";

void TakePageToEdit(Node& node, const std::string& line);
void OpenPageEditor(Node& node, int64_t page, int64_t subpage);
void PageEditorInput(Node& node, const std::string& key);
void HandleAttributeKey(Node& node, const std::string& key);
void MarkPageEdited(Node& node);
void AskEditorQuestion(Node& node, const std::string& name, const std::string& prompt,
                       int64_t maximum, const std::string& initial);
void PageEditorPromptInput(Node& node, const std::string& line);
bool SaveEditedPage(Node& node);
// A message at column 43 of row 23, the rest of the row cleared.
void ShowEditorMessage(Node& node, const std::string& text);
// Why the editors won't take a page number (a feed's or a live page); "" when they will.
std::string PageRefusal(int64_t page);
