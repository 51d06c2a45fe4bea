// Showing .ans art and text files to a node (see ansi_display.h). A file is rendered a piece
// at a time as the caller takes the bytes: the node keeps the open file, where it stands and
// the renderer's state, and output written meanwhile waits behind the file's last byte.
// Invariant: the bytes a caller receives are those the whole file rendered in one go would
// give, in the terminal settings of the moment it was asked for.
#include "authoring/ansi_display.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <vector>

#include "core/text.h"
#include "core/utf8.h"
#include "platform/files.h"
#include "platform/net.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/pipe_render.h"
#include "terminal/telnet.h"
#include "terminal/text_runs.h"

namespace {

constexpr uint8_t kEsc = 27, kSub = 26;
// A file is rendered ahead of the caller until this much of the node's output is not yet taken
// (in the node's buffer or the socket's queue).
constexpr int64_t kAheadMark = 128 * 1024;
constexpr size_t kReadPiece = 64 * 1024;
constexpr size_t kHangUpPiece = 4096;
// The most file bytes rendered in one run, so a piece passes its budget by little.
constexpr size_t kRunPiece = 4096;

// A text file as UTF-8: a byte-order mark may say UTF-16; invalid sequences are dropped.
std::string TextAsUtf8(const std::string& raw) {
    auto b = [&](size_t i) { return static_cast<uint8_t>(raw[i]); };
    if (raw.size() >= 3 && b(0) == 0xEF && b(1) == 0xBB && b(2) == 0xBF)
        return CleanUtf8(std::string_view(raw).substr(3));
    if (raw.size() >= 2 && ((b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF))) {
        bool little = b(0) == 0xFF;
        std::string out;
        char32_t high = 0;
        for (size_t i = 2; i + 1 < raw.size(); i += 2) {
            char32_t unit = little ? (b(i) | (b(i + 1) << 8)) : ((b(i) << 8) | b(i + 1));
            if (unit >= 0xD800 && unit <= 0xDBFF) {
                high = unit;
                continue;
            }
            if (unit >= 0xDC00 && unit <= 0xDFFF) {
                if (high) AppendUtf8(out, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
                high = 0;
                continue;
            }
            high = 0;
            AppendUtf8(out, unit);
        }
        return out;
    }
    return CleanUtf8(raw);
}

int64_t FieldNumber(const std::string& field) {
    int64_t v = 0;
    for (char c : field) {
        if (c < '0' || c > '9') return 0;
        v = std::min<int64_t>(v * 10 + (c - '0'), 1000000);
    }
    return v;
}

// An extended colour on a 16-colour terminal as a plain SGR colour.
std::string SixteenColourSgr(int64_t selector, uint32_t rgb) {
    if (selector == 48)
        return ";" + std::to_string(40 + CgaToAnsi[NearestPaletteColour(rgb, true)]);
    int64_t k = NearestPaletteColour(rgb, false);
    return std::string(k >= 8 ? ";1" : "") + ";" + std::to_string(30 + CgaToAnsi[k & 7]);
}

}  // namespace

std::string RewriteColourSgr(const Node& node, const std::string& parameters) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t semi = parameters.find(';', start);
        fields.push_back(parameters.substr(start, semi - start));
        if (semi == std::string::npos) break;
        start = semi + 1;
    }
    std::vector<int64_t> f;
    for (const auto& s : fields) f.push_back(FieldNumber(s));
    const int64_t mode = EffectiveColourMode(node);
    const size_t k = f.size();
    std::string out;
    size_t i = 0;
    while (i < k) {
        if ((f[i] == 38 || f[i] == 48) && i + 1 < k) {
            const std::string sel = std::to_string(f[i]);
            if (f[i + 1] == 5 && i + 2 < k) {
                int64_t index = f[i + 2];
                if (mode >= kColour256)
                    out += ";" + sel + ";5;" + std::to_string(index);
                else
                    out += SixteenColourSgr(f[i], Xterm256ToRgb(index));
                i += 3;
                continue;
            }
            if (f[i + 1] == 2 && i + 4 < k) {
                auto ch = [&](size_t at) {
                    return static_cast<uint32_t>(std::min<int64_t>(f[at], 255));
                };
                uint32_t rgb = (ch(i + 2) << 16) | (ch(i + 3) << 8) | ch(i + 4);
                if (mode == kColourTrue)
                    out += ";" + sel + ";2;" + fields[i + 2] + ";" + fields[i + 3] + ";" +
                           fields[i + 4];
                else if (mode == kColour256)
                    out += ";" + sel + ";5;" + std::to_string(RgbTo256(rgb));
                else
                    out += SixteenColourSgr(f[i], rgb);
                i += 5;
                continue;
            }
            out += ";" + sel;
            ++i;
            continue;
        }
        out += ";" + fields[i];
        ++i;
    }
    return out.empty() ? out : out.substr(1);
}

