// Zuravirad's entry and sector screens: the way in (guests refused, the day brought up to
// date, a new trader's introduction), the sector screen with its status line and port table,
// the port, the StarDock menu and the sector menu's keys.
#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "games/zuravirad/zuravirad.h"
#include "games/zuravirad/zuravirad_screens.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
std::string N(int64_t n) {
    return std::to_string(n);
}

// Shown once MakeTrader has saved the new trader. The figures come from the same constants
// MakeTrader and StartTraderDay use, so the text follows a change to them.
void ShowIntroduction(Node& node) {
    ShowTitleBar(node, "Zuravirad");
    PrintLine(node, "|07You buy a small trading ship at |15Sol|07, the Federation's home: |15" +
                        N(kStartHolds) + "|07 cargo holds,");
    PrintLine(node, "|15" + N(kStartFighters) + "|07 fighters and |14" + N(kStartCredits) +
                        "|07 credits. Every day brings |15" + N(kStartTurns) + "|07 turns.");
    PrintLine(node, "");
    PrintLine(node,
              "|07Ports |10sell|07 some goods cheap and |12buy|07 others dear. Buy where one "
              "sells, carry it");
    PrintLine(node,
              "|07down the warp lanes to one that buys. More holds, more profit: the StarDock in");
    PrintLine(node, "|07Sol sells them, and fighters. Planets pay their owners every day.");
    PressAKey(node, kStateZuraviradSector);
}

// Prints what is in the sector from the trader's point of view: foreign fighters in green if their
// owner is a partner and in red if not, then raiders, the trader's own fighters, and other living
// traders. It reads the sector number from s.id, so the caller must have set that.
void PrintSectorContents(Node& node, const StarPlayerRow& t, const StarSectorRow& s) {
    const int64_t n = s.id;
    if (n <= kFederationLast) PrintLine(node, "|11Federation space: nobody fights here.");
    if (n == 1)
        PrintLine(node,
                  "|14The StarDock|07 sells ships, holds, fighters, shields and colonists "
                  "(|15S|07).");
    if (!s.port.empty()) {
        PrintLine(node, "|15A trading port |08(class " + s.port + ")|07:");
        RenderPipeText(node, PortTableText(s));
    }
    if (!s.planet.empty()) {
        // Owner 0 means nobody holds the planet, so no handle is looked up for it.
        std::string line = "|13Planet " + s.planet + "|07, " +
                           (s.powner != 0 ? HandleByUserId(s.powner) : std::string("nobody's"));
        if (s.pfighters >= 1) line += ", guarded by " + N(s.pfighters) + " fighters";
        if (s.colonists >= 1) line += ", " + N(s.colonists) + " colonists";
        PrintLine(node, line);
    }
    // Fighters belonging to the trader are skipped here and reported further down, after the
    // raiders.
    if (s.fighters > 0 && s.fowner != t.user)
        PrintLine(node, (SameCorporation(s.fowner, t.user) ? "|10" : "|12") + N(s.fighters) +
                            " fighters of " + HandleByUserId(s.fowner) + " watch this sector.");
    for (const SqlRow& r :
         QueryRows("SELECT name, fighters FROM star_raiders WHERE sector = :s", {{":s", n}}))
        PrintLine(node, "|12The raider " + r.Text(0) + "|07 lurks here with |12" + N(r.Int(1)) +
                            "|07 fighters.");
    if (s.fighters > 0 && s.fowner == t.user)
        PrintLine(node, "|10" + N(s.fighters) + " of your fighters guard this sector.");
    // The query leaves out the viewer's own row and traders whose ship is destroyed, as those stay
    // in the table with alive = 0 until StartTraderDay rebuilds them.
    for (const SqlRow& r : QueryRows(
             "SELECT name, fighters, corp, ship FROM star_players WHERE sector = :s AND user <> "
             ":u AND alive = 1",
             {{":s", n}, {":u", t.user}})) {
        std::string line = "|14Trader " + r.Text(0) + "|07's " + LowerAscii(ShipName(r.Int(3))) +
                           " is here (" + N(r.Int(1)) + " fighters";
        if (!r.Text(2).empty()) line += ", " + WrittenText(r.Text(2));
        PrintLine(node, line + ").");
    }
}
}  // namespace

