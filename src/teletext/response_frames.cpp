// The wall frame and the .tti response frames: field entry and where the answers go.
#include "teletext/response_frames.h"

#include <cstdio>

#include "core/database.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/mail.h"
#include "messages/posting.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "teletext/live_draw.h"
#include "teletext/viewdata.h"
#include "terminal/output.h"

namespace {

// Takes answers field by field on viewdata frames, one key per call. A show function sends the
// frame, blanks the answers and sets node.viewdataEntry to the first field; the matching key
// function then edits the current answer, moves on at an end key and stores everything after the
// last field. All state between keys lives in the node's variables and viewdataEntry, so the show
// function has to run first. Wall answers become oneliners; other frames go through
// SubmitResponseFrame, which follows the frame's action. Answers that can't be stored are appended
// to responses.log.
constexpr uint8_t kDC1 = 0x11, kDC4 = 0x14;

// The viewdata # key sends 0x5F, which ASCII shows as an underscore, so both codes end a field, as
// does a carriage return. None of them can be part of an answer.
bool IsEnd(char ch) {
    return ch == '#' || ch == '_' || ch == '\r';
}

// Editing one answer: BS or DEL wipes the last character, a printable one is added and echoed
// while the answer is shorter than its maximum.
void EditAnswer(Node& node, const std::string& key, size_t maximum, char ch) {
    std::string& answer = node.vars[key];
    if (ch == 0x08 || ch == 0x7F) {
        // With nothing typed no byte is sent, so the cursor can't back out of the field.
        if (answer.empty()) return;
        answer.pop_back();
        // Step back, overwrite with a space, step back again: the cursor ends on the freed cell.
        PushByte(node, 0x08);
        PushByte(node, ' ');
        PushByte(node, 0x08);
    } else if (ch >= 0x20 && ch <= 0x7E) {
        // A key beyond the maximum is neither kept nor echoed, which keeps screen and answer the
        // same.
        if (answer.size() >= maximum) return;
        answer += ch;
        PushByte(node, static_cast<uint8_t>(ch));
    }
}

// The row carries user 0 and the typed name rather than an account. The texts are bound as
// parameters, so quotes in them need no escaping.
bool InsertOneliner(const std::string& name, const std::string& text) {
    return ExecSql("INSERT INTO oneliners(user, name, text, posted) VALUES(0, :n, :t, :now)",
                   {{":n", name}, {":t", text}, {":now", NowSeconds()}});
}

// Takes the labels from the frame but the answers from the node's "rf1", "rf2" and so on, so a
// caller with answers elsewhere must copy them there first.
void AppendResponseLog(const Node& node, int64_t page, const ResponseFrame& frame) {
    const LocalTime t = SplitLocalSeconds(NowSeconds());
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02d %02d:%02d", t.year, t.month, t.day, t.hour,
                  t.minute);
    std::string entry = std::string(stamp) + " page " + PageNumberText(static_cast<int>(page)) +
                        " from " + node.address + "\r\n";
    for (size_t i = 0; i < frame.fields.size(); ++i)
        entry += frame.fields[i].label + ": " +
                 TrimSpaces(Var(node, "rf" + std::to_string(i + 1))) + "\n";
    entry += "\r\n";
    AppendToFile(BoardSettings.data_dir + "responses.log", entry);
}

}  // namespace

void ShowWallFrame(Node& node) {
    TeletextPage& b = SharedPageBuffer;
    // The shared buffer still holds the last page loaded, so it is cleared before the frame is
    // drawn.
    ClearPage(b, 0x161, 0);
    WritePageHeader(b, 0x161, 0, 1);
    WriteTitleBand(b, 1, 5, 7, "Write on the wall");
    WriteColouredText(b, 5, 0, 6, "Your name, then #");
    // The colour code takes up column 0 itself, which is why the name is typed from column 1.
    SetCell(b, 6, 0, 3);
    WriteColouredText(b, 9, 0, 6, "Your message, then #");
    WriteColouredText(b, 18, 0, 7, "* on its own starts again.");
    SendViewdataFrame(node, b);
    // EditAnswer appends to what is there, so answers of an earlier visit must be blanked.
    node.vars["vdName"] = "";
    node.vars["vdText"] = "";
    node.viewdataEntry = 1;
    ViewdataCursorTo(node, 1, 6);
    PushByte(node, kDC1);
}

