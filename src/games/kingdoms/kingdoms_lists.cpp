// The Kingdoms pages behind K, N and H: the fifteen worthiest realms, the newest lines of the
// chronicle and how to rule. Names and lines callers wrote go out as WrittenText; the list's
// names are cleaned first and fitted by the characters that show.
#include "accounts/columns.h"
#include "core/database.h"
#include "core/text.h"
#include "core/utf8.h"
#include "games/kingdoms/kingdoms.h"
#include "messages/safe_text.h"
#include "platform/clock.h"
#include "terminal/output.h"
#include "terminal/prompt.h"
#include "terminal/written_text.h"

namespace {
// Draws three read-only pages about the realms: a ranking, the latest news and the rules. Each
// prints a title bar and its lines, then waits for a key and returns to the status page. Rows come
// straight from the database at each call, so a page shows the realms as last saved.
std::string N(int64_t n) {
    return std::to_string(n);
}

// Pads for dates and times: 7 gives "07", 12 stays "12".
std::string TwoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}
}  // namespace

void ShowRealmList(Node& node) {
    ShowTitleBar(node, "Kingdoms: the realms");
    // The sort repeats the sum of RealmWorth, and both drop the remainder when dividing whole
    // numbers. If one changed alone, the worths printed below could stand out of order. All
    // columns are selected because RealmFromRow reads every one.
    const auto rows = QueryRows(
        "SELECT * FROM realm_players ORDER BY (land * 40 + (farms + markets + barracks + towers) "
        "* 120 + soldiers * 8 + peasants + gold / 20 + food / 50) DESC LIMIT 15");
    PrintLine(node,
              "|08   Realm                Ruler           Land  Soldiers     Worth  Won/lost");
    int64_t place = 0;
    for (const SqlRow& row : rows) {
        const RealmPlayerRow r = RealmFromRow(row);
        // Without the colour codes a row takes 2 + 1 + 20 + 1 + 14 + 6 + 10 + 10 + 9 = 73 columns,
        // and " safe" brings it to 78. Widening a column means moving the heading above as well.
        std::string line = "|14" + RightAligned(N(++place), 2) + " |15" +
                           WrittenColumn(r.realm, 20) + " |07" + WrittenColumn(r.name, 14) +
                           RightAligned(N(r.land), 6) + RightAligned(N(r.soldiers), 10) + "|14" +
                           RightAligned(N(RealmWorth(r)), 10) + "|07" +
                           RightAligned(N(r.wins) + "/" + N(r.losses), 9);
        if (RealmProtected(r)) line += " |10safe";
        PrintLine(node, line);
    }
    PressAKey(node, kStateKingdomsStatus);
}

void ShowRealmChronicle(Node& node) {
    ShowTitleBar(node, "Kingdoms: the chronicle");
    // Sorted by id and not by time, so lines written within the same second keep their order,
    // newest first.
    const auto rows = QueryRows("SELECT at, text FROM realm_news ORDER BY id DESC LIMIT 16");
    for (const SqlRow& row : rows) {
        const LocalTime t = SplitLocalSeconds(row.Int(0));
        // Day, month and time with their blanks take 12 columns. The text is cut to 13 less than
        // the screen width, so on 80 columns it gets 67 and the line ends one short of the edge.
        PrintLine(node, "|08" + TwoDigits(t.day) + "/" + TwoDigits(t.month) + " " +
                            TwoDigits(t.hour) + ":" + TwoDigits(t.minute) + " |07" +
                            WrittenText(FirstChars(row.Text(1), node.cols - 13)));
    }
    PressAKey(node, kStateKingdomsStatus);
}

void ShowKingdomsHelp(Node& node) {
    ShowTitleBar(node, "Kingdoms: how to rule");
    // The first two digits after a bar are the colour and the rest is text: "|1590" shows 90 and
    // "|14250" shows 250. The figures are typed in by hand, so a change to the prices in
    // kBuildings, the 15 gold for a recruit or the 60 places of BarracksRoom has to be made here
    // too.
    static const char* const kLines[] = {
        "|15Months.|07 Each one, farms grow |1590|07 bushels and free land |153|07; a peasant "
        "eats |151|07, a",
        "|07soldier |152|07. Taxes bring a gold piece a month for every 40 peasants per 1% of tax,",
        "|07markets |1580|07 each. Soldiers cost half a gold piece a month. Well fed, peasants "
        "have",
        "|07children (fewer the higher the tax), up to |1525|07 an acre.",
        "|15Building|07 takes free land: farm |14250|07, market |14400|07, barracks |14300|07 "
        "(room "
        "for |1560|07",
        "|07more soldiers), tower |14500|07 (each counts as |1525|07 soldiers on the walls). Type "
        "the letter",
        "|07and how many: |15F10|07 is ten farms.",
        "|15Recruiting|07 turns peasants into soldiers, |1415|07 gold each.",
        "|15Exploring|07 takes a month and |14100|07 gold, and finds new land (more for small "
        "realms).",
        "|15Attacking|07 takes a month: your soldiers against theirs and their towers (the walls",
        "|07help them a fifth). Win, and you take a tenth of their land and some of their gold.",
    };
    for (const char* line : kLines) PrintLine(node, line);
    // The months of protection follow the constant, but "Three" is plain text and must be changed
    // along with kRealmAttacksADay.
    PrintLine(node, "|07Three attacks a day; realms in their first |15" + N(kRealmProtectedMonths) +
                        "|07 months are safe.");
    PressAKey(node, kStateKingdomsStatus);
}