// Guests, who have user id 0, are turned back before anything is loaded or made, so no trader row
// is ever created for them here.
void ShowZuraviradEntry(Node& node) {
    if (node.userId == 0) {
        ShowTitleBar(node, "Zuravirad");
        PrintLine(node, "|07Zuravirad is for members: join, and come back.");
        PressAKey(node, kStateDoors);
        return;
    }
    // Runs before the trader is loaded, so the row read below already holds whatever the day's run
    // changed.
    RunZuraviradDay();
    StarPlayerRow t;
    if (LoadTrader(node.userId, t)) {
        // StartTraderDay changes just the copy in memory, and DrawSector reads the trader from the
        // database again. Without the save between them the screen would show yesterday's turns.
        StartTraderDay(t);
        SaveTrader(t);
        DrawSector(node);
        return;
    }
    // Reached when no row exists yet. MakeTrader starts the day and saves by itself, so nothing
    // more is needed before the introduction.
    MakeTrader(node);
    ShowIntroduction(node);
}

void ShowZuraviradSector(Node& node) {
    DrawSector(node);
}

// Draws the whole sector screen from freshly loaded rows and ends at the menu prompt. Handlers
// call it as their common way back, so changes they want shown must be saved first.
void DrawSector(Node& node) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return;
    }
    StarSectorRow s;
    LoadSector(t.sector, s);
    // LoadSector leaves s untouched when it finds no row, so the id is set from the trader for
    // PrintSectorContents to rely on.
    s.id = t.sector;
    const int64_t n = t.sector;
    node.vars["stSector"] = N(n);
    ShowTitleBar(node, "Zuravirad: sector " + N(n) + (n == 1 ? " - Sol" : ""));
    PrintTraderStatus(node, t);
    PrintLine(node, "");
    PrintSectorContents(node, t, s);
    PrintLine(node, "");
    std::string warps = "|07Warps to: ";
    for (int64_t lane : ParseLanes(s.warps)) warps += "|15" + N(lane) + " ";
    PrintLine(node, warps);
    PrintLine(node, "");
    std::string menu = "|08[|15M|08]|07ove  |08[|15C|08]|07ourse  ";
    // Port, StarDock, land, deploy and attack are listed just where they apply. Hiding a key
    // doesn't disable it: HandleZuraviradSectorInput and LandOnPlanet make their own tests, which
    // should be kept in step with these.
    if (!s.port.empty()) menu += "|08[|15P|08]|07ort  ";
    if (n == 1) menu += "|08[|15S|08]|07tarDock  ";
    if (!s.planet.empty()) menu += "|08[|15L|08]|07and  ";
    if (n > kFederationLast) menu += "|08[|15D|08]|07eploy  |08[|15A|08]|07ttack  ";
    PrintLine(node, menu);
    ShowPrompt(node,
               "|08[|15T|08]|07eams  |08[|15N|08]|07ews  |08[|15R|08]|07anks  "
               "|08[|15F|08]|07ame  |08[|15Q|08]|07uit |08\u00bb |07",
               kStateZuravirad);
}

void PrintTraderStatus(Node& node, const StarPlayerRow& t) {
    PrintLine(node, "|08Sector |15" + N(t.sector) + "|08  Turns |15" + N(t.turns) +
                        "|08  Credits |14" + N(t.credits) + "|08  Holds |15" + N(CargoUsed(t)) +
                        "/" + N(t.holds) + "|08  Fighters |15" + N(t.fighters) +
                        "|08  Shields |15" + N(t.shields));
}

// Builds one line per good, in the order ore, organics, equipment. "Buys" and "sells" are from the
// port's side, so a good it buys is one the trader can sell here. Used by both the sector screen
// and the port.
std::string PortTableText(const StarSectorRow& s) {
    std::string text;
    for (int64_t g = 0; g < 3; ++g) {
        text += "|07  " + LeftAligned(GoodName(g), 10) +
                (PortBuys(s, g) ? " |12buys  |15" : " |10sells |15") +
                RightAligned(N(PortQuantity(s, g)), 5) + "|07 at |14" + N(PortPrice(s, g)) +
                "|07 cr\n";
    }
    return text;
}

// Shows the port table and the trader's holds, then asks for a good. The rows are loaded again on
// each call, because HandleZuraviradPromptInput returns here after a trade has changed stock,
// prices and cargo.
void ShowPort(Node& node) {
    StarPlayerRow t;
    StarSectorRow s;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return;
    }
    if (!LoadSector(t.sector, s) || s.port.empty()) {
        DrawSector(node);
        return;
    }
    PrintLine(node, "");
    RenderPipeText(node, PortTableText(s));
    // Free space is holds less CargoUsed, which counts colonists as well, so it can be smaller
    // than holds minus the three goods shown.
    PrintLine(node, "|07In your holds: ore |15" + N(t.ore) + "|07, organics |15" + N(t.org) +
                        "|07, equipment |15" + N(t.equ) + "|07; free |15" +
                        N(t.holds - CargoUsed(t)));
    AskZuravirad(node, "good",
                 "|07Trade which? |15O|07re, or|15G|07anics, |15E|07quipment (Enter: done): |15",
                 1);
}

