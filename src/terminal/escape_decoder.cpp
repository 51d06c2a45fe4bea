// The escape assembler and decoder: collects ESC "[" and ESC "O" sequences (at most 17
// characters), folds CR LF, CR NUL and DEL, turns finished sequences into keys or into what
// the terminal reports about itself (cursor position, sixel support, cell size), and settles a
// lone ESC once the node step sees that nothing followed it.
#include <string>
#include <vector>

#include "platform/clock.h"
#include "terminal/input.h"

namespace {

constexpr char32_t kEsc = 27;

// The decimal digits at the start of a field (none gives 0), saturating far above any use.
int64_t LeadingNumber(std::u32string_view field) {
    int64_t n = 0;
    for (char32_t c : field) {
        if (c < '0' || c > '9') break;
        if (n < 100000000) n = n * 10 + (c - '0');
    }
    return n;
}

std::vector<int64_t> Fields(std::u32string_view text) {
    std::vector<int64_t> out;
    size_t start = 0;
    while (true) {
        size_t semi = text.find(U';', start);
        out.push_back(
            LeadingNumber(text.substr(start, semi == text.npos ? text.npos : semi - start)));
        if (semi == text.npos) break;
        start = semi + 1;
    }
    return out;
}

int64_t TildeKey(int64_t n) {
    switch (n) {
        case 1:
        case 7:
            return kKeyHome;
        case 2:
            return kKeyInsert;
        case 3:
            return kKeyDelete;
        case 4:
        case 8:
            return kKeyEnd;
        case 5:
            return kKeyPageUp;
        case 6:
            return kKeyPageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return kKeyF1 + (n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return kKeyF1 + 5 + (n - 17);
        default:
            return 0;
    }
}

int64_t ArrowKey(char32_t c) {
    switch (c) {
        case U'A':
            return kKeyUp;
        case U'B':
            return kKeyDown;
        case U'C':
            return kKeyRight;
        case U'D':
            return kKeyLeft;
        case U'H':
            return kKeyHome;
        case U'F':
            return kKeyEnd;
        default:
            return 0;
    }
}

// A CSI sequence: ESC "[" body, where the body's last character is the final.
int64_t DecodeCsi(Node& node, std::u32string_view body) {
    if (body.empty()) return 0;
    char32_t final = body.back();
    std::u32string_view params = body.substr(0, body.size() - 1);
    if (int64_t arrow = ArrowKey(final)) return arrow;
    switch (final) {
        case U'R': {
            node.ansi = 1;
            std::vector<int64_t> f = Fields(params);
            int64_t rows = f[0], cols = f.size() > 1 ? f[1] : 0;
            if (rows >= 10 && rows <= 199 && cols >= 20 && cols <= 399 &&
                Var(node, "naws").empty()) {
                node.rows = rows;
                node.cols = cols;
            }
            return 0;
        }
        case U'c': {
            if (params.empty() || params[0] != U'?') return 0;
            std::vector<int64_t> f = Fields(params.substr(1));
            for (size_t i = 1; i < f.size(); ++i)
                if (f[i] == 4) node.vars.insert_or_assign("sixel", std::string(1, '1'));
            return 0;
        }
        case U't': {
            std::vector<int64_t> f = Fields(params);
            if (f[0] == 6) {
                node.vars["cellH"] = std::to_string(f.size() > 1 ? f[1] : 0);
                node.vars["cellW"] = std::to_string(f.size() > 2 ? f[2] : 0);
            }
            return 0;
        }
        case U'~':
            return TildeKey(LeadingNumber(body));
        default:
            return 0;
    }
}

int64_t DecodeSs3(char32_t c) {
    switch (c) {
        case U'P':
            return kKeyF1;
        case U'Q':
            return kKeyF1 + 1;
        case U'R':
            return kKeyF1 + 2;
        case U'S':
            return kKeyF1 + 3;
        default:
            return ArrowKey(c);
    }
}

}  // namespace

void DecodeEscapeSequence(Node& node, std::u32string sequence) {
    node.escSeq.clear();
    if (sequence.size() < 2 || sequence[0] != kEsc) return;
    int64_t key = 0;
    if (sequence[1] == U'[')
        key = DecodeCsi(node, std::u32string_view(sequence).substr(2));
    else if (sequence[1] == U'O' && sequence.size() >= 3)
        key = DecodeSs3(sequence[2]);
    if (key) HandleInputKey(node, key);
}

void AssembleEscape(Node& node, int64_t code) {
    if (!node.escSeq.empty()) {
        if (node.escSeq.size() == 1) {
            if (code == '[' || code == 'O') {
                node.escSeq += static_cast<char32_t>(code);
                return;
            }
            node.escSeq.clear();
            HandleInputKey(node, kKeyEscape);
            // the code is handled below as ordinary input (a second ESC starts a new sequence)
        } else {
            node.escSeq += static_cast<char32_t>(code);
            bool ss3 = node.escSeq[1] == U'O';
            bool final = code >= 64 && code <= 126;
            if (ss3 || final || node.escSeq.size() >= kEscapeMax)
                DecodeEscapeSequence(node, node.escSeq);
            return;
        }
    }
    bool afterCr = node.lastWasCr != 0;
    node.lastWasCr = 0;
    int64_t key = code;
    switch (code) {
        case 0:
            return;  // CR NUL is one enter
        case 10:
            if (afterCr) return;  // CR LF is one enter
            key = kKeyEnter;
            break;
        case 13:
            node.lastWasCr = 1;
            break;
        case 27:
            node.escSeq.assign(1, kEsc);
            node.escStartMs = TickMs();
            return;
        case 127:
            key = kKeyBackspace;
            break;
        default:
            break;
    }
    HandleInputKey(node, key);
}

void DeliverLoneEscape(Node& node) {
    if (node.escSeq.empty()) return;
    int64_t waited = TickMs() - node.escStartMs;
    if (node.escSeq.size() == 1 && waited > 150) {
        node.escSeq.clear();
        HandleInputKey(node, kKeyEscape);
    } else if (waited > 1000) {
        node.escSeq.clear();
    }
}
