// Zuravirad's one prompt state (58): every question the sector screen, the port, the
// StarDock, planets and corporations ask, answered by the key in the node variable "stAsk".
#include <algorithm>

#include "core/text.h"
#include "core/utf8.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Replaces the caller's length limit for the two password questions.
constexpr int64_t kPasswordMost = 20;

void Pause(Node& node) {
    PressAKey(node, kStateZuraviradSector);
}

// Plots the course and asks for a yes before anything moves. The path waits in stPath, where the
// "go" answer picks it up for FollowCourse.
void AnswerCourse(Node& node, const StarPlayerRow& t, int64_t n) {
    if (n < 1 || n > kSectorCount) {
        DrawSector(node);
        return;
    }
    const std::string path = PlotCourse(t.sector, n);
    if (path.empty()) {
        PrintLine(node, "|12There's no way there.");
        Pause(node);
        return;
    }
    // The arrows go into a copy, because stPath must keep the commas that the path came with.
    std::string shown = path;
    ReplaceAll(shown, ",", " > ");
    // Commas separate the sectors, so they count the steps: 1,5,9 has two commas and shows as 2
    // warps.
    PrintLine(node, "|07The course: |15" + shown + "|07 (" +
                        std::to_string(std::count(path.begin(), path.end(), ',')) + " warps)");
    node.vars["stPath"] = path;
    AskZuravirad(node, "go", "|07Go? |15Y|07/|15N |15", 1);
}

// Turns the letter into a good's number by its place in "OGE": O is 0, G is 1 and E is 2, the same
// order as the tables in traders.cpp. That order must match in both places. The number is kept in
// stGood for the "amount" answer.
void AnswerGood(Node& node, const StarPlayerRow& t, const std::string& answer) {
    // The empty test is needed because find of an empty string returns 0, which would make Enter
    // choose ore instead of leaving the port.
    const size_t good = answer.empty() ? std::string::npos
                                       : std::string("OGE").find(UpperAscii(answer.substr(0, 1)));
    StarSectorRow s;
    if (good == std::string::npos || !LoadSector(t.sector, s) || s.port.empty()) {
        DrawSector(node);
        return;
    }
    const int64_t g = static_cast<int64_t>(good);
    node.vars["stGood"] = std::to_string(g);
    const std::string name = LowerAscii(GoodName(g));
    const std::string price = std::to_string(PortPrice(s, g));
    AskZuravirad(
        node, "amount",
        PortBuys(s, g)
            ? "|07Sell how many " + name + " at " + price + " (Enter: all you have)? |15"
            : "|07Buy how many " + name + " at " + price + " (Enter: as many as you can)? |15",
        6);
}

// The keys set here ("holds", "fighters", "shields", "colonists") go on to BuyAtStarDock as its
// item name, and it prints them too, so renaming one means changing both places.
void AnswerDock(Node& node, const std::string& answer) {
    const std::string k = UpperAscii(answer.substr(0, 1));
    if (k == "H") {
        AskZuravirad(node, "holds", "|07How many holds? |15", 3);
    } else if (k == "F") {
        AskZuravirad(node, "fighters", "|07How many fighters? |15", 5);
    } else if (k == "S") {
        AskZuravirad(node, "shields", "|07How many shields? |15", 4);
    } else if (k == "C") {
        AskZuravirad(node, "colonists",
                     "|07How many colonists (Enter: as many as the holds take)? |15", 5);
    } else if (k == "N") {
        AskZuravirad(node, "ship",
                     std::string("|07Which: |152|07 ") + ShipName(2) + " or |153|07 " +
                         ShipName(3) + " (or |151|07, a " + ShipName(1) + " again)? |15",
                     1);
    } else {
        DrawSector(node);
    }
}

// Founding and joining are open to a trader without a corporation, leaving to one who has it. A
// key that doesn't suit the trader's standing redraws the sector. The whole answer is compared,
// not just its first letter.
void AnswerCorp(Node& node, const StarPlayerRow& t, const std::string& answer) {
    const std::string k = UpperAscii(answer);
    if (k == "F" && t.corp.empty()) {
        AskZuravirad(node, "corpname", "|07Its name: |15", 24);
    } else if (k == "J" && t.corp.empty()) {
        AskZuravirad(node, "corpjoin", "|07Join which corporation? |15", 24);
    } else if (k == "L" && !t.corp.empty()) {
        LeaveCorporation(node);
        Pause(node);
    } else {
        DrawSector(node);
    }
}
}  // namespace