// Needs node.page already loaded in the shared buffer and a frame for it with at least one field,
// as the cursor goes to the first one.
void ShowResponseFrame(Node& node, int64_t count) {
    SendViewdataFrame(node, SharedPageBuffer);
    node.vars["subs"] = std::to_string(count);
    // The key function finds its frame by this number, not by node.page.
    node.vars["rfPage"] = std::to_string(node.page);
    const ResponseFrame& frame = ResponseFrames[node.page];
    for (size_t i = 0; i < frame.fields.size(); ++i) node.vars["rf" + std::to_string(i + 1)] = "";
    node.viewdataEntry = 101;
    ViewdataCursorTo(node, frame.fields[0].column, frame.fields[0].row);
    PushByte(node, kDC1);
}

void WallFrameKey(Node& node, char ch) {
    const bool naming = node.viewdataEntry == 1;
    const std::string key = naming ? "vdName" : "vdText";
    if (IsEnd(ch)) {
        const std::string answer = TrimSpaces(Var(node, key));
        // An empty answer doesn't end the field; the frame keeps waiting for text.
        if (answer.empty()) return;
        if (naming) {
            // The name stays in "vdName" until the message is finished; only then are the two
            // stored together.
            node.viewdataEntry = 2;
            ViewdataCursorTo(node, 1, 10);
            return;
        }
        const std::string name = TrimSpaces(Var(node, "vdName"));
        if (!InsertOneliner(name + " (vd)", answer)) {
            // Nothing typed is lost: the sysop finds it in the responses log.
            ResponseFrame wall;
            // A stand-by frame that lends the log its two labels; the positions in it are not
            // used.
            wall.fields = {{0, 0, 20, "Name"}, {0, 0, 120, "Message"}};
            node.vars["rf1"] = name;
            node.vars["rf2"] = answer;
            AppendResponseLog(node, 0x161, wall);
            ShowViewdataStatus(node, "It couldn't be saved.");
            return;
        }
        LogLine("node " + std::to_string(node.number) + ": viewdata oneliner from " + name);
        // Entry mode ends before the jump, so the keys that follow are no longer taken as answer
        // text.
        node.viewdataEntry = 0;
        PushByte(node, kDC4);
        GoToViewdataFrame(node, 0x160, false);
        return;
    }
    if (ch == '*') {
        ShowViewdataFrame(node);
        return;
    }
    EditAnswer(node, key, naming ? 20 : 120, ch);
}

void ResponseFrameKey(Node& node, char ch) {
    // Fields count from 1 here: viewdataEntry 102 is field 2, held at index 1.
    const int64_t n = node.viewdataEntry - 100;
    const int64_t page = VarInt(node, "rfPage");
    auto it = ResponseFrames.find(page);
    // A reload can remove the frame or shorten it between two keys. If field 3 is being typed and
    // two fields remain, entry simply ends.
    if (it == ResponseFrames.end() || static_cast<int64_t>(it->second.fields.size()) < n) {
        node.viewdataEntry = 0;
        return;
    }
    const ResponseFrame frame = it->second;  // a copy: a reload may replace the map
    if (IsEnd(ch)) {
        if (n < static_cast<int64_t>(frame.fields.size())) {
            node.viewdataEntry = 100 + n + 1;
            // As n counts from 1, index n is already the next field: after field 1 of three,
            // viewdataEntry becomes 102 and fields[1] places the cursor. An empty answer is
            // accepted here, unlike on the wall frame.
            const ResponseFrameField& next = frame.fields[static_cast<size_t>(n)];
            ViewdataCursorTo(node, next.column, next.row);
            return;
        }
        const bool stored = SubmitResponseFrame(node, frame, page);
        node.viewdataEntry = 0;
        PushByte(node, kDC4);
        if (!stored) {
            ShowViewdataStatus(node, "It couldn't be saved.");
        } else if (frame.destination != 0) {
            // A destination of 0 means none is set, and the caller then stays on this frame with a
            // thank-you line.
            GoToViewdataFrame(node, frame.destination, false);
        } else {
            ShowViewdataStatus(node, "Sent: thank you. * and a number for more.");
        }
        return;
    }
    if (ch == '*') {
        ShowViewdataFrame(node);
        return;
    }
    const ResponseFrameField& field = frame.fields[static_cast<size_t>(n - 1)];
    EditAnswer(node, "rf" + std::to_string(n), static_cast<size_t>(field.length), ch);
}

