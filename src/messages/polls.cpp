// The voting booth: poll list, one poll, votes, closing and new polls.
#include "messages/polls.h"

#include <algorithm>

#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/notices.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Runs the booth as a chain of screens and line prompts that keep their place in node.vars. A list
// or poll screen stores the row id behind each number it prints, plus the count, and the input
// handler turns the typed number back into an id. A new poll gathers its question in newPoll and
// its answers in editorLines, and touches the tables only when the answers are complete. After a
// vote or a closing the poll screen is entered again, so its figures are read afresh.
constexpr int64_t kNewPollLevel = 20;
constexpr int64_t kCloseLevel = 90;
constexpr size_t kMaxAnswers = 9;

// The cell is a string because the block characters take several bytes in UTF-8; n counts cells,
// not bytes.
std::string Repeat(const char* cell, int64_t n) {
    std::string out;
    for (int64_t i = 0; i < n; ++i) out += cell;
    return out;
}

// The number shown comes from the answers kept so far, so asking again after a refused line
// repeats the same number.
void AskAnswer(Node& node) {
    AskLine(node, "|07Answer " + std::to_string(node.editorLines.size() + 1) + ": |15",
            kStatePollsAnswer, 40, "");
}

void DropNewPoll(Node& node) {
    node.vars.erase("newPoll");
    node.editorLines.clear();
}
}  // namespace

int64_t PollBarWidth(int64_t columns) {
    // An 80-column screen gets 30 cells, 60 columns get 10, and 40 columns get the minimum of 5.
    return std::clamp<int64_t>(columns - 50, 5, 30);
}

std::string PollBar(int64_t width, int64_t votes, int64_t most) {
    // Whole-number division rounds down: width 30 with 3 votes of at most 4 gives 22 full cells.
    // Raising most to 1 avoids dividing by zero, and the clamp keeps the empty part from going
    // negative.
    const int64_t full = std::clamp<int64_t>(width * votes / std::max<int64_t>(most, 1), 0, width);
    return Repeat("\u2588", full) + Repeat("\u2591", width - full);
}

void ShowPolls(Node& node) {
    ShowTitleBar(node, "The voting booth");
    const auto rows = QueryRows(
        "SELECT p.id, p.question, p.createdby, p.closed, (SELECT COUNT(*) FROM votes v WHERE "
        "v.poll = p.id) AS votes FROM polls p ORDER BY p.closed, p.id DESC");
    int64_t n = 0;
    for (const auto& r : rows) {
        ++n;
        // Ties the printed number to the poll's id, so a poll added while the list is on screen
        // can't shift what a number means.
        node.vars["poll" + std::to_string(n)] = std::to_string(r.Int(0));
        PrintLine(node, "|15" + RightAligned(std::to_string(n), 3) + "  " +
                            (r.Int(3) ? "|08(closed) " : "") + "|14" +
                            SafeWrittenText(FirstChars(r.Text(1), node.cols - 30)) + " |08" +
                            std::to_string(r.Int(4)) + " votes");
    }
    if (n == 0) PrintLine(node, "|07There are no polls.");
    // Entries of an earlier, longer list can remain in node.vars; this count keeps their numbers
    // from being accepted.
    node.vars["polls"] = std::to_string(n);
    SendNewLine(node);
    AskLine(node,
            node.level < kNewPollLevel ? "|07Poll number, |15Q|07 quit: |15"
                                       : "|07Poll number, |15N|07 new poll, |15Q|07 quit: |15",
            kStatePolls, 4, "");
}

