// The settings screen: one line per setting, a key to change each, written through for
// members. The current password may be tried three times a call; after that P does nothing,
// so an unattended session is no password oracle.
#include "accounts/settings.h"

#include "accounts/passwords.h"
#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "platform/clock.h"
#include "terminal/colour.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {

// Changes the caller's settings in the node's own fields, so they take effect for the call whether
// or not they are saved. A toggle key alters its field, saves it and enters the settings state
// again, which draws the screen anew from the node. Keys that need typing ask in a state of their
// own, and the handler for that line finishes the change and comes back. A new password takes two
// such steps, the current one first. Location, signature and password have no node field here:
// they go straight to the users row, so only members get their keys.
constexpr int64_t kMaxPasswordTries = 3;
// The only speeds HandleModemSpeed accepts; 0 stands for no limit.
constexpr int64_t kSpeeds[] = {0, 300, 1200, 2400, 9600, 14400, 28800, 57600};

bool IsMember(const Node& node) {
    return node.userId != 0;
}

// Written to the users row for a member; a guest's change lasts for the call.
void Save(const Node& node, const char* column, int64_t value) {
    if (IsMember(node)) SetUserInt(node.userId, column, value);
}

// A value outside the table shows the first word instead of reading past the end: theme 7 of 4
// gives "as they are".
std::string Word(const char* const* words, int64_t count, int64_t value) {
    return value >= 0 && value < count ? words[value] : words[0];
}

// Labels bring their own padding to 18 columns, so a new row with a value needs the same width to
// line up.
void Row(Node& node, char key, const std::string& label, const std::string& value) {
    PrintLine(node, std::string(" |08[|15") + key + "|08] |07" + label + "|15" + value);
}

void ColourTest(Node& node) {
    std::string blocks;
    for (int i = 0; i < 36; ++i) blocks += "\u2588";
    PrintLine(node, std::string(25, ' ') + "|~FF0000,FFFF00,00FF00,00FFFF,0000FF,FF00FF;" + blocks);
    RenderPipeText(node, std::string(25, ' '));
    // Spaces have no ink, so this strip can show only as background colours, unlike the solid
    // blocks above it.
    PrintGradient(node, std::string(36, ' '), 0x000000, 0xFFFFFF, 15, 1, false, 0xFFFFFF);
    // Reset before the newline, so the strip's last colours don't run into the rows below.
    ResetAttributes(node);
    SendNewLine(node);
}

// Flattens a stored signature to one row: "a\r\nb" becomes "a / b", and the separators count
// towards the 40 characters.
std::string SignatureShown(const std::string& signature) {
    std::string joined;
    for (char c : signature) {
        if (c == '\r') continue;
        joined += c == '\n' ? std::string(" / ") : std::string(1, c);
    }
    // Cut as code points, not bytes, so a multi-byte character is never split.
    std::u32string chars = DecodeUtf8(joined);
    if (chars.size() > 40) chars.resize(40);
    return ToUtf8(chars);
}

void Redraw(Node& node) {
    GoToState(node, kStateSettings);
}

// The one place the settings screen makes a password hash.
bool SaveNewPassword(const Node& node, const std::string& password) {
    // HashPassword gives an empty string on failure; it must never reach the column, so the old
    // password then stays. The hashing runs on the calling thread.
    const std::string hash = HashPassword(password);
    return !hash.empty() && SetUserField(node.userId, "pass", hash);
}

void AskModemSpeed(Node& node) {
    SendNewLine(node);
    PrintLine(node, "|07Feel the speed of the old days: Orvik sends no faster than a modem would.");
    AskLine(node, "|070, 300, 1200, 2400, 9600, 14400, 28800 or 57600: |15", kStateSettingsBaud, 6,
            "");
}

void AskTerminalSize(Node& node) {
    node.vars.erase("naws");
    // Saves the cursor, moves it far past the corner, where the terminal stops it at its last row
    // and column, asks for its position and restores it. The literals are split because "\x1b7"
    // would be read as one longer hex escape.
    SendRaw(node,
            "\x1b"
            "7\x1b[999;999H\x1b[6n\x1b"
            "8");
}