bool SubmitResponseFrame(Node& node, const ResponseFrame& frame, int64_t page) {
    // The action is a word and an optional target, parted by a comma. "mail,bob,x" gives action
    // "mail" and target "bob": the commas are at 4 and 8, so three characters are taken. Text
    // after a second comma is ignored.
    const size_t comma = frame.action.find(',');
    const std::string action = LowerAscii(frame.action.substr(0, comma));
    std::string target;
    if (comma != std::string::npos) {
        const size_t next = frame.action.find(',', comma + 1);
        target = TrimSpaces(frame.action.substr(
            comma + 1, next == std::string::npos ? std::string::npos : next - comma - 1));
    }
    std::string subject = "Page " + PageNumberText(static_cast<int>(page));
    if (const TeletextPage* first = FindSubpage(page, 0)) subject = first->description;
    std::string body;
    for (size_t i = 0; i < frame.fields.size(); ++i)
        body += frame.fields[i].label + ": " + TrimSpaces(Var(node, "rf" + std::to_string(i + 1))) +
                "\n";
    // The first field serves as the sender's name, whatever its label says.
    std::string name = TrimSpaces(Var(node, "rf1"));
    if (name.empty()) name = "a viewdata caller";

    bool stored = true;
    bool logged = false;
    if (action == "wall") {
        // The wall takes the last field as the message; on a frame with one field it is both name
        // and message.
        const std::string last = TrimSpaces(Var(node, "rf" + std::to_string(frame.fields.size())));
        stored = InsertOneliner(FirstChars(name, 20) + " (vd)", FirstChars(last, 120));
    } else if (action == "mail") {
        int64_t to = UserIdByHandle(target);
        // An unknown handle falls back to the user with the lowest id among those of level 100 or
        // more.
        if (to <= 0) to = QueryInt("SELECT id FROM users WHERE level >= 100 ORDER BY id LIMIT 1");
        if (to <= 0) {
            // Nobody to mail: the answers wait in the responses log instead.
            AppendResponseLog(node, page, frame);
            logged = true;
        } else {
            stored = DeliverMail(0, name + " (viewdata)", to, FirstChars(subject, 72),
                                 "Sent from response frame " +
                                     PageNumberText(static_cast<int>(page)) + ":\n\n" + body,
                                 "") != 0;
        }
    } else if (action == "post") {
        const int64_t area = LeadingInteger(target);
        if (QueryInt("SELECT COUNT(*) FROM areas WHERE id = :a", {{":a", area}}) == 0) {
            AppendResponseLog(node, page, frame);  // no area to read it in
            logged = true;
        } else {
            const PostOutcome result = PostMessage(area, 0, FirstChars(name, 30) + " (vd)", "All",
                                                   FirstChars(subject, 72), body, 0);
            // A result of 0 still counts as stored when PostOutcomeWord holds a word, so such a
            // post isn't logged as lost.
            stored = result != 0 || !PostOutcomeWord.empty();
        }
    } else {
        // Any other action word, or none, means the log is the intended place, so this counts as
        // stored.
        AppendResponseLog(node, page, frame);
        logged = true;
    }
    if (!stored && !logged) AppendResponseLog(node, page, frame);
    LogLine("node " + std::to_string(node.number) + ": viewdata response from page " +
            PageNumberText(static_cast<int>(page)) + " (" + action + ")");
    return stored;
}
