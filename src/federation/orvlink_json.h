// Reading one board-link line: a JSON object whose members the link code reads by name, each
// as text or as an integer. Nested values are checked and kept as their JSON text. Writing
// lines needs no type here: members are built with JsonTextMember and JsonNumberMember.
#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

struct LinkMessage {
    struct Value {
        bool isString = false;
        std::string text;  // a string decoded; any other value as its JSON text
    };
    std::map<std::string, Value> members;
    // The member as text: a string's value, a number's digits; "" when missing.
    std::string Text(const std::string& key) const;
    // The member as an integer: a number's integer part; 0 when missing or not a number.
    int64_t Int(const std::string& key) const;
};

// Parses a whole line as one JSON object (blanks around it allowed); false when it isn't one.
// A member named twice keeps its last value.
bool ParseLinkMessage(std::string_view line, LinkMessage& out);