// The account's keys: nothing for a guest, and the prompt stays.
bool MemberKey(Node& node, char key) {
    if (!IsMember(node)) return false;
    if (key == 'P') {
        // Only wrong answers are counted, in HandleCurrentPassword; the other member keys go on
        // working after the third.
        if (VarInt(node, "passwordTries") >= kMaxPasswordTries) return false;
        SendNewLine(node);
        AskPassword(node, "|07Your password now: |15", kStateSettingsPassword);
    } else if (key == 'L') {
        SendNewLine(node);
        AskLine(node, "|07Location: |15", kStateSettingsLocation, 30, "");
    } else if (key == 'S') {
        SendNewLine(node);
        AskLine(node, "|07Signature (one line, Enter for none): |15", kStateSettingsSignature, 70,
                "");
    } else if (key == 'K') {
        GoToState(node, kStateSshKeys);
    } else {
        return false;
    }
    return true;
}

void SetText(Node& node, const char* column, const std::string& line) {
    // A lone escape leaves the column as it was, while an empty line clears it. Control characters
    // go first, so blanks they were hiding at the ends are trimmed too.
    if (line != "\x1b") SetUserField(node.userId, column, TrimSpaces(StripControlChars(line)));
    Redraw(node);
}

}  // namespace

std::string CharsetName(int64_t charset) {
    static const char* const kNames[] = {"UTF-8 (Unicode)", "CP437 (DOS / ANSI-BBS)", "ASCII"};
    return Word(kNames, 3, charset);
}

std::string ColourModeName(int64_t colourMode) {
    if (colourMode == kColour256) return "256 colours";
    if (colourMode == kColourTrue) return "24-bit colour";
    // Any other mode counts as 16 colours.
    return "16 colours";
}

void ShowYourSettings(Node& node) {
    static const char* const kOnOff[] = {"off", "on"};
    static const char* const kThemes[] = {"as they are", "amber screen", "green screen",
                                          "high contrast"};
    static const char* const kPlain[] = {"off", "on (plain text: no colour or pictures)"};
    static const char* const kExpert[] = {"off (menus shown)", "on (prompt only)"};
    static const char* const kEditor[] = {"line by line", "full screen"};
    ShowTitleBar(node, "Your settings");
    std::string signature;
    if (IsMember(node))
        signature = QueryText("SELECT signature FROM users WHERE id = :u", {{":u", node.userId}});
    else
        PrintLine(node, "|07Guests can change these for this call only.");
    SendNewLine(node);
    Row(node, 'C', "Character set     ", CharsetName(node.charset));
    Row(node, 'A', "ANSI colour       ", Word(kOnOff, 2, node.colourOn));
    // Shows the depth in use; the note appears when the preference is 0, the automatic choice.
    Row(node, 'D', "Colours           ",
        ColourModeName(node.colourMode) +
            (node.coloursPref == 0 ? " |08(as your terminal says)" : ""));
    if (node.colourOn && node.ansi) ColourTest(node);
    Row(node, 'O', "Colour theme      ", Word(kThemes, 4, node.theme));
    Row(node, 'R', "Screen reader     ", Word(kPlain, 2, node.plain));
    Row(node, 'X', "Expert mode       ", Word(kExpert, 2, node.expert));
    Row(node, 'E', "Message editor    ", Word(kEditor, 2, node.fse));
    Row(node, 'B', "Modem speed       ",
        node.baud <= 0 ? "as fast as it goes" : std::to_string(node.baud) + " baud");
    Row(node, 'T', "Screen size       ",
        std::to_string(node.cols) + " x " + std::to_string(node.rows) + " |08(from your terminal)");
    if (IsMember(node)) {
        Row(node, 'P', "Password", "");
        Row(node, 'L', "Location", "");
        Row(node, 'S', "Signature         ", SignatureShown(signature));
        const int64_t keys =
            QueryInt("SELECT COUNT(*) FROM sshkeys WHERE user = :u", {{":u", node.userId}});
        Row(node, 'K', "SSH keys          ",
            std::to_string(keys) + "|08 (log in over SSH with no password)");
    }
    Row(node, 'Q', "Back", "");
    SendNewLine(node);
    ShowPrompt(node, "|14Settings |08» |15", kStateSettings);
}