// Records which question is open in stAsk, then reads a line into the shared prompt state. A new
// question needs a key here and a matching branch in HandleZuraviradPromptInput, or its answer
// just redraws the sector.
void AskZuravirad(Node& node, const std::string& key, const std::string& prompt, int64_t most) {
    node.vars["stAsk"] = key;
    const bool masked = key == "corppass" || key == "corpjoinpass";
    AskLine(node, prompt, kStateZuraviradPrompt, masked ? kPasswordMost : most, "");
    // Set after AskLine so that this step is the one left standing when the input starts.
    if (masked) node.step = kStepMaskedLine;
}

// The way out when a player's trader row can't be found; drops the sector variable that DrawSector
// set.
void LeaveZuraviradGone(Node& node) {
    node.vars.erase("stSector");
    GoToState(node, kStateDoors);
}

// Routes the answer by stAsk. Each branch has to end in a screen, a pause or another question, or
// the player would be left without a prompt. The trader is loaded first, since the row may have
// gone while the question stood open.
void HandleZuraviradPromptInput(Node& node, const std::string& line) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return;
    }
    const std::string answer = TrimSpaces(line);
    const int64_t n = TypedNumber(line);
    const std::string ask = Var(node, "stAsk");
    // Tested before the routing, so Escape leaves whichever question is open, even one where an
    // empty answer would mean "as many as possible".
    if (answer == "\x1b") {
        DrawSector(node);
    } else if (ask == "move") {
        if (n > 0) MoveTrader(node, t, n);
        DrawSector(node);
    } else if (ask == "course") {
        AnswerCourse(node, t, n);
    } else if (ask == "go") {
        if (!answer.empty() && (answer[0] == 'Y' || answer[0] == 'y')) {
            FollowCourse(node, Var(node, "stPath"));
        } else {
            DrawSector(node);
        }
    } else if (ask == "good") {
        AnswerGood(node, t, answer);
    } else if (ask == "amount") {
        // Enter becomes kEmptyAmount, which TradeGood cuts down to what stock, cargo, holds and
        // credits allow. Zero or less trades nothing. Either way ShowPort follows with fresh
        // quantities and asks for the next good, so trading goes on until Enter is pressed there.
        const int64_t amount = answer.empty() ? kEmptyAmount : n;
        if (amount > 0) TradeGood(node, VarInt(node, "stGood"), amount);
        ShowPort(node);
    } else if (ask == "dock") {
        AnswerDock(node, answer);
    } else if (ask == "holds" || ask == "fighters" || ask == "shields" || ask == "colonists") {
        BuyAtStarDock(node, ask, answer);
        Pause(node);
    } else if (ask == "ship") {
        // True means BuyShip has printed something, a refusal for lack of credits included, so the
        // pause lets it be read. False means it said nothing, and the sector is drawn at once.
        if (BuyShip(node, n)) {
            Pause(node);
        } else {
            DrawSector(node);
        }
    } else if (ask == "planet") {
        if (answer.empty()) {
            DrawSector(node);
        } else {
            HandlePlanetAction(node, UpperAscii(answer));
        }
    } else if (ask == "corp") {
        AnswerCorp(node, t, answer);
    } else if (ask == "corpname") {
        // The last argument is the step: 1 brings the name and 2 the password. JoinCorporation
        // below is called the same way.
        FoundCorporation(node, answer, 1);
    } else if (ask == "corppass") {
        FoundCorporation(node, answer, 2);
    } else if (ask == "corpjoin") {
        JoinCorporation(node, answer, 1);
    } else if (ask == "corpjoinpass") {
        JoinCorporation(node, answer, 2);
    } else if (ask == "deploy") {
        DeployFighters(node, n);
        Pause(node);
    } else if (ask == "attack") {
        if (!answer.empty()) AttackTrader(node, answer);
        Pause(node);
    } else {
        DrawSector(node);
    }
}
