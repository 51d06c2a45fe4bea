// Key codes and their names. A character is its Unicode code point; the special keys are coded
// above the Unicode range (UP first) and reach screens by name ("UP", "PGDN", "F1" ...).
// Invariant: no key uses the codes 0x11000B..0x110010.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

constexpr int64_t kKeyBackspace = 8;
constexpr int64_t kKeyTab = 9;
constexpr int64_t kKeyEnter = 13;
constexpr int64_t kKeyEscape = 27;
constexpr int64_t kKeyUp = 0x110001;
constexpr int64_t kKeyDown = 0x110002;
constexpr int64_t kKeyRight = 0x110003;
constexpr int64_t kKeyLeft = 0x110004;
constexpr int64_t kKeyHome = 0x110005;
constexpr int64_t kKeyEnd = 0x110006;
constexpr int64_t kKeyPageUp = 0x110007;
constexpr int64_t kKeyPageDown = 0x110008;
constexpr int64_t kKeyInsert = 0x110009;
constexpr int64_t kKeyDelete = 0x11000A;
constexpr int64_t kKeyF1 = 0x110011;  // F1..F10 are consecutive
constexpr int64_t kKeyF10 = 0x11001A;

// The key's name: the names of the special keys, "^" + (code + 64) for other controls below
// 32, otherwise the character itself as UTF-8 (empty for a code that is no character).
std::string KeyName(int64_t code);

// True when the key name is one of the names (the screens' key tables).
bool KeyIsOneOf(const std::string& key, std::initializer_list<std::string_view> names);