namespace {

// The terminal settings a file is rendered with, fixed when it was asked for.
struct Look {
    int64_t family, charset, ansi, colourOn, colourMode, theme, fg, bg;
};

Look LookOf(const Node& n) {
    return {n.family, n.charset, n.ansi, n.colourOn, n.colourMode, n.theme, n.fg, n.bg};
}

void SwapLook(Node& n, Look& l) {
    std::swap(n.family, l.family);
    std::swap(n.charset, l.charset);
    std::swap(n.ansi, l.ansi);
    std::swap(n.colourOn, l.colourOn);
    std::swap(n.colourMode, l.colourMode);
    std::swap(n.theme, l.theme);
    std::swap(n.fg, l.fg);
    std::swap(n.bg, l.bg);
}

struct FileCloser {
    void operator()(std::FILE* f) const {
        if (f) std::fclose(f);
    }
};

}  // namespace

struct DisplayStream {
    bool ans = false;
    bool filtered = false;  // a file area's file: only the safe CSI sequences pass
    int skipping = 0;       // filtered: 1 inside a control string, 2 just after its ESC
    std::unique_ptr<std::FILE, FileCloser> file;
    // .ans: bytes read and not yet rendered start at pos; text: the whole text as UTF-8.
    std::string buf;
    size_t pos = 0;
    bool atEnd = false;       // .ans: nothing more to read (end of file, read error or SUB byte)
    int prev = -1;            // .ans: the file's byte before buf[pos]; -1 at its start
    std::string glyphs[256];  // .ans: what each CP437 byte becomes on this node
    // .ans: the same, packed for the run loop when no glyph is longer than 4 bytes.
    bool packed = false;
    bool noIac = false;  // no glyph holds a byte 255, which telnet would double
    uint8_t glyphLen[256] = {};
    char glyphBytes[256][4] = {};
    PipeRenderState pipe;
    Look look{};
    std::string before;  // output written before this file's turn came (a queued file)
    std::shared_ptr<DisplayStream> next;
};

