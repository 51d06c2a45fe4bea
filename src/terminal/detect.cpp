// Terminal detection: probes sent at connect, the wait for answers (400 ms to 1.8 s), the
// question for terminals that say nothing, the home-computer families, terminal type names,
// and the welcome screen that leads to the log-on.
#include "terminal/detect.h"

#include "accounts/login.h"
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "core/version.h"
#include "platform/clock.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/telnet.h"

// Finds out what kind of terminal has connected and then greets the caller. ShowConnectScreen
// sends the probes, HandleProbeReply and ClassifyTerminalType record answers, and
// EndTerminalDetection, which has to be called repeatedly, ends the wait. FinishTerminalSetup then
// shows the welcome or asks the caller; the answer goes through HandleTerminalPick, for the other
// families on to ApplyTerminalFamily, and back to FinishTerminalSetup. node.vars carries state
// between these steps, and its termAsked entry keeps the question from coming twice.
void (*FinishLoginHook)(Node& node, int64_t userId) = FinishLogin;
void (*LoginHandleHook)(Node& node, const std::string& handle) = HandleLoginHandle;

namespace {

std::string WelcomeText() {
    const char* gradients[4] = {
        "|~FF3B6B,FF9A2E,FFE53B,4BE37A,37C6FF,8A5CFF,FF4FD8;",
        "|~FF5A4E,FFB23A,D8F04A,3BE3A8,3AA8FF,9F5BFF,FF5AB8;",
        "|~FF7A3A,FFD03A,8DF05A,2FD8D0,4A82FF,C056FF,FF5A88;",
        "|~FF9A3A,E6F040,4BE890,2FB8F0,6A62FF,E052E8,FF6A5A;",
    };
    const char* letters[4] = {
        "   █▀▀▀█ █▀▀▀▄ █   █ ▀█▀ █  ▄▀",
        "   █   █ █▄▄▄▀ █   █  █  █▄▀  ",
        "   █   █ █  ▀▄ ▀▄ ▄▀  █  █ ▀▄ ",
        "   ▀▀▀▀▀ ▀   ▀   ▀   ▀▀▀ ▀   ▀",
    };
    // Real line feeds, not |CR: a gradient runs to the next line feed, and each one belongs to
    // its own line of letters.
    std::string t = "|CL";
    for (int i = 0; i < 4; ++i) t += std::string(gradients[i]) + letters[i] + "\n";
    t += "\n";
    t += "|15   @BBS@|07 - a teletext, videotex and BBS hybrid\n";
    t += std::string("|08   Running |11Orvik @VERSION@|08, written in |09") + kSoftwareLanguage +
         "\n";
    t += "|08   Sysop: |07@SYSOP@|08   Node |07@NODE@|08 via |07@IFACE@";
    return t;
}

std::string Welcome40Text() {
    return std::string(
               "|CL|14  @BBS@\n|07  teletext, videotex and BBS\n|08  Orvik @VERSION@, written "
               "in ") +
           kSoftwareLanguage + "\n|08  Sysop |07@SYSOP@|08, node |07@NODE@";
}

// Plain substring search, so "xterm-256color" matches "256"; the words must be lower case like the
// text ClassifyTerminalType passes.
bool Contains(const std::string& text, std::initializer_list<const char*> words) {
    for (const char* w : words)
        if (text.find(w) != std::string::npos) return true;
    return false;
}

bool IsTelnetRawOrSerial(const Node& node) {
    return node.connKind == kConnTelnet || node.connKind == kConnRaw ||
           node.connKind == kConnSerial;
}

void Welcome(Node& node) {
    // Only the ANSI family loses colour here: ansi is 0 for the others too, but
    // ApplyTerminalFamily has settled their colour.
    if (!node.ansi && node.family == kFamilyAnsi) node.colourOn = 0;
    if (node.ansi)
        ClearScreen(node);
    else
        SendNewLine(node);
    if (node.cols >= 60)
        ShowDisplayFile(node, "welcome", WelcomeText());
    else
        ShowDisplayFile(node, "welcome40", Welcome40Text());
    ResetAttributes(node);
    SendNewLine(node);

    int64_t autoId = VarInt(node, "autoLogin");
    if (autoId != 0) {
        // Erased before use, so a later welcome cannot log the user on again.
        node.vars.erase("autoLogin");
        int64_t elsewhere = 0;
        for (int64_t i = 1; i <= LastNodeNumber(); ++i)
            if (Nodes[i].inUse && &Nodes[i] != &node && Nodes[i].userId == autoId) {
                elsewhere = i;
                break;
            }
        // An account already on another node is not logged on twice; the caller goes on to the
        // steps below.
        if (elsewhere) {
            PrintLine(node, "|12" + HandleByUserId(autoId) + " is on node " +
                                std::to_string(elsewhere) + " already.");
        } else if (FinishLoginHook) {
            FinishLoginHook(node, autoId);
            return;
        }
    }
    std::string rloginUser = Var(node, "rloginUser");
    if (!rloginUser.empty()) {
        // Dropped even when the handle is unknown, in which case the log-on screen follows.
        node.vars.erase("rloginUser");
        if (LoginHandleHook && UserIdByHandle(rloginUser) > 0) {
            LoginHandleHook(node, rloginUser);
            return;
        }
    }
    GoToState(node, kStateLogin);
}

void AskTerminal(Node& node) {
    // Set before any answer, so the next FinishTerminalSetup shows the welcome instead of asking
    // again.
    node.vars["termAsked"] = "1";
    node.vars["termPick"] = "1";
    node.state = kStateTerminalPick;
    SendRaw(node,
            "\r\n" + UpperAscii(BoardSettings.name) + ": YOUR TERMINAL DIDN'T ANSWER.\r\n\r\n");
    SendRaw(node, " 1 ANSI (PC)      2 PLAIN TEXT\r\n");
    SendRaw(node, " 3 COMMODORE 64   4 ATARI 8-BIT\r\n");
    SendRaw(node, " 5 BBC MODE 7     6 AVATAR (PC)\r\n\r\n");
    SendRaw(node, "(C64: JUST PRESS DEL. ATARI: RETURN.)\r\nWHICH? ");
    node.step = kStepKey;
}

}  // namespace

