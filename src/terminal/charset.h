// Character tables for every terminal: code page 437 both ways, PETSCII (upper/lower-case set),
// ATASCII, BBC Mode 7 and the plain-ASCII replacements. A result byte of 0 means "send nothing".
// Invariant: the Unicode-to-CP437 map is built once from the 128 high characters and the 31
// control glyphs (all but ESC) and only read afterwards.
#pragma once
#include <cstdint>

// Fills the Unicode-to-CP437 map (start-up, before any node exists; safe to call again).
void BuildCp437Map();
// A CP437 byte as Unicode: 128..255 from the table, control glyphs for 1..31 except
// BEL, BS, TAB, LF, CR and ESC, which stay as they are.
char32_t Cp437ToUnicode(uint8_t byte);
// The CP437 byte of a code point; false when CP437 has no such character.
bool UnicodeToCp437(char32_t codePoint, uint8_t& byte);
uint8_t ToPetscii(char32_t codePoint);
uint8_t ToAtascii(char32_t codePoint);
uint8_t ToMode7(char32_t codePoint);
// A printable ASCII stand-in for a character the terminal lacks ("?" in the end).
char AsciiFallback(char32_t codePoint);