namespace {

// Reads the next piece of an .ans file; nothing from the first SUB byte on is kept.
void ReadMore(DisplayStream& s) {
    s.buf.erase(0, s.pos);
    s.pos = 0;
    const size_t had = s.buf.size();
    s.buf.resize(had + kReadPiece);
    const size_t got = s.file ? std::fread(s.buf.data() + had, 1, kReadPiece, s.file.get()) : 0;
    s.buf.resize(had + got);
    const size_t sub = s.buf.find(static_cast<char>(kSub), had);
    if (got == 0 || sub != std::string::npos) {
        if (sub != std::string::npos) s.buf.resize(sub);
        s.atEnd = true;
        s.file.reset();
    }
}

// True when the escape sequence at buf[pos] lies whole in the buffer (or the file ends first).
bool EscapeInBuffer(const DisplayStream& s) {
    if (s.atEnd) return true;
    const std::string& d = s.buf;
    if (s.pos + 2 >= d.size()) return false;
    for (size_t k = s.pos + 1; k < d.size(); ++k) {
        const auto c = static_cast<uint8_t>(d[k]);
        if (c >= 0x40 && c <= 0x7E && c != '[') return true;
    }
    return false;
}

bool SafeCsiFinal(uint8_t c) {
    return c == 'm' || c == 'A' || c == 'B' || c == 'C' || c == 'D' || c == 'H' || c == 'f' ||
           c == 'J' || c == 'K' || c == 's' || c == 'u';
}

bool StartsControlString(uint8_t c) {
    return c == ']' || c == 'P' || c == '_' || c == '^' || c == 'X';
}

// How many bytes from d[j] (an ESC) to drop, when the sequence may not pass: 0 for a safe CSI.
// A control string's opening is dropped and *string set; the caller skips the rest.
size_t UnsafeEscapeLength(const uint8_t* d, size_t j, size_t end, bool* string) {
    *string = false;
    if (j + 1 >= end) return end - j;
    const uint8_t next = d[j + 1];
    if (next == '[') {
        size_t k = j + 2;
        while (k < end && d[k] >= 0x20 && d[k] <= 0x3F) ++k;
        if (k >= end) return end - j;
        if (SafeCsiFinal(d[k])) return 0;
        return k + 1 - j;
    }
    if (StartsControlString(next)) {
        *string = true;
        return 2;
    }
    size_t k = j + 1;
    while (k < end && d[k] >= 0x20 && d[k] <= 0x2F) ++k;
    return std::min(k + 1, end) - j;
}

// Inside a control string: skips to its end (BEL, or ESC and "\"); the bytes consumed.
size_t SkipControlString(int& skipping, const uint8_t* d, size_t j, size_t end) {
    size_t k = j;
    while (k < end) {
        const uint8_t c = d[k++];
        if (skipping == 2) {
            skipping = c == '\\' ? 0 : (c == 27 ? 2 : 1);
            if (skipping == 0) break;
        } else if (c == 7) {
            skipping = 0;
            break;
        } else if (c == 27) {
            skipping = 2;
        }
    }
    return k - j;
}

// One escape sequence, or the ESC alone, at buf[pos]: an SGR with 38/48 colours rewritten, or
// on terminals without ANSI the whole sequence dropped. False when the ESC is ordinary text.
bool RenderEscape(Node& node, DisplayStream& s) {
    const auto* d = reinterpret_cast<const uint8_t*>(s.buf.data());
    const size_t end = s.buf.size(), j = s.pos;
    if (node.ansi && j + 2 < end && d[j + 1] == '[' && EffectiveColourMode(node) != kColourTrue) {
        size_t k = j + 2;
        while (k < end && ((d[k] >= '0' && d[k] <= '9') || d[k] == ';')) ++k;
        if (k < end && d[k] == 'm') {
            std::string params(s.buf, j + 2, k - j - 2);
            std::string probe = ";" + params;
            if (probe.find(";38;") != std::string::npos ||
                probe.find(";48;") != std::string::npos) {
                if (node.colourOn) SendRaw(node, "\x1b[" + RewriteColourSgr(node, params) + "m");
                s.pos = k + 1;
                return true;
            }
        }
    }
    const bool cp437 = node.charset == kCharsetCp437 &&
                       (node.family == kFamilyAnsi || node.family == kFamilyAvatar);
    if (cp437 || node.ansi) return false;
    size_t k = j + 1;
    while (k < end && !(d[k] >= 0x40 && d[k] <= 0x7E && d[k] != '[')) ++k;
    s.pos = std::min(k + 1, end);
    return true;
}

// The glyphs of count ordinary bytes into run (emptied first): from the packed table a run at a
// time when there is one, written in place with no string per byte.
void AppendGlyphRun(const DisplayStream& s, const uint8_t* bytes, size_t count, std::string& run) {
    run.clear();
    if (!s.packed) {
        for (size_t i = 0; i < count; ++i) run += s.glyphs[bytes[i]];
        return;
    }
    run.resize(count * 4);
    char* out = run.data();
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        std::memcpy(out, s.glyphBytes[b], 4);
        out += s.glyphLen[b];
    }
    run.resize(static_cast<size_t>(out - run.data()));
}