void HandleSettingsKey(Node& node, const std::string& key) {
    const std::string k = UpperAscii(key);
    if (k == "Q" || k == "ESC" || k == "ENTER") {
        GoToState(node, kStateMainMenu);
        return;
    }
    // Drops longer key names and an empty key, so k[0] below is always a real character.
    if (k.size() != 1) return;
    switch (k[0]) {
        case 'C':
            // Steps 0, 1, 2 and back to 0; the modulus must match the number of names in
            // CharsetName.
            node.charset = (node.charset + 1) % 3;
            node.vars["charsetChosen"] = "1";
            Save(node, "charset", node.charset);
            break;
        case 'A':
            // Returns without a redraw, as nothing changed.
            if (!node.ansi) return;
            node.colourOn = 1 - node.colourOn;
            Save(node, "colour", node.colourOn);
            break;
        case 'D':
            // The preference is set before ApplyColourDepth runs, and it is the preference that is
            // saved, not the depth that results.
            node.coloursPref = (node.coloursPref + 1) % 4;
            ApplyColourDepth(node);
            Save(node, "colours", node.coloursPref);
            break;
        case 'O':
            node.theme = (node.theme + 1) % 4;
            Save(node, "theme", node.theme);
            break;
        case 'R':
            SetPlainMode(node, node.plain == 0);
            // Saves the field as SetPlainMode left it.
            Save(node, "plain", node.plain);
            break;
        case 'X':
            node.expert = 1 - node.expert;
            Save(node, "expert", node.expert);
            break;
        case 'E':
            node.fse = 1 - node.fse;
            Save(node, "fse", node.fse);
            break;
        case 'T':
            AskTerminalSize(node);
            break;
        case 'B':
            AskModemSpeed(node);
            // No redraw here: it would leave the state that waits for the typed speed.
            return;
        default:
            // The result isn't needed: a key that did nothing simply leaves the prompt standing.
            MemberKey(node, k[0]);
            return;
    }
    Redraw(node);
}

void HandleModemSpeed(Node& node, const std::string& line) {
    const int64_t speed = LeadingInteger(line == "\x1b" ? std::string() : line);
    for (int64_t allowed : kSpeeds) {
        // A number not in the list, such as 19200, matches nothing and the old speed stays.
        if (speed != allowed) continue;
        node.baud = speed;
        // The pacing starts afresh, so no allowance gathered at the old speed is spent at the new
        // one.
        node.baudTokens = 0;
        node.baudLastMs = TickMs();
        Save(node, "baud", speed);
        break;
    }
    Redraw(node);
}

void HandleCurrentPassword(Node& node, const std::string& line) {
    // CheckPassword only compares; wrong tries here are counted in the node's var and don't add to
    // the account's log-on failures.
    if (IsMember(node) && CheckPassword(node.userId, line)) {
        AskPassword(node, "|07New password: |15", kStateSettingsNewPassword);
        return;
    }
    // A right answer doesn't reset this, so misses add up over the call: after the third the count
    // is 3 and MemberKey ignores P.
    node.vars["passwordTries"] = std::to_string(VarInt(node, "passwordTries") + 1);
    PrintLine(node, "|12That isn't right.");
    PressAKey(node, kStateSettings);
}

void HandleChangedPassword(Node& node, const std::string& line) {
    // Counts characters, not bytes: three accented letters are too short even at six bytes. An
    // empty line or a lone escape ends here too, which leaves the password unchanged.
    if (DecodeUtf8(line).size() < 4)
        PrintLine(node, "|12Too short: it hasn't changed.");
    else if (SaveNewPassword(node, line))
        PrintLine(node, "|10Changed.");
    else
        PrintLine(node, "|12It hasn't changed.");
    // All three outcomes wait for a key, so the message can be read before the settings screen
    // returns.
    PressAKey(node, kStateSettings);
}

void HandleLocationSetting(Node& node, const std::string& line) {
    SetText(node, "location", line);
}

void HandleSignatureSetting(Node& node, const std::string& line) {
    SetText(node, "signature", line);
}