void ShowConnectScreen(Node& node) {
    if (node.connKind == kConnTelnet) SendTelnetOptions(node);
    if (node.connKind == kConnWebTerminal || node.connKind == kConnSsh) {
        node.ansi = 1;
        FinishTerminalSetup(node);
        return;
    }
    SendRaw(node, "\x1b[!");
    // Saves the cursor, aims far past the corner, where terminals stop at the last row and column,
    // asks for the position and restores the cursor. DecodeCsi takes the reply as the screen size.
    // The literal is split because \x1b7 would be read as one longer hex number.
    SendRaw(node,
            "\x1b"
            "7\x1b[999;999H\x1b[6n\x1b"
            "8");
    // Device attributes and cell size; DecodeCsi turns the replies into sixel, cellH and cellW.
    SendRaw(node, "\x1b[c\x1b[16t");
    // The carriage return lets the name overwrite probe characters that a plain terminal printed.
    SendRaw(node, std::string("\rOrvik ") + kSoftwareVersion + " - " + BoardSettings.name + "\r\n");
    node.step = kStepKey;
}

void HandleProbeReply(Node& node, const std::string& key) {
    if (key == "ENTER" || key == " ") {
        FinishTerminalSetup(node);
        return;
    }
    std::u32string k = DecodeUtf8(key);
    if (k.size() != 1) return;
    std::u32string cx = DecodeUtf8(Var(node, "cx")) + k;
    // Sixteen characters hold the 8 of RIPSCRIP and the 6 after it with 2 to spare. Noise before
    // the word slides out at the front.
    if (cx.size() > 16) cx.erase(0, cx.size() - 16);
    size_t at = cx.find(U"RIPSCRIP");
    if (at != std::u32string::npos && cx.size() >= at + 8 + 6) {
        node.vars["rip"] = ToUtf8(cx.substr(at + 8, 6));
        cx.clear();
    }
    node.vars["cx"] = ToUtf8(cx);
}

void EndTerminalDetection(Node& node) {
    if (node.state != kStateDetect || node.step == kStepNone) return;
    int64_t t = TickMs() - node.connectedMs;
    bool typeSettled = Var(node, "ttypeAsked").empty() || !node.termType.empty();
    // Past 400 ms the wait ends early only with ansi, a window size and a settled type, meaning
    // never asked for or already received. Otherwise it runs beyond 1800 ms, so a terminal that
    // leaves naws empty takes the full time.
    if (t > 1800 || (t > 400 && node.ansi && !Var(node, "naws").empty() && typeSettled))
        FinishTerminalSetup(node);
}

