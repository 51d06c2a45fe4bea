// The .tti page file: the reader that turns one file into page-store records (and response
// frames), the writer that turns every subpage of one page number back into a file, and the
// Level 2.5 lines (X/26 triplets, X/27/4 page links, X/28 colour data) that travel as OL,26,
// OL,27 and OL,28 lines.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

#include "teletext/page.h"

// Appends a record to the store for every accepted PN line of the file (not sorted in); the
// number added, 0 when the file can't be read or holds none.
int64_t ReadTtiFile(const std::string& path);
// Writes every store record of the number to the path, through a temporary file renamed over it
// once complete; false when it can't be written (the old file is then untouched).
bool WriteTtiFile(int64_t number, const std::string& path);
// Writes every store record whose source file is the path, page by page in store order, so a
// file holding several page numbers keeps them all; false when no record names the path or the
// file can't be written (the old file is then untouched).
bool WriteTtiFileWhole(const std::string& path);

// The PS line's status word: 0x8000 and the language's three bits (0x200, 0x100, 0x80).
int TtiStatusWord(int64_t language);
// Appends the row's "OL," line with its CR LF (codes below 32 as ESC and the code + 64);
// false, and nothing appended, for a row of spaces.
bool AppendTtiRowLine(std::string& out, const TeletextPage& page, int row);

void ReadOlRow(TeletextPage& page, int64_t row, std::string_view bytes);
void ApplyKeptLines(TeletextPage& page);
// w holds the 39 six-bit values of the line (w[0] is w1).
void DecodeX28Format1(TeletextPage& page, const uint8_t (&w)[39]);
void SetSidePanelColumns(TeletextPage& page);
void CollectX26Triplets(TeletextPage& page);

void WriteEnhancementLines(TeletextPage& page);
std::string EncodeX28Line(const TeletextPage& page);
// Link 0 GPOP, 1 POP, 2 GDRCS, 3 DRCS; number 0 clears it.
void SetLevel25Link(TeletextPage& page, int k, int64_t number);
