// The watch filter: a small state machine over ESC sequences.
#include "accounts/sysop_watch_filter.h"

namespace {
constexpr char kEsc = '\x1b';
constexpr char kBel = '\x07';
constexpr size_t kLongestCsi = 64;

// A whole CSI sequence ("ESC [" ... final) that asks the terminal to answer.
bool IsQuery(const std::string& seq) {
    const char final = seq.back();
    const char first = seq.size() > 2 ? seq[2] : 0;
    if (final == 'n' || final == 'c' || final == 't' || final == 'x') return true;
    if (final == 'q' && (first == '>' || first == '=')) return true;
    // DECRQM: "ESC [ ? n $ p".
    return final == 'p' && seq.size() >= 2 && seq[seq.size() - 2] == '$';
}
}  // namespace

void WatchFilter::Reset() {
    stage = kText;
    held.clear();
}

std::string WatchFilter::Filter(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (char c : bytes) {
        switch (stage) {
            case kText:
                if (c == kEsc) {
                    stage = kEscape;
                    held.assign(1, c);
                } else if (c != '\x05') {  // ENQ asks for an answerback
                    out += c;
                }
                break;
            case kEscape:
                if (c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X') {
                    stage = kString;
                    held.clear();
                } else if (c == '[') {
                    stage = kCsi;
                    held += c;
                } else if (c == kEsc) {
                    held.assign(1, c);
                } else {
                    out += held;
                    out += c;
                    Reset();
                }
                break;
            case kCsi:
                if (c == kEsc) {
                    // A sequence broken off: dropped, and a new one starts.
                    stage = kEscape;
                    held.assign(1, c);
                } else if (static_cast<unsigned char>(c) >= 0x40 &&
                           static_cast<unsigned char>(c) <= 0x7E) {
                    held += c;
                    if (!IsQuery(held)) out += held;
                    Reset();
                } else if (held.size() >= kLongestCsi) {
                    Reset();  // no terminal takes such a sequence: dropped
                } else {
                    held += c;
                }
                break;
            case kString:
                if (c == kBel) {
                    Reset();
                } else if (c == kEsc) {
                    stage = kStringEscape;
                }
                break;
            case kStringEscape:
                // ST is ESC "\"; any other ESC inside the string is part of what is dropped.
                if (c == '\\') {
                    Reset();
                } else if (c != kEsc) {
                    stage = kString;
                }
                break;
        }
    }
    return out;
}