// The glyphs of count ordinary bytes onto the node's output: written straight into its buffer
// when nothing between (the watch copy, telnet's IAC doubling) would change or copy them.
void PushGlyphRun(Node& node, const DisplayStream& s, const uint8_t* bytes, size_t count,
                  std::string& run) {
    if (!s.packed || !CanKeepOutput(node) || (node.connKind == kConnTelnet && !s.noIac) ||
        TelnetTransferSendsCrNul(node)) {
        AppendGlyphRun(s, bytes, count, run);
        PushRun(node, run.data(), run.size());
        return;
    }
    GrowOutputBuffer(node, count * 4);
    char* const start = reinterpret_cast<char*>(node.outBuf.data()) + node.outLen;
    char* out = start;
    for (size_t i = 0; i < count; ++i) {
        const uint8_t b = bytes[i];
        std::memcpy(out, s.glyphBytes[b], 4);
        out += s.glyphLen[b];
    }
    node.outLen += out - start;
}

// Renders .ans bytes until the file ends (true) or the output has grown by budget (false).
bool RenderAnsiPiece(Node& node, DisplayStream& s, size_t budget) {
    const int64_t start = PendingOutput(node);
    std::string run;
    while (static_cast<size_t>(PendingOutput(node) - start) < budget) {
        if (s.pos >= s.buf.size()) {
            if (s.atEnd) return true;
            ReadMore(s);
            continue;
        }
        const auto b = static_cast<uint8_t>(s.buf[s.pos]);
        const auto* d = reinterpret_cast<const uint8_t*>(s.buf.data());
        if (s.skipping) {
            s.pos += SkipControlString(s.skipping, d, s.pos, s.buf.size());
            continue;
        }
        if (b == kEsc) {
            if (!EscapeInBuffer(s)) {
                ReadMore(s);
                continue;
            }
            if (s.filtered) {
                bool string = false;
                const size_t drop = UnsafeEscapeLength(d, s.pos, s.buf.size(), &string);
                if (drop > 0) {
                    s.pos += drop;
                    if (string) s.skipping = 1;
                    continue;
                }
            }
            if (RenderEscape(node, s)) {
                s.prev = static_cast<uint8_t>(s.buf[s.pos - 1]);
                continue;
            }
        }
        if (b == '\n' && s.prev != '\r') {
            PushRun(node, "\r\n", 2);
            s.prev = b;
            ++s.pos;
            continue;
        }
        // This byte and the ordinary bytes after it, each as the node shows CP437: up to an
        // escape or a line feed without its CR, so whole lines of a screen go in one run.
        const size_t end = std::min(s.buf.size(), s.pos + kRunPiece);
        size_t k = s.pos + 1;
        while (k < end && d[k] != kEsc && !(d[k] == '\n' && d[k - 1] != '\r')) ++k;
        PushGlyphRun(node, s, d + s.pos, k - s.pos, run);
        s.pos = k;
        s.prev = static_cast<uint8_t>(s.buf[k - 1]);
    }
    return false;
}

// Renders the next piece in the stream's own terminal settings; true when the file is done.
bool RenderPiece(Node& node, DisplayStream& s, size_t budget) {
    SwapLook(node, s.look);
    const bool done =
        s.ans ? RenderAnsiPiece(node, s, budget) : RenderPipeRun(node, s.buf, s.pipe, budget);
    SwapLook(node, s.look);
    return done;
}

// How much more may be rendered ahead of the caller now.
size_t Room(const Node& node) {
    const int64_t pending = PendingOutput(node);
    const int64_t waiting = pending + (node.connection ? QueuedSendBytes(node.connection) : 0);
    if (waiting < kAheadMark) return static_cast<size_t>(kAheadMark - waiting);
    // A call that is hanging up ends once its buffer is empty: keep a piece of the file in it
    // so the call waits for the file as it waits for any other output.
    return node.hangingUp && pending == 0 ? kHangUpPiece : 0;
}

