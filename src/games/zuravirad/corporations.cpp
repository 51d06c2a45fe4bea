// Zuravirad's corporations: founding with a bcrypt-hashed password, joining with it, leaving.
// The hash and the check run on the worker pool; the caller's input is off meanwhile and the
// dialogue goes on from the answer, once it has found the caller still there.
#include "accounts/node_wait.h"
#include "accounts/passwords.h"
#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_rules.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "platform/clock.h"
#include "platform/work_pool.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Founding and joining each take two prompts, a name and then a password, with the name kept in
// the node variable stCorp between them. The second step takes a ticket for the node and sends the
// bcrypt work away; its answer reaches FinishFounding or FinishJoining if the ticket still leads
// to a node. Those two load the trader again and repeat checks, because the tables may have
// changed during the wait. Leaving needs no password and is done in one call.
constexpr size_t kCorpNameMost = 24;
constexpr size_t kPasswordLeast = 3;

void Pause(Node& node) {
    PressAKey(node, kStateZuraviradSector);
}

void FinishFounding(Node& node, const std::string& name, const std::string& hash) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return;
    }
    // The corporation's row, the founder's membership and the news item belong together, so all
    // three are written inside this savepoint and count once Commit succeeds.
    SqlSavepoint unit("corp_found");
    // An empty hash means there is nothing to store as a password. The membership test is repeated
    // because the one made before hashing may be out of date by now.
    if (hash.empty() || !t.corp.empty() || !unit.Begun()) {
        PrintLine(node, "|12The corporation could not be made; try again.");
        Pause(node);
        return;
    }
    // The primary key decides a race for the name: the later founder stays outside.
    const bool stored =
        ExecSql(
            "INSERT OR IGNORE INTO star_corps(name, pass, founder, made) VALUES(:c, :p, :u, "
            ":now)",
            {{":c", name}, {":p", hash}, {":u", t.user}, {":now", NowSeconds()}}) &&
        ChangedRows() == 1;
    if (!stored) {
        PrintLine(node, "|12There's a " + WrittenText(name) + " already.");
        Pause(node);
        return;
    }
    t.corp = name;
    SaveTrader(t);
    AddStarNews(t.name + " founded the corporation " + name + ".");
    if (!unit.Commit()) {
        PrintLine(node, "|12The corporation could not be made; try again.");
        Pause(node);
        return;
    }
    PrintLine(node,
              "|10" + WrittenText(name) + " is yours. |07Others join with T, J and its password.");
    Pause(node);
}

void FinishJoining(Node& node, const std::string& name, bool matches) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return;
    }
    // The password was compared with the hash read before the wait, so a match doesn't show that
    // the corporation still exists; that is asked next. A trader who has meanwhile got a
    // corporation keeps it and sees just the key prompt.
    if (!matches) {
        PrintLine(node, "|12That isn't its password.");
    } else if (QueryInt("SELECT COUNT(*) FROM star_corps WHERE name = :c", {{":c", name}}) == 0) {
        // The last member left while the password was being checked.
        PrintLine(node, "|12There's no corporation called that.");
    } else if (t.corp.empty()) {
        t.corp = name;
        SaveTrader(t);
        AddStarNews(t.name + " joined " + name + ".");
        PrintLine(node, "|10Welcome to " + WrittenText(name) + ".");
    }
    Pause(node);
}
// Founding and joining are for a trader outside any corporation; false (the screen moved on)
// when the trader is gone or already in one.
bool OutsideAnyCorporation(Node& node) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return false;
    }
    if (!t.corp.empty()) {
        DrawSector(node);
        return false;
    }
    return true;
}
}  // namespace

void FoundCorporation(Node& node, const std::string& answer, int step) {
    if (!OutsideAnyCorporation(node)) return;
    if (step == 1) {
        // The text is cut as code points rather than bytes, so a name of 30 accented letters
        // becomes its first 24 whole letters and no UTF-8 sequence is split.
        std::u32string name = DecodeUtf8(StripControlChars(TrimSpaces(answer)));
        if (name.size() > kCorpNameMost) name.resize(kCorpNameMost);
        const std::string text = ToUtf8(name);
        if (text.empty()) {
            DrawSector(node);
            return;
        }
        // This spares the founder a password prompt for a name already in use. It reserves
        // nothing: the insert in FinishFounding has the last word.
        if (QueryInt("SELECT COUNT(*) FROM star_corps WHERE name = :c", {{":c", text}}) > 0) {
            PrintLine(node, "|12There's a " + WrittenText(text) + " already.");
            Pause(node);
            return;
        }
        node.vars["stCorp"] = text;
        AskZuravirad(node, "corppass", "|07A password for those who join (tell them it): |15", 20);
        return;
    }
    const std::string password = TrimSpaces(answer);
    // Length is counted in code points after trimming, so "abé" passes as three although it takes
    // four bytes.
    if (DecodeUtf8(password).size() < kPasswordLeast) {
        PrintLine(node, "|12Three letters at least.");
        Pause(node);
        return;
    }
    // The callback gets the ticket and its own copy of the name, not the node reference, since the
    // caller may be gone when the hash is ready.
    const NodeTicket ticket = HoldNodeForAnswer(node);
    StartPasswordHash(password, [ticket, name = Var(node, "stCorp")](std::string hash) {
        if (Node* waiting = NodeForAnswer(ticket)) FinishFounding(*waiting, name, hash);
    });
}

void JoinCorporation(Node& node, const std::string& answer, int step) {
    if (!OutsideAnyCorporation(node)) return;
    if (step == 1) {
        // The name is read back from the table, so the stored spelling goes on to the password
        // step.
        const std::string name =
            QueryText("SELECT name FROM star_corps WHERE name = :c", {{":c", TrimSpaces(answer)}});
        if (name.empty()) {
            PrintLine(node, "|12There's no corporation called that.");
            Pause(node);
            return;
        }
        node.vars["stCorp"] = name;
        AskZuravirad(node, "corpjoinpass", "|07Its password: |15", 20);
        return;
    }
    const std::string name = Var(node, "stCorp");
    const std::string hash =
        QueryText("SELECT pass FROM star_corps WHERE name = :c", {{":c", name}});
    const NodeTicket ticket = HoldNodeForAnswer(node);
    // The hash is fetched before this starts, so the work itself needs no database. It trims the
    // password as founding does, otherwise a stray space would spoil the match. An empty hash, as
    // when the corporation has vanished since the name prompt, counts as no match.
    StartWork([ticket, name, hash, password = TrimSpaces(answer)]() -> WorkAnswer {
        const bool matches = !hash.empty() && BcryptMatches(password, hash);
        return [ticket, name, matches] {
            if (Node* waiting = NodeForAnswer(ticket)) FinishJoining(*waiting, name, matches);
        };
    });
}

void LeaveCorporation(Node& node) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t) || t.corp.empty()) return;
    AddStarNews(t.name + " left " + t.corp + ".");
    // The leaver's row still carries the name here, so a count of 1 means the last member is going
    // and the corporation goes too. If the row were saved first, the limit would have to be 0.
    if (QueryInt("SELECT COUNT(*) FROM star_players WHERE corp = :c", {{":c", t.corp}}) <= 1)
        ExecSql("DELETE FROM star_corps WHERE name = :c", {{":c", t.corp}});
    PrintLine(node, "|07You leave " + WrittenText(t.corp) + ".");
    t.corp.clear();
    SaveTrader(t);
}
