// The bulletins (state 37): the .txt and .ans files of the bulletins folder, listed by name
// with a title made from it, and one shown whole. Subfolders and other files are not listed.
// Main thread only.
#pragma once
#include <string>
#include <vector>

#include "core/node.h"

// "01-welcome.txt" -> "Welcome", "news_flash.ans" -> "News flash".
std::string BulletinTitle(const std::string& fileName);

// The bulletin file names, sorted without case.
std::vector<std::string> BulletinFiles();

void ShowBulletins(Node& node);
void HandleBulletinPick(Node& node, const std::string& line);
