// The public file pages: the guest-visible areas and their files, and previews of text and
// ANSI files.
#pragma once
#include <string>

// The index ("" area) or one area's list; "" answers the 404 page.
std::string BuildFilesPage(const std::string& area);
// A text or ANSI file shown in the page; "" when there is nothing to show.
std::string BuildPreviewPage(const std::string& area, const std::string& name);