void HandlePollsInput(Node& node, const std::string& line) {
    const std::string t = UpperAscii(TrimSpaces(line));
    if (t == "Q" || t.empty() || line == "\x1b") {
        GoToState(node, kStateMainMenu);
        return;
    }
    // Below the level, N falls through to the number test, fails it and just brings the list back.
    if (t == "N" && node.level >= kNewPollLevel) {
        SendNewLine(node);
        AskLine(node, "|07The question: |15", kStatePollsQuestion, 70, "");
        return;
    }
    const int64_t n = LeadingInteger(t);
    // LeadingInteger alone would let "3x" through as 3; the digits test demands a plain number.
    if (n >= 1 && n <= VarInt(node, "polls") && IsDecimalDigits(t)) {
        node.vars["poll"] = Var(node, "poll" + std::to_string(n));
        GoToState(node, kStatePollsVote);
        return;
    }
    GoToState(node, kStatePolls);
}

void ShowPoll(Node& node) {
    const int64_t poll = VarInt(node, "poll");
    ShowTitleBar(node, "The voting booth");
    const auto head =
        QueryRow("SELECT question, createdby, closed FROM polls WHERE id = :p", {{":p", poll}});
    PrintLine(node, "|15" + SafeWrittenText(head ? head->Text(0) : ""));
    PrintLine(node, "|08asked by " + SafeWrittenText(head ? head->Text(1) : ""));
    const bool closed = head && head->Int(2) != 0;
    // The result is an option id, and 0 is taken below as not having voted.
    const int64_t mine = QueryInt("SELECT opt FROM votes WHERE poll = :p AND user = :u",
                                  {{":p", poll}, {":u", node.userId}});
    SendNewLine(node);
    const auto opts = QueryRows(
        "SELECT o.id, o.text, (SELECT COUNT(*) FROM votes v WHERE v.opt = o.id) AS votes FROM "
        "pollopts o WHERE o.poll = :p ORDER BY o.id",
        {{":p", poll}});
    // Starting most at 1 gives a poll without votes empty bars and keeps the divisor valid.
    int64_t most = 1, total = 0;
    for (const auto& o : opts) {
        most = std::max(most, o.Int(2));
        total += o.Int(2);
    }
    const int64_t width = PollBarWidth(node.cols);
    int64_t n = 0;
    for (const auto& o : opts) {
        ++n;
        node.vars["opt" + std::to_string(n)] = std::to_string(o.Int(0));
        const int64_t votes = o.Int(2);
        // The bar colour runs through pipe codes 9 to 14 by option number: option 1 gets 10,
        // option 5 gets 14 and option 6 gets 09. The zero is added because the code is written
        // with two digits.
        std::string line = "|15" + RightAligned(std::to_string(n), 3) + " " +
                           (o.Int(0) == mine ? "|10\u25ba" : " ") + "|07" +
                           SafeWrittenText(LeftAligned(o.Text(1), 30)) + " |" +
                           (n % 6 + 9 < 10 ? "0" : "") + std::to_string(n % 6 + 9) +
                           PollBar(width, votes, most);
        // Shares are rounded down, so three options with one vote each show 33% and add up to 99.
        // Without votes the share is left out, as it would divide by zero.
        if (total > 0)
            line += " |15" + RightAligned(std::to_string(votes), 4) + " |08" +
                    RightAligned(std::to_string(votes * 100 / total), 3) + "%";
        else
            line += " |15   0";
        PrintLine(node, line);
    }
    node.vars["opts"] = std::to_string(n);
    SendNewLine(node);
    PrintLine(node, "|07" + std::to_string(total) + " votes.");
    // Closed polls and guests get a key press instead of the vote prompt, so nothing typed here
    // reaches HandlePollInput.
    if (closed || node.userId == 0) {
        PrintLine(node, closed ? "|08This poll is closed." : "|08Guests can't vote.");
        PressAKey(node, kStatePolls);
        return;
    }
    if (mine != 0)
        PrintLine(node, "|08You voted for the one marked \u25ba; voting again changes it.");
    AskLine(node,
            std::string("|07Your vote (a number)") +
                (node.level >= kCloseLevel ? ", |15C|07 to close it" : "") +
                ", Enter to go back: |15",
            kStatePollsVote, 3, "");
}