// Lists the prices with the trader's present numbers against the ship's limits, then asks the
// "dock" question that AnswerDock reads.
void ShowStarDock(Node& node, const StarPlayerRow& t) {
    PrintLine(node, "");
    PrintLine(node, "|14The StarDock|07, for your " + std::string(ShipName(t.ship)) + ":");
    // The hold and fighter prices are written out in these lines, while BuyAtStarDock charges
    // kHoldPrice and kFighterPrice. A change to those constants has to be made here too.
    PrintLine(node, "|07  |15H|07olds      |14800|07 each   (you have |15" + N(t.holds) +
                        "|07, the ship takes |15" + N(ShipSpec(t.ship, 1)) + "|07)");
    PrintLine(node, "|07  |15F|07ighters   |14100|07 each   (|15" + N(t.fighters) + "|07 of |15" +
                        N(ShipSpec(t.ship, 2)) + "|07)");
    PrintLine(node, "|07  |15S|07hields     |14" + N(kShieldPrice) + "|07 each   (|15" +
                        N(t.shields) + "|07 of |15" + N(ShipSpec(t.ship, 3)) +
                        "|07): they take hits before fighters");
    PrintLine(node, "|07  |15C|07olonists   |14" + N(kColonistPrice) + "|07 each   (aboard |15" +
                        N(t.colonists) + "|07; they ride in holds) to work your planets");
    // Class 1 is left out of the price list, but the question AnswerDock asks still offers it.
    // Column 0 is the list price, before the part exchange that BuyShip takes off.
    for (int64_t c = 2; c <= 3; ++c) {
        PrintLine(node, std::string(c == 2 ? "|07  |15N|07ew ship    " : "|07               ") +
                            ShipName(c) + " |14" + N(ShipSpec(c, 0)) + "|07 (holds " +
                            N(ShipSpec(c, 1)) + ", fighters " + N(ShipSpec(c, 2)) + ", shields " +
                            N(ShipSpec(c, 3)) + ")");
    }
    PrintLine(node, "|08             your old ship is taken in part exchange at half its price");
    AskZuravirad(node, "dock", "|07Buy which (Enter: nothing)? |15", 1);
}

// Acts on a menu key. A key that doesn't apply here, such as P without a port or D in Federation
// space, falls through to the last branch and redraws the sector.
void HandleZuraviradSectorInput(Node& node, const std::string& keyName) {
    StarPlayerRow t;
    if (!LoadTrader(node.userId, t)) {
        LeaveZuraviradGone(node);
        return;
    }
    StarSectorRow s;
    LoadSector(t.sector, s);
    const std::string key = UpperAscii(keyName);
    const bool federation = t.sector <= kFederationLast;
    if (key == "M") {
        AskZuravirad(node, "move", "|07Warp to which sector? |15", 3);
    } else if (key == "C") {
        AskZuravirad(node, "course", "|07Plot a course to which sector? |15", 3);
    } else if (key == "P" && !s.port.empty()) {
        ShowPort(node);
    } else if (key == "S" && t.sector == 1) {
        // The trader loaded above is handed over, so the StarDock needn't read the row again.
        ShowStarDock(node, t);
    } else if (key == "L") {
        // Not tested for a planet here: LandOnPlanet does that and pauses back to the sector if
        // there is none.
        LandOnPlanet(node);
    } else if (key == "T") {
        ShowCorporations(node);
    } else if (key == "D" && !federation) {
        AskZuravirad(
            node, "deploy",
            "|07Leave how many fighters to guard this sector (you have " + N(t.fighters) + ")? |15",
            6);
    } else if (key == "A" && !federation) {
        AskZuravirad(node, "attack", "|07Attack which trader? |15", 20);
    } else if (key == "N") {
        ShowStarNews(node);
    } else if (key == "R") {
        ShowTraderRanks(node);
    } else if (key == "F") {
        ShowHallOfFame(node);
    } else if (key == "Q" || key == "ESC") {
        node.vars.erase("stSector");
        GoToState(node, kStateDoors);
    } else if (key.size() == 1 && key[0] >= '1' && key[0] <= '9') {
        node.vars["stAsk"] = "move";
        AskLine(node, "|07Warp to which sector? |15", kStateZuraviradPrompt, 3, key);
    } else {
        DrawSector(node);
    }
}
