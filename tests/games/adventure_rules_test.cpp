// The world state and the author's rules: exits, light, patterns, refusals, fail texts and
// the actions, through commands on a small world.
#include "adventure_fixture.h"

namespace {
using AdventureRules = AdventureTest;

// The hall is the start, with the yard to the north and the dark shed to the east. The torch is
// the one light and lies in the hall, the box is in the shed and the key in the yard. The text
// ends in a line break, so a test can add its rules straight after it.
const char* const kWorld =
    "start: hall\n"
    "room hall\nname: Hall\nexits: north=yard, east=shed\n"
    "room yard\nname: Yard\nexits: south=hall\n"
    "room shed\nname: Shed\ndark: yes\nexits: west=hall\n"
    "item torch\nname: a torch\nalias: electric torch, flashlight\nat: hall\nlight: yes\n"
    "item box\nname: a box\nat: shed\n"
    "item key\nname: a key\nat: yard\n";

TEST_F(AdventureRules, DirectionsAndExits) {
    // The first pair is spelt out to give the list its type. Directions are expected in small
    // letters already: "North" isn't known, and neither is "in".
    for (auto [typed, want] : {std::pair{"n", "north"},
                               {"upstairs", "up"},
                               {"d", "down"},
                               {"sw", "southwest"},
                               {"northeast", "northeast"},
                               {"in", ""},
                               {"North", ""}}) {
        EXPECT_EQ(NormaliseDirection(typed), want) << typed;
    }
    Load(std::string(kWorld) +
         "rule\nmatch: pull lever\nopen: north=shed\nrule\nmatch: dig\nopen: down=cellar\n");
    EXPECT_EQ(ExitTarget("hall", "north"), "yard");
    EXPECT_EQ(ExitTarget("hall", "up"), "");
    EXPECT_EQ(ExitTarget("nowhere", "north"), "");
    Node& node = Member(1, "Ann");
    // Both levers of this world are pulled in the hall, so the opened exits are stored under it as
    // room.direction=target, each with a comma after it.
    Run(node, "pull lever");
    Run(node, "dig");
    EXPECT_EQ(AdvState.exits, "hall.north=shed,hall.down=cellar,");
    // An opened exit wins from its own room only.
    EXPECT_EQ(ExitTarget("hall", "north"), "shed");
    EXPECT_EQ(ExitTarget("hall", "down"), "cellar");
    EXPECT_EQ(ExitTarget("yard", "down"), "");
    EXPECT_EQ(ExitTarget("yard", "south"), "hall");
    // North is listed once, though both the file and the rule give an exit there, and the opened
    // "down" is added.
    EXPECT_EQ(WaysOutText("hall"), "north, east, down");
    // The target need not be a room.
    Run(node, "d");
    EXPECT_EQ(AdvState.room, "cellar");
}

// With true as the second argument the search is limited to what is here, carried items included.
// One fitting word is enough, so "red" does no harm, and in "box torch" the box, away in the shed,
// is passed over for the torch.
TEST_F(AdventureRules, ItemsByAnyWordOfThePhrase) {
    Load(kWorld);
    EXPECT_EQ(FindAdvItem("electric torch", false), "torch");
    EXPECT_EQ(FindAdvItem("red flashlight", true), "torch");
    EXPECT_EQ(FindAdvItem("key", false), "key");
    EXPECT_EQ(FindAdvItem("key", true), "");  // in the yard
    EXPECT_EQ(FindAdvItem("box torch", true), "torch");
    EXPECT_EQ(FindAdvItem("", false), "");
    AdvState.locations["key"] = "carried";
    EXPECT_TRUE(IsCarried("key") && IsHere("key"));
    EXPECT_FALSE(IsHere("ghost"));
}

// Flags are a list with a comma at both ends. "on:" and an item's id marks a lit light, which
// helps where the item is; "lit:" and a room's id lights that room without a lamp.
TEST_F(AdventureRules, ADarkRoomIsSeenByItsFlagOrALitLight) {
    Load(kWorld);
    AdvState.room = "shed";
    EXPECT_FALSE(CanSee());
    AdvState.flags = ",on:torch,";
    EXPECT_FALSE(CanSee());  // the torch is in the hall
    AdvState.locations["torch"] = "shed";
    EXPECT_TRUE(CanSee());
    AdvState.locations["torch"] = "carried";
    EXPECT_TRUE(CanSee());
    AdvState.flags = ",lit:shed,";
    EXPECT_TRUE(CanSee());
    AdvState.flags = ",lit:hall,";
    EXPECT_FALSE(CanSee());
    AdvState.room = "hall";
    // The hall isn't dark in the file, so no flag is needed to see there.
    EXPECT_TRUE(CanSee());
}

// The words of a pattern must turn up in the command in the same order, with other words allowed
// between them. An item in braces fits by its aliases too, but an unknown one such as {ghost}
// doesn't fit even its own name. Each pattern word uses up a word of the command, so "open open"
// needs two.
TEST_F(AdventureRules, PatternsAreOrderedSubsequences) {
    Load(kWorld);
    struct Case {
        const char* pattern;
        const char* command;
        bool matches;
    } cases[] = {
        {"shine {torch}", "shine the bright flashlight now", true},
        {"shine {torch}", "shine torch", true},
        {"shine {torch}", "torch shine", false},
        {"shine {ghost}", "shine ghost", false},
        {"open box", "please open that box", true},
        {"open box", "open", false},
        {"open open", "open open", true},
        {"open open", "open", false},
        {"", "anything", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RuleMatches(c.pattern, c.command), c.matches) << c.pattern << " / " << c.command;
}

// Rules are tried from the top. The first one that fits and has something to do answers; the first
// fail text met on the way is kept back and said if no later rule answers.
TEST_F(AdventureRules, RefusalsFailTextsAndPassedOverRules) {
    Load(std::string(kWorld) +
         "rule\nmatch: take torch\nfail: It is bolted to the wall.\n"
         "rule\nmatch: wave {key}\nneed: key\nsay: You wave the key.\nfail: You have no key.\n"
         "rule\nmatch: wave {key} | wave {torch}\nhere: torch\nsay: Light dances.\n"
         "rule\nmatch: knock\nneed: torch\n"
         "rule\nmatch: knock\nsay: Nobody answers.\n"
         "rule\nmatch: sing\nneed: key\nfail: You need the key to sing.\n"
         "rule\nmatch: sing\nneed: box\nfail: You need the box too.\n");
    Node& node = Member(1, "Ann");
    // A refusal answers, and the built-in take does not run.
    EXPECT_TRUE(Has(Run(node, "take torch"), "It is bolted to the wall."));
    // The rule has a fail text and no action, so fitting it means a refusal.
    EXPECT_FALSE(IsCarried("torch"));
    // Without the key a later rule answers, and the first rule's fail text stays unsaid.
    std::string out = Run(node, "wave key");
    EXPECT_TRUE(Has(out, "Light dances.")) << out;
    EXPECT_FALSE(Has(out, "You have no key."));
    AdvState.room = "yard";
    out = Run(node, "wave key");  // no torch here either: the first fail text
    EXPECT_TRUE(Has(out, "You have no key.")) << out;
    AdvState.locations["key"] = "carried";
    out = Run(node, "wave key");
    EXPECT_TRUE(Has(out, "You wave the key.")) << out;
    EXPECT_FALSE(Has(out, "You have no key."));
    // A rule with neither action nor fail text is passed over even when it fits.
    AdvState.locations["torch"] = "carried";
    EXPECT_TRUE(Has(Run(node, "knock"), "Nobody answers."));
    // With the key back in the yard and the box still in the shed, both "sing" rules fail, and the
    // text of the first is the one said.
    AdvState.locations["key"] = "yard";
    AdvState.room = "hall";
    EXPECT_TRUE(Has(Run(node, "sing"), "You need the key to sing."));
    // False tells the caller that no rule answered, which leaves the command to the built-in
    // verbs.
    EXPECT_FALSE(RunAdvRules(node, "whistle", false));
}

// One rule carries out its whole list of actions, with some entries that must do nothing: a flag
// set twice, a flag cleared that wasn't set, an unknown item and a move without "=".
TEST_F(AdventureRules, ActionsInTheirOrder) {
    Load(std::string(kWorld) +
         "rule\nmatch: magic\nsay: Sparks!\nset: a, b, a\nclear: zz\nmove: key=here, box=carried,"
         " ghost=hall, junk\nscore: 5\nend: nap\n"
         "rule\nmatch: again\nset: b\nclear: a\nscore: -2\n");
    Node& node = Member(1, "Ann");
    const std::string out = Run(node, "magic");
    EXPECT_LT(out.find("Sparks!"), out.find("(Your score goes up by 5.)"));
    EXPECT_EQ(AdvState.flags, ",a,b,");
    // "here" stands for the room the player is in, which is the hall.
    EXPECT_EQ(AdvState.locations["key"], "hall");
    EXPECT_EQ(AdvState.locations["box"], "carried");
    // Uses count, because reading with [] would itself add the entry.
    EXPECT_EQ(AdvState.locations.count("ghost"), 0u);
    EXPECT_EQ(AdvState.score, 5);
    EXPECT_EQ(AdvState.done, "nap");
    Run(node, "again");
    EXPECT_EQ(AdvState.flags, ",b,");
    // 5 - 2 = 3: a negative score takes points away.
    EXPECT_EQ(AdvState.score, 3);
    // Flags in the first list must all be set and those in the second must not be. With just b
    // set, "b" without "a" passes; empty entries between commas are ignored.
    EXPECT_TRUE(FlagsAllow("b,", ",a"));
    EXPECT_FALSE(FlagsAllow("b,a", ""));
    EXPECT_FALSE(FlagsAllow("", "b"));
    // An empty list asks for nothing, so it holds.
    EXPECT_TRUE(AllCarried("") && AllHere(",,"));
    EXPECT_FALSE(AllCarried("box,ghost"));
}

// Entering a room runs the rules marked "on: enter" and doesn't try the match patterns, so the
// rule for the word "yard" stays silent.
TEST_F(AdventureRules, AnEnterRuleRunsAfterTheRoomOfItsWhereList) {
    Load(std::string(kWorld) +
         "rule\non: enter\nwhere: yard\nsay: A dog barks.\n"
         "rule\nmatch: yard\nsay: never on entering\n");
    Node& node = Member(1, "Ann");
    std::string out = Run(node, "north");
    ASSERT_TRUE(Has(out, "A dog barks.")) << out;
    EXPECT_LT(out.find("Yard"), out.find("A dog barks."));
    EXPECT_FALSE(Has(out, "never"));
    EXPECT_TRUE(Has(Run(node, "s"), "Hall"));
    out = Run(node, "e");
    EXPECT_TRUE(Has(out, "Darkness")) << out;
    EXPECT_FALSE(Has(out, "A dog barks."));
    EXPECT_TRUE(Has(Run(node, "n"), "You can't go that way."));
    EXPECT_TRUE(Has(Run(node, "walk west"), "Hall"));
    // Nothing in the rule sets a flag against it, so the dog barks again on the second visit.
    EXPECT_TRUE(Has(Run(node, "go n"), "A dog barks."));
}

TEST_F(AdventureRules, SayWrapsToTheScreenAndWritesNoCodes) {
    Node& node = Member(1, "Ann");
    node.cols = 20;
    // Throws away what opening the member printed, so that the next Out holds just the text said.
    Out(node);
    AdvSay(node, "  |12Red? \x1b[2J one two three four five six  ", 7);
    // The first line is 19 characters long, and "three" would pass the 20 columns. The colour code
    // is shown as typed, and the escape character is dropped while the "[2J" after it stays as
    // plain text.
    EXPECT_EQ(Out(node), "|12Red? [2J one two\nthree four five six\n");
    AdvSay(node, "   ", 7);
    // Text that is empty once trimmed prints nothing, not even a line end.
    EXPECT_EQ(Out(node), "");
}
}  // namespace
