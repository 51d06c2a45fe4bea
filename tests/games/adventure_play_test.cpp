// The adventure screens and commands: the built-in verbs, the list and its marks, the pick,
// saves after every command, RESTART and QUIT, a win and the winners, played on the
// cottage adventure of tests/games/adventures/.
#include "adventure_fixture.h"
#include "platform/clock.h"

namespace {
using AdventurePlay = AdventureTest;

// AdvState is one global shared by the nodes, so this is the count of the game whose state was put
// there last.
int64_t Moves() {
    return AdvState.moves;
}

// The steps are one continuous game, so the order matters: each answer depends on where the
// earlier steps left the player and the items. Looking round, the inventory, the score, the help
// and a blank line are free; other commands count a move even when they are refused or not
// understood. LOOK with an item is an examination and does count.
TEST_F(AdventurePlay, BuiltInVerbsAndWhichCountAMove) {
    Load(Fixture("cottage.adv"));
    // Run hands the line straight to RunAdvCommand, so neither the screens nor the saves play a
    // part here.
    Node& node = Member(1, "Ann");
    struct Step {
        const char* typed;
        const char* answer;  // a part of the answer
        int64_t moves;       // moves counted so far
    } steps[] = {
        {"   ", "", 0},
        {"look", "A dusty hall with a worn rug. The front door is bolted; a passage leads", 0},
        {"l around", "Ways out: north, down", 0},
        {"i", "You're carrying nothing.", 0},
        {"score", "You have 0 points out of 20, in 0 moves.", 0},
        {"help", "starts again; QUIT leaves", 0},
        {"go", "I don't understand that. (HELP for how to play.)", 1},
        {"dance wildly", "You can't do that here.", 2},
        {"xyzzy", "I don't understand that.", 3},
        {"go n", "You can see a brass lamp, a folded note here.", 4},
        {"Get the lamp!", "Taken.", 5},
        {"take lamp", "You already have it.", 6},
        {"look lantern", "An old brass lamp with a little oil left.", 7},
        {"x note", "It's a folded note, nothing more.", 8},
        {"read paper", "The smooth wall gives when pushed.", 9},
        {"read lamp", "There's nothing written on it.", 10},
        {"read key", "There's nothing like that to read.", 11},
        {"inventory", "You're carrying a brass lamp.", 11},
        {"drop note", "You haven't got that.", 12},
        {"eat lamp", "That would do your teeth no good.", 13},
        {"walk south", "Hall", 14},
        {"d", "Cold air rises around you.", 15},
        {"take lamp", "You can't see that here.", 16},
        {"take coin", "You can't see that here.", 17},
        {"read lamp", "It's too dark to read.", 18},
        {"examine coin", "You see nothing special.", 19},
        {"take all", "You take a gold coin, a coil of rope.", 20},
        {"take everything", "There's nothing here to take.", 21},
        {"drop rope", "Dropped.", 22},
        {"u", "Hall", 23},
        {"drop lamp", "Dropped.", 24},
        {"northeast", "You can't go that way.", 25},
    };
    for (const Step& s : steps) {
        const std::string out = Run(node, s.typed);
        // The empty answer of the blank line is found in any text, so for that step it is the move
        // count that is tested.
        EXPECT_TRUE(Has(out, s.answer)) << s.typed << ":\n" << out;
        EXPECT_EQ(Moves(), s.moves) << s.typed;
    }
    // Dropping writes the id of the current room as the item's place: the rope was dropped in the
    // cellar, before "u", and the lamp in the hall after it.
    EXPECT_EQ(AdvState.locations["rope"], "cellar");
    EXPECT_EQ(AdvState.locations["lamp"], "hall");
}

// Down in the cellar the name, description, exits and items of the room are hidden until the lamp
// is both lit and within reach. The lamp's rule, the wall's rule and the way to the vault build on
// one another, so the steps can't be reordered.
TEST_F(AdventurePlay, TheDarkHidesTheRoomAndTheLampShowsIt) {
    Load(Fixture("cottage.adv"));
    Node& node = Member(1, "Ann");
    // Puts the lamp straight into the player's hands, which saves the walk to the kitchen.
    AdvState.locations["lamp"] = "carried";
    std::string out = Run(node, "down");
    EXPECT_TRUE(Has(out, "Darkness\nIt is pitch dark. You can't see a thing.")) << out;
    EXPECT_FALSE(Has(out, "Ways out"));
    EXPECT_FALSE(Has(out, "gold coin"));
    // The text of a rule for entering comes after the room, even when the room is just darkness.
    EXPECT_LT(out.find("Darkness"), out.find("Cold air rises"));
    EXPECT_FALSE(Has(Run(node, "u"), "Cold air"));  // once only, by its flag
    EXPECT_FALSE(Has(Run(node, "d"), "Cold air"));
    EXPECT_TRUE(Has(Run(node, "push wall"), "You can't do that here."));  // not lit yet
    out = Run(node, "light lantern");
    EXPECT_TRUE(Has(out, "The lamp flickers and glows.\n(Your score goes up by 5.)")) << out;
    EXPECT_TRUE(Has(Run(node, "light lamp"), "It is lit already."));
    // Lighting the lamp a second time gets another answer and adds no points, so the score is
    // still 5.
    EXPECT_EQ(AdvState.score, 5);
    out = Run(node, "l");
    EXPECT_TRUE(Has(out, "Cellar\nDamp stone walls")) << out;
    EXPECT_TRUE(Has(out, "You can see a gold coin, a coil of rope here.\nWays out: up\n"));
    EXPECT_TRUE(Has(Run(node, "push wall"), "a way opens to the north."));
    // The way that the wall opened is listed before "up": exits are shown in a fixed order of
    // directions, not in the order in which they came to be.
    EXPECT_TRUE(Has(Run(node, "l"), "Ways out: north, up"));
    EXPECT_TRUE(Has(Run(node, "n"), "Vault"));
    EXPECT_TRUE(Has(Run(node, "open chest"), "The chest has a slot for a coin."));
    EXPECT_TRUE(Has(Run(node, "take chest"), "That isn't going anywhere."));
    EXPECT_TRUE(Has(Run(node, "s"), "Cellar"));
    // The lamp's flag is still set, but the lamp is no longer with the player, so the cellar goes
    // dark again. Being lit isn't enough by itself.
    AdvState.locations["lamp"] = "nowhere";
    EXPECT_TRUE(Has(Run(node, "look"), "Darkness"));
}

// The adventure has no score key in its header, so there is no total to put after "of".
TEST_F(AdventurePlay, WithoutAMostTheTotalsSayNoOf) {
    Load("start: hall\nroom hall\nrule\nmatch: win\nscore: 3\nend: win\n");
    Node& node = Member(1, "Ann");
    EXPECT_TRUE(Has(Run(node, "score"), "You have 0 points, in 0 moves."));
    // A typed line, unlike Run, goes through the play screen, which needs to know the adventure
    // file, the state and the saved game. The three lines here stand in for picking the adventure
    // from the list.
    node.vars["advFile"] = "adventures/t.adv";
    node.state = kStateAdventuresPlay;
    StoreAdvSave(1, "Ann");
    const std::string out = Type(node, "win");
    // Just one move: the SCORE command before it was free. The 3 points of the winning rule are
    // already in the total.
    EXPECT_TRUE(Has(out, "*** You have won, with 3 points, in 1 moves. ***")) << out;
}

// Goes through the entry to the adventures by what is there: a guest, no files, one file, then
// several with an unreadable one among them.
TEST_F(AdventurePlay, ListMarksPickAndRefusals) {
    Node& guest = Member(0, "Guest");
    GoToState(guest, kStateAdventures);
    EXPECT_TRUE(Has(Out(guest), "The adventures are for members: join, and come back."));
    EXPECT_EQ(guest.state, 0);

    Node& ann = Member(1, "Ann");
    GoToState(ann, kStateAdventures);
    EXPECT_TRUE(Has(Out(ann), "There are no adventures here (adventures/*.adv)."));

    // One adventure starts at once.
    Write("cottage.adv", Fixture("cottage.adv"));
    GoToState(ann, kStateAdventures);
    std::string out = Out(ann);
    EXPECT_TRUE(
        Has(out, "by Orvik Tests\n\nYou wake on the floor of an old cottage.\nThe keeper's"))
        << out;
    EXPECT_EQ(ann.state, kStateAdventuresPlay);
    // The save is there before a command has been typed, under the file name without its folder.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM adv_saves WHERE user = 1 AND adv = 'cottage.adv'"), 1);
    Type(ann, "quit");

    Write("broken.adv", "title: Broken\nroom hall\n");
    Write("zz.adv", "title: Last one\nauthor: Bob\nstart: a\nroom a\n");
    // A row that ended in "lose" is marked finished too; the mark doesn't ask for a win.
    ExecSql("INSERT INTO adv_saves(user, adv, done) VALUES(1, 'zz.adv', 'lose')");
    GoToState(ann, kStateAdventures);
    out = Out(ann);
    EXPECT_FALSE(Has(out, "Broken"));
    // The title column is 35 wide and the author column 21: 20 letters and 15 spaces, then 11 and
    // 10. The next row agrees, with 8 + 27 and 3 + 18.
    EXPECT_TRUE(Has(out, "  2  The Keeper's Cottage" + std::string(15, ' ') + "Orvik Tests" +
                             std::string(10, ' ') + "(playing)"))
        << out;
    EXPECT_TRUE(Has(
        out, "  3  Last one" + std::string(27, ' ') + "Bob" + std::string(18, ' ') + "(finished)"));
    // broken.adv sorts first and keeps number 1, though it isn't shown. Numbers follow the sorted
    // files, so the cottage is 2, and typing the hidden 1 gets a refusal.
    EXPECT_FALSE(Has(out, "  1  "));
    EXPECT_TRUE(Has(out, "  F  Who has finished them"));
    EXPECT_EQ(ann.state, kStateAdventuresPick);
    out = Type(ann, "1");
    EXPECT_TRUE(Has(out, "That adventure can't be read (no start room?).")) << out;
    Type(ann, "x");
    GoToState(ann, kStateAdventures);
    // The spaces around the number are ignored. The game that QUIT left comes back with 0 moves,
    // so QUIT didn't count as one.
    out = Type(ann, " 2 ");
    EXPECT_TRUE(
        Has(out, "Your game, as you left it: 0 points in 0 moves. (RESTART to begin again.)"))
        << out;
    EXPECT_TRUE(Has(out, "Hall"));
    GoToState(ann, kStateAdventures);
    // A number beyond the list leaves for the doors menu, and so does an empty line below.
    Type(ann, "9");
    EXPECT_EQ(ann.state, kStateDoors);
    GoToState(ann, kStateAdventures);
    Type(ann, "");
    EXPECT_EQ(ann.state, kStateDoors);
}

// Plays the cottage to its end through the real screens, then follows the saved row: finished with
// a time and a name, shown among the winners, and overwritten when the adventure is chosen again.
TEST_F(AdventurePlay, AWinIsSavedListedAndStartedAfreshWhenChosenAgain) {
    // Fixes the clock, so that the finishing time in the row and the date in the list are known
    // beforehand.
    SetTestNowSeconds(MakeLocalSeconds(2026, 3, 4, 12, 0, 0));
    Write("cottage.adv", Fixture("cottage.adv"));
    // With a second adventure the list is shown; a single one would start at once, and the "1"
    // would be taken as a command.
    Write("other.adv", "start: a\nroom a\n");
    Node& ann = Member(1, "Ann");
    GoToState(ann, kStateAdventures);
    Type(ann, "1");
    for (const char* typed : {"n", "take lamp", "s", "d", "take all", "light lamp", "push wall",
                              "n", "open chest", "take treasure", "s"}) {
        Type(ann, typed);
        // Stops at the first command that leaves the play screen, since the rest would be typed at
        // some other screen.
        ASSERT_EQ(ann.state, kStateAdventuresPlay) << typed;
    }
    // The twelfth command, after the eleven of the loop, which gives the 12 moves in the text. It
    // leads up to the hall with the treasure in hand.
    std::string out = Type(ann, "up");
    EXPECT_TRUE(Has(out,
                    "You step out into the sun with the keeper's treasure.\n*** You have "
                    "won, with 20 points of 20, in 12 moves. ***"))
        << out;
    EXPECT_EQ(ann.state, 0);
    EXPECT_EQ(QueryText("SELECT done || ' ' || finished || ' ' || name FROM adv_saves WHERE user "
                        "= 1 AND adv = 'cottage.adv'"),
              "win " + std::to_string(NowSeconds()) + " Ann");

    Type(ann, "ENTER");
    GoToState(ann, kStateAdventures);
    EXPECT_TRUE(Has(Out(ann), "(finished)"));
    out = Type(ann, "f");
    // The winners stand under the file name without its extension, not the title, and the date has
    // the day first: 4 March is 04/03.
    EXPECT_TRUE(Has(out, "cottage\n  Ann                    12 moves, 20 points  04/03/2026"))
        << out;
    EXPECT_EQ(ann.vars["next"], std::to_string(kStateAdventures));

    // Chosen again: a new game, saved at once, and Ann leaves the winners.
    GoToState(ann, kStateAdventures);
    out = Type(ann, "1");
    EXPECT_TRUE(Has(out, "You wake on the floor")) << out;
    // The three columns joined: no ending, 0 moves and 0 points give "00". The old "win" would
    // show in front of them.
    EXPECT_EQ(QueryText("SELECT done || moves || score FROM adv_saves WHERE user = 1"), "00");
    out = Type(ann, "f");  // the command, not the list's F
    ShowAdventureFinishers(ann);
    EXPECT_TRUE(Has(Out(ann), "Nobody yet."));
    // TearDown resets the adventure globals but not the test clock, so the test has to let go of
    // it itself.
    SetTestNowSeconds(-1);
}

TEST_F(AdventurePlay, QuitKeepsRestartBeginsAgainAndEditsTakeEffect) {
    const std::string path = Write("cottage.adv", Fixture("cottage.adv"));
    Node& ann = Member(1, "Ann");
    GoToState(ann, kStateAdventures);
    Type(ann, "n");
    Type(ann, "take lamp");
    // Escape does what QUIT does. It isn't counted as a move, so the row still says 2.
    std::string out = Type(ann, "\x1b");
    EXPECT_TRUE(Has(out, "Your game is kept for next time.")) << out;
    EXPECT_EQ(ann.vars["next"], std::to_string(kStateDoors));
    EXPECT_EQ(QueryText("SELECT room || ' ' || moves FROM adv_saves"), "kitchen 2");

    GoToState(ann, kStateAdventures);
    out = Out(ann);
    EXPECT_TRUE(Has(out, "Your game, as you left it: 0 points in 2 moves.")) << out;
    EXPECT_TRUE(Has(out, "Kitchen"));
    EXPECT_FALSE(Has(out, "You wake"));
    // The places of the items come back from the save along with the room and the moves.
    EXPECT_TRUE(Has(Type(ann, "i"), "You're carrying a brass lamp."));

    // The sysop edits the file: the next command reads it.
    std::string text = Fixture("cottage.adv");
    // Both phrases are 14 letters long, and nothing but the description changes, so the saved room
    // and items still fit the edited file.
    text.replace(text.find("A cold kitchen"), 14, "A warm kitchen");
    Write("cottage.adv", text);
    EXPECT_TRUE(Has(Type(ann, "look"), "A warm kitchen"));

    out = Type(ann, "RESTART");
    EXPECT_TRUE(Has(out, "You wake on the floor")) << out;
    // RESTART writes the fresh game over the old row at once, without waiting for the next
    // command.
    EXPECT_EQ(QueryText("SELECT room || ' ' || moves FROM adv_saves"), "hall 0");
    EXPECT_TRUE(Has(Type(ann, "i"), "You're carrying nothing."));

    // A file that breaks leaves for the menu at the next command; the save stays.
    Write("cottage.adv", "title: no start\n");
    Type(ann, "n");
    EXPECT_EQ(ann.state, kStateDoors);
    // The "n" would have led to the kitchen; the row still says hall, so the command wasn't run on
    // the broken file.
    EXPECT_EQ(QueryText("SELECT room FROM adv_saves"), "hall");
    ASSERT_TRUE(DeleteFile(path));
}

// LoadedAdventure and AdvState are shared by the two nodes, so before each command the right
// adventure and save have to be put in place. The commands are interleaved to show that neither
// game leaks into the other.
TEST_F(AdventurePlay, TwoMembersEachCarryOnTheirOwnGame) {
    Write("cottage.adv", Fixture("cottage.adv"));
    Write("small.adv", "start: a\nroom a\nname: Room A\nexits: east=b\nroom b\nname: Room B\n");
    Node& ann = Member(1, "Ann");
    Node& bob = Member(2, "Bob");
    GoToState(ann, kStateAdventures);
    Type(ann, "1");
    GoToState(bob, kStateAdventures);
    Type(bob, "1");
    Type(ann, "n");
    Type(bob, "d");
    EXPECT_TRUE(Has(Type(ann, "take lamp"), "Taken."));
    EXPECT_TRUE(Has(Type(bob, "take lamp"), "You can't see that here."));
    EXPECT_TRUE(Has(Type(bob, "u"), "Hall"));
    // Ann goes on in another adventure meanwhile.
    GoToState(ann, kStateAdventures);
    Type(ann, "2");
    EXPECT_TRUE(Has(Type(ann, "e"), "Room B"));
    // In Bob's game the lamp is still in the kitchen, although Ann took it in hers and another
    // adventure was loaded in between.
    EXPECT_TRUE(Has(Type(bob, "n"), "You can see a brass lamp, a folded note here."));
    GoToState(ann, kStateAdventures);
    Type(ann, "1");
    EXPECT_TRUE(Has(Type(ann, "i"), "You're carrying a brass lamp."));
    // One row for each member and adventure. The inner query sorts the rows so that they are
    // joined in a known order.
    EXPECT_EQ(QueryText("SELECT group_concat(user || adv || room, ' ') FROM (SELECT * FROM "
                        "adv_saves ORDER BY user, adv)"),
              "1cottage.advkitchen 1small.advb 2cottage.advkitchen");
}
}  // namespace