// Opens the file for streaming; null when it is missing, a folder, empty or unreadable.
std::shared_ptr<DisplayStream> OpenStream(const Node& node, const std::string& path,
                                          bool filtered) {
    // Regular files only: a pipe or device in the screens folder would stall the loop.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return nullptr;
    auto s = std::make_shared<DisplayStream>();
    s->filtered = filtered;
    s->look = LookOf(node);
    s->ans = LowerAscii(std::filesystem::path(path).extension().string()) == ".ans";
    if (!s->ans) {
        std::string raw;
        if (!ReadWholeFile(path, raw) || raw.empty()) return nullptr;
        s->buf = TextAsUtf8(raw);
        if (filtered) s->buf = KeepSafeEscapes(s->buf);
        return s;
    }
    const auto size = std::filesystem::file_size(path, ec);
    if (ec || size == 0) return nullptr;
    s->file.reset(std::fopen(path.c_str(), "rb"));
    if (!s->file) return nullptr;
    ReadMore(*s);
    // Only ANSI and Avatar terminals read the charset; a PETSCII, ATASCII or Mode 7 node set
    // to CP437 still gets its own characters rather than raw PC bytes.
    const bool cp437 = node.charset == kCharsetCp437 &&
                       (node.family == kFamilyAnsi || node.family == kFamilyAvatar);
    for (int b = 0; b < 256; ++b) {
        if (cp437)
            s->glyphs[b] = std::string(1, static_cast<char>(b));
        else if (b == kEsc && !node.ansi)
            continue;  // never reached: RenderEscape drops the sequence
        else
            AppendCharBytes(node, Cp437ToUnicode(static_cast<uint8_t>(b)), s->glyphs[b]);
    }
    s->packed = true;
    s->noIac = true;
    for (int b = 0; b < 256; ++b) {
        if (s->glyphs[b].size() > 4) {
            s->packed = false;
            break;
        }
        s->glyphLen[b] = static_cast<uint8_t>(s->glyphs[b].size());
        if (s->glyphs[b].find('\xff') != std::string::npos) s->noIac = false;
        std::memcpy(s->glyphBytes[b], s->glyphs[b].data(), s->glyphs[b].size());
    }
    return s;
}

bool ShowStream(Node& node, std::shared_ptr<DisplayStream> s);

}  // namespace

std::string KeepSafeEscapes(const std::string& text) {
    const auto* d = reinterpret_cast<const uint8_t*>(text.data());
    const size_t end = text.size();
    std::string out;
    out.reserve(end);
    int skipping = 0;
    size_t i = 0;
    while (i < end) {
        if (skipping) {
            i += SkipControlString(skipping, d, i, end);
            continue;
        }
        // C1 controls (U+0080 to U+009F) act as escape sequences on some terminals.
        if (d[i] == 0xC2 && i + 1 < end && d[i + 1] >= 0x80 && d[i + 1] <= 0x9F) {
            i += 2;
            continue;
        }
        if (d[i] == kEsc) {
            bool string = false;
            const size_t drop = UnsafeEscapeLength(d, i, end, &string);
            if (drop > 0) {
                i += drop;
                if (string) skipping = 1;
                continue;
            }
        }
        out += text[i++];
    }
    return out;
}

bool ShowAnsiFile(Node& node, const std::string& path) {
    return ShowStream(node, OpenStream(node, path, false));
}

bool ShowAreaFileText(Node& node, const std::string& path) {
    return ShowStream(node, OpenStream(node, path, true));
}

namespace {

bool ShowStream(Node& node, std::shared_ptr<DisplayStream> s) {
    if (!s) return false;
    if (node.display) {
        // Another file is still on its way: this one follows it and what was written since.
        s->before = std::move(node.outHeld);
        node.outHeld.clear();
        DisplayStream* tail = node.display.get();
        while (tail->next) tail = tail->next.get();
        tail->next = s;
    } else {
        const size_t room = Room(node);
        if (room == 0 || !RenderPiece(node, *s, room)) node.display = s;
    }
    if (s->ans) ResetAttributes(node);  // held behind the file when it is still on its way
    return true;
}

}  // namespace

bool DisplayStreamWantsMore(const Node& node) {
    return node.display && Room(node) > 0;
}

void ContinueDisplayStream(Node& node) {
    while (node.display) {
        const size_t room = Room(node);
        if (room == 0) return;
        std::shared_ptr<DisplayStream> s = std::move(node.display);
        node.display.reset();
        if (!RenderPiece(node, *s, room)) {
            node.display = std::move(s);
            return;
        }
        if (s->next) {
            PushRun(node, s->next->before.data(), s->next->before.size());
            s->next->before.clear();
            node.display = s->next;
        } else {
            std::string held = std::move(node.outHeld);
            node.outHeld.clear();
            PushRun(node, held.data(), held.size());
        }
    }
}