void FinishTerminalSetup(Node& node) {
    // A late call, after the welcome has moved the node on, does nothing; the web terminal is let
    // through in every state.
    if (node.state != kStateDetect && node.state != kStateTerminalPick &&
        node.connKind != kConnWebTerminal)
        return;
    // Only a silent telnet, raw or serial caller of the ANSI family gets the question; a RIP reply
    // or an earlier question rules it out.
    if (node.ansi || node.family != kFamilyAnsi || !Var(node, "termAsked").empty() ||
        !Var(node, "rip").empty() || !IsTelnetRawOrSerial(node)) {
        Welcome(node);
    } else {
        AskTerminal(node);
    }
}

void HandleTerminalPick(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    bool digit = k.size() == 1 && k[0] >= '1' && k[0] <= '6';
    if (!digit && k != "ENTER") return;
    node.vars.erase("termPick");
    if (k == "1") {
        node.ansi = 1;
        node.colourOn = 1;
        node.charset = kCharsetCp437;
        // Keeps a terminal type that arrives later from changing the charset in
        // ClassifyTerminalType.
        node.vars["charsetChosen"] = "1";
        FinishTerminalSetup(node);
    } else if (k == "2" || k == "ENTER") {
        node.charset = kCharsetAscii;
        node.vars["charsetChosen"] = "1";
        FinishTerminalSetup(node);
    } else if (k == "3") {
        ApplyTerminalFamily(node, kFamilyPetscii);
    } else if (k == "4") {
        ApplyTerminalFamily(node, kFamilyAtascii);
    } else if (k == "5") {
        ApplyTerminalFamily(node, kFamilyMode7);
    } else {
        ApplyTerminalFamily(node, kFamilyAvatar);
    }
}

void ApplyTerminalFamily(Node& node, int64_t family) {
    // Indexed by family, so the order must follow the kFamily values; ANSI itself is refused by
    // the check below.
    static const char* const names[] = {"ANSI", "PETSCII", "ATASCII", "Avatar", "Mode 7"};
    if (family < kFamilyPetscii || family > kFamilyMode7) return;
    node.vars.erase("termPick");
    node.family = family;
    node.ansi = 0;
    node.colourOn = family == kFamilyAtascii ? 0 : 1;
    node.coloursPref = 1;
    ApplyColourDepth(node);
    node.charset = kCharsetAscii;
    switch (family) {
        case kFamilyPetscii:
            node.cols = 40;
            node.rows = 25;
            break;
        case kFamilyAtascii:
            node.cols = 40;
            node.rows = 24;
            break;
        case kFamilyAvatar:
            node.cols = 80;
            node.rows = 25;
            node.charset = kCharsetCp437;
            break;
        default:
            node.cols = 40;
            node.rows = 25;
            break;
    }
    node.vars["charsetChosen"] = "1";
    LogLine("node " + std::to_string(node.number) + ": terminal " + names[family]);
    // With the family no longer ANSI this leads to the welcome, without the question.
    FinishTerminalSetup(node);
}

void ClassifyTerminalType(Node& node, const std::string& name) {
    node.termType = name;
    const std::string n = LowerAscii(name);
    if (n.empty()) return;
    // The first match wins, and an unknown name leaves colourCap alone. "xterm-256color" gives 256
    // colours here and ansi below, with the charset untouched.
    if (Contains(n, {"truecolor", "24bit", "direct", "kitty", "alacritty", "wezterm", "foot",
                     "iterm", "contour"}))
        node.colourCap = kColourTrue;
    else if (Contains(n, {"256"}))
        node.colourCap = kColour256;
    ApplyColourDepth(node);
    if (Contains(n, {"ansi", "syncterm", "netrunner", "cterm", "pcansi"})) {
        node.ansi = 1;
        if (Var(node, "charsetChosen").empty()) node.charset = kCharsetCp437;
    } else if (Contains(n, {"xterm", "vt1", "vt2", "linux", "screen", "putty", "tmux", "rxvt",
                            "alacritty", "kitty"})) {
        node.ansi = 1;
    }
}
