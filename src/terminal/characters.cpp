// The character path: Unicode text as the bytes of the node's family and charset, a run at a
// time. UTF-8 nodes of the ANSI and Avatar families get valid text as it is.
#include "core/utf8.h"
#include "terminal/charset.h"
#include "terminal/output.h"
#include "terminal/text_runs.h"

// Turns Unicode text into the bytes a node's terminal understands and hands them to PushRun.
// EmitText passes invalid input through CleanUtf8 first, because NextCodePoint decodes without any
// checks of its own. EmitValidText then splits the text at line feeds, sends SendNewLine for each,
// and converts every run with AppendTextBytes unless the node takes UTF-8 as it is.
// AppendCharBytes makes the choice by family first and by charset second.
bool IsValidUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const uint8_t*>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        uint8_t b = p[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        size_t more;
        uint8_t lo = 0x80, hi = 0xBF;  // range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            more = 1;
        } else if (b >= 0xE0 && b <= 0xEF) {
            more = 2;
            if (b == 0xE0) lo = 0xA0;  // overlong
            if (b == 0xED) hi = 0x9F;  // surrogates
        } else if (b >= 0xF0 && b <= 0xF4) {
            more = 3;
            if (b == 0xF0) lo = 0x90;  // overlong
            if (b == 0xF4) hi = 0x8F;  // past U+10FFFF
        } else {
            // Bytes 80-BF with no lead before them, the leads C0 and C1, which could only start
            // overlong forms, and F5-FF all end here.
            return false;
        }
        // i + more is the index of the sequence's last byte, so this must precede the reads below.
        // A three-byte lead at index 3 of a 5-byte text needs index 5 and fails.
        if (i + more >= n) return false;  // cut off at the end
        if (p[i + 1] < lo || p[i + 1] > hi) return false;
        // Only the second byte has a narrowed range; later ones may be anything in 80-BF.
        for (size_t k = 2; k <= more; ++k)
            if ((p[i + k] & 0xC0) != 0x80) return false;
        i += more + 1;
    }
    return true;
}

// Needs valid UTF-8 and at < text.size(), since it reads continuation bytes unchecked. E2 96 88
// gives 0x2000 | 0x580 | 0x08 = 0x2588, and at moves on by 3.
char32_t NextCodePoint(std::string_view text, size_t& at) {
    const auto b = static_cast<uint8_t>(text[at]);
    auto cont = [&](size_t k) { return static_cast<char32_t>(text[at + k] & 0x3F); };
    char32_t cp;
    if (b < 0x80) {
        cp = b;
        at += 1;
    } else if (b < 0xE0) {
        cp = ((b & 0x1F) << 6) | cont(1);
        at += 2;
    } else if (b < 0xF0) {
        cp = ((b & 0x0F) << 12) | (cont(1) << 6) | cont(2);
        at += 3;
    } else {
        cp = ((b & 0x07) << 18) | (cont(1) << 12) | (cont(2) << 6) | cont(3);
        at += 4;
    }
    return cp;
}

// May append nothing: the PETSCII, ATASCII and Mode 7 tables return 0 for a character they can't
// show, such as a control code.
void AppendCharBytes(const Node& node, char32_t cp, std::string& out) {
    switch (node.family) {
        case kFamilyPetscii:
            if (cp == 0x2588) {  // full block: a reversed space
                // 0x92 ends the reverse mode that 0x12 starts, so the characters that follow print
                // normally.
                out += "\x12\x20\x92";
            } else if (uint8_t b = ToPetscii(cp)) {
                out += static_cast<char>(b);
            }
            return;
        case kFamilyAtascii:
            if (uint8_t b = ToAtascii(cp)) {
                // ESC makes the Atari print a graphics character instead of acting on it.
                if (b < 32) out += '\x1b';
                out += static_cast<char>(b);
            }
            return;
        case kFamilyMode7:
            if (uint8_t b = ToMode7(cp)) out += static_cast<char>(b);
            return;
        default:
            break;
    }
    if (cp < 128) {
        out += static_cast<char>(cp);
        return;
    }
    if (node.charset == kCharsetCp437) {
        uint8_t b = 0;
        out += UnicodeToCp437(cp, b) ? static_cast<char>(b) : AsciiFallback(cp);
    } else if (node.charset == kCharsetAscii) {
        out += AsciiFallback(cp);
    } else {
        size_t before = out.size();
        AppendUtf8(out, cp);
        if (out.size() == before) out += '?';  // a surrogate or out-of-range value
    }
}

void AppendTextBytes(const Node& node, std::string_view text, std::string& out) {
    const bool pcFamily = node.family == kFamilyAnsi || node.family == kFamilyAvatar;
    if (pcFamily && node.charset == kCharsetUtf8) {
        out.append(text);
        return;
    }
    size_t i = 0;
    while (i < text.size()) {
        if (pcFamily) {
            // ASCII passes as it is on every charset of the PC families.
            size_t start = i;
            while (i < text.size() && static_cast<uint8_t>(text[i]) < 0x80) ++i;
            out.append(text.substr(start, i - start));
            // NextCodePoint reads text[i] at once, so text that ends in ASCII must leave the loop
            // here.
            if (i >= text.size()) break;
        }
        AppendCharBytes(node, NextCodePoint(text, i), out);
    }
}

// A line feed gets no special care here, unlike in EmitValidText: it goes out as byte 10 on an
// ANSI node and as nothing on a PETSCII one.
void EmitChar(Node& node, char32_t cp) {
    std::string bytes;
    AppendCharBytes(node, cp, bytes);
    PushRun(node, bytes.data(), bytes.size());
}

void EmitValidText(Node& node, std::string_view text) {
    const bool asIs = (node.family == kFamilyAnsi || node.family == kFamilyAvatar) &&
                      node.charset == kCharsetUtf8;
    std::string bytes;
    while (!text.empty()) {
        size_t lf = text.find('\n');
        std::string_view run = text.substr(0, lf);
        if (asIs) {
            PushRun(node, run.data(), run.size());
        } else {
            bytes.clear();
            AppendTextBytes(node, run, bytes);
            PushRun(node, bytes.data(), bytes.size());
        }
        if (lf == std::string_view::npos) break;
        // The line feed is kept away from the character tables, where ToPetscii, ToAtascii and
        // ToMode7 would drop it as a control code.
        SendNewLine(node);
        text.remove_prefix(lf + 1);
    }
}

void EmitText(Node& node, std::string_view text) {
    if (IsValidUtf8(text))
        EmitValidText(node, text);
    else
        EmitValidText(node, CleanUtf8(text));
}