void HandlePollInput(Node& node, const std::string& line) {
    const std::string t = UpperAscii(TrimSpaces(line));
    const int64_t poll = VarInt(node, "poll");
    // The level is tested here as well as in the prompt text, since anyone at the vote prompt can
    // type C.
    if (t == "C" && node.level >= kCloseLevel) {
        ExecSql("UPDATE polls SET closed = 1 WHERE id = :p", {{":p", poll}});
        GoToState(node, kStatePollsVote);
        return;
    }
    const int64_t n = LeadingInteger(t);
    // A vote is taken only on an open poll, whatever stale screen the number came from.
    if (node.userId != 0 && IsDecimalDigits(t) && n >= 1 && n <= VarInt(node, "opts") &&
        QueryInt("SELECT closed FROM polls WHERE id = :p", {{":p", poll}}, 1) == 0) {
        // The conflict on poll and user turns a second vote into a change of option, so the number
        // of votes stays the same.
        ExecSql(
            "INSERT INTO votes(poll, user, opt) VALUES(:p, :u, :o) ON CONFLICT(poll, user) DO "
            "UPDATE SET opt = :o",
            {{":p", poll}, {":u", node.userId}, {":o", VarInt(node, "opt" + std::to_string(n))}});
        GoToState(node, kStatePollsVote);
        return;
    }
    // An empty line, Escape or an unusable number all end up back at the list.
    GoToState(node, kStatePolls);
}

void HandlePollQuestionInput(Node& node, const std::string& line) {
    const std::string question = TrimSpaces(StripControlChars(line));
    if (question.empty() || line == "\x1b") {
        GoToState(node, kStatePolls);
        return;
    }
    node.vars["newPoll"] = question;
    // Answers left from an earlier use of editorLines would otherwise count toward this poll and
    // its numbering.
    node.editorLines.clear();
    PrintLine(node, "|07Now the answers, one a line (2 to 9). An empty line when you're done.");
    AskAnswer(node);
}

void HandlePollAnswerInput(Node& node, const std::string& line) {
    if (line == "\x1b") {
        DropNewPoll(node);
        GoToState(node, kStatePolls);
        return;
    }
    const std::string answer = TrimSpaces(StripControlChars(line));
    if (!answer.empty() && node.editorLines.size() < kMaxAnswers)
        node.editorLines.push_back(answer);
    // An accepted answer asks for the next one until the ninth, which goes straight on to storing.
    // An empty line also gets past this test and means the caller is done.
    if (!answer.empty() && node.editorLines.size() < kMaxAnswers) {
        AskAnswer(node);
        return;
    }
    // The answers given so far are kept, so the caller only has to add what is missing.
    if (node.editorLines.size() < 2) {
        PrintLine(node, "|12A poll needs at least two answers.");
        AskAnswer(node);
        return;
    }
    const std::string question = Var(node, "newPoll");
    SqlSavepoint unit("new_poll");
    bool stored = unit.Begun() &&
                  ExecSql("INSERT INTO polls(question, createdby, created) VALUES(:q, :b, :now)",
                          {{":q", question}, {":b", node.handle}, {":now", NowSeconds()}});
    const int64_t poll = stored ? LastInsertId() : 0;
    // Once one insert fails, stored stays false and the remaining answers are skipped, which also
    // prevents the commit below.
    for (const auto& a : node.editorLines)
        stored = stored && ExecSql("INSERT INTO pollopts(poll, text) VALUES(:p, :t)",
                                   {{":p", poll}, {":t", a}});
    // The other callers hear of the poll only after the commit has succeeded, so a poll that
    // wasn't stored is never announced.
    if (stored && unit.Commit())
        NotifyAll("|13** " + node.handle + " opened a new poll: " + WrittenText(question) + " **",
                  node.number);
    DropNewPoll(node);
    GoToState(node, kStatePolls);
}
