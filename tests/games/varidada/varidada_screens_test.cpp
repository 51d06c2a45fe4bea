// The Varidada screens: the entry (first visit, a new day, the inn, guests), the village and
// who else is in it, the refusals for the dead, the attack choice, the lists and the stats, and
// a warrior deleted while its member plays.
#include "games/varidada/varidada_fixture.h"

namespace {

// Adds the way in through the front door. Tests that don't need the entry use InVillage from the
// fixture, which sets the variables itself.
class VaridadaScreensTest : public VaridadaTest {
  protected:
    // Output left from before is taken first, so the result holds only what the entry wrote.
    std::string Enter(Node& node) {
        Out(node);
        GoToState(node, kStateVaridada);
        return Out(node);
    }
};

TEST_F(VaridadaScreensTest, TheFirstVisitANewDayAndTheInn) {
    Node& node = Player(1, "Ann");
    // The title bar is filled to one column short of the width: 17 characters and 62 spaces make
    // 79.
    node.cols = 80;
    std::string out = Enter(node);
    EXPECT_TRUE(Has(out, "  W Y R M W O O D" + std::string(62, ' '))) << out;
    EXPECT_TRUE(Has(out, "A game of swords, gold and one very old Wyrm. (Built into Orvik.)"))
        << out;
    EXPECT_TRUE(Has(out,
                    "You wake in the village square with 50 gold and a head full of stories\n"
                    "about the Wyrm.\nFight in the forest, grow strong, and one day slay it.\n"))
        << out;
    EXPECT_TRUE(Has(out, "Daily happenings\n\n12:00 Ann came to Varidada for the first time."))
        << out;
    // The news is stored with its colour codes and without a time; the time in front is added when
    // the list is drawn.
    EXPECT_EQ(LastNews(), "|15Ann|07 came to Varidada for the first time.");
    EXPECT_EQ(Var(node, "wyIn"), "1");
    // The variable is set by the entry and gone after the first key, once the village has been
    // drawn.
    EXPECT_EQ(Var(node, "quiet"), "1");
    WyrmPlayerRow row = Row(1);
    EXPECT_EQ(row.fights, 20);
    EXPECT_EQ(row.day, kToday);
    out = Key(node, "ENTER");
    EXPECT_TRUE(Has(out, "Varidada - the village")) << out;
    EXPECT_EQ(Var(node, "quiet"), "");
    EXPECT_EQ(Var(node, "wy"), "town");

    // Dead yesterday, asleep at the inn: a new day, then down from the room.
    row.day = "2026-04-30";
    // The row's day differs from today, so the next entry must renew the warrior: alive again, 20
    // HP, 20 fights, and out of the inn.
    row.alive = 0;
    row.hp = 0;
    row.fights = 0;
    row.atinn = 1;
    SaveWyrmPlayer(row);
    out = Enter(node);
    EXPECT_TRUE(Has(out, "A new day! Your fights are back and your wounds have healed.")) << out;
    EXPECT_TRUE(Has(out, "You come down from your room at the inn.")) << out;
    EXPECT_FALSE(Has(out, "You wake in the village square")) << out;
    row = Row(1);
    EXPECT_EQ(row.alive, 1);
    EXPECT_EQ(row.hp, 20);
    EXPECT_EQ(row.fights, 20);
    EXPECT_EQ(row.atinn, 0);
    // The day was stored by the entry before, so a second one on the same date greets no more.
    out = Enter(node);
    EXPECT_FALSE(Has(out, "A new day!")) << out;

    // The daily happenings show the newest 8.
    for (int i = 1; i <= 12; ++i) AddWyrmNews("event " + std::to_string(i));
    out = Enter(node);
    EXPECT_TRUE(Has(out, "event 12\n")) << out;
    EXPECT_TRUE(Has(out, "event 5\n")) << out;
    EXPECT_FALSE(Has(out, "event 4\n")) << out;
}

// A guest is stopped in both places: at the entry, which makes no row, and in the village state
// itself, reached here without passing the entry.
TEST_F(VaridadaScreensTest, GuestsAreTurnedAway) {
    Node& guest = Player(0, "");
    const std::string out = Enter(guest);
    EXPECT_TRUE(Has(out, "Guests can't play Varidada: join the BBS (it's free) and come back."))
        << out;
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM wyrm_players"), 0);
    Key(guest, "ENTER");
    EXPECT_EQ(guest.state, kStateDoors);
    GoToState(guest, kStateVaridadaVillage);
    EXPECT_EQ(guest.state, kStateDoors);
}

// Ann has two nodes. The list of others leaves out the node that looks, not the member, so her
// second node puts her own name after Bob's.
TEST_F(VaridadaScreensTest, TheVillageItsMenuAndTheDead) {
    Node& ann = Player(1, "Ann");
    Node& bob = Player(2, "Bob");
    Node& ann2 = Player(1, "Ann");
    Warrior(ann);
    Warrior(bob);
    bob.vars["wyIn"] = "1";
    ann2.vars["wyIn"] = "1";
    InVillage(ann);
    std::string out = Key(ann, "?");
    EXPECT_TRUE(Has(out, "Level 1  HP 20/20  Gold 50  Bank 0  Fights 20  Player fights 3")) << out;
    EXPECT_TRUE(Has(out, " In the village too: Bob, Ann\n")) << out;
    // The left entry has 15 characters and 22 spaces follow it, so both rows of the menu begin
    // their right half in the same column.
    EXPECT_TRUE(Has(out, " [F] the Forest" + std::string(22, ' ') + " [H] the Healer")) << out;
    EXPECT_TRUE(
        Has(out, " [S] your Stats" + std::string(22, ' ') + " [Q] Quit (sleep in the fields)"))
        << out;
    EXPECT_TRUE(Has(out, "The village \xC2\xBB ")) << out;
    EXPECT_FALSE(Has(out, "You are dead.")) << out;

    // The day stays today's, so no renewal brings her back to life between the keys below.
    WyrmPlayerRow row = Row(1);
    row.alive = 0;
    row.hp = 0;
    SaveWyrmPlayer(row);
    InVillage(ann);
    // These doors are closed to the dead, with the small f standing for either case of a key. The
    // village is set up again after each refusal, so each key starts from its prompt.
    for (const char* key : {"F", "W", "A", "P", "H", "I", "f"}) {
        out = Key(ann, key);
        EXPECT_TRUE(Has(out, "The dead can't do that. Come back tomorrow.")) << key << out;
        InVillage(ann);
    }
    EXPECT_TRUE(Has(Key(ann, "B"), "A gnome counts coins")) << "the dead may bank";
    InVillage(ann);
    out = Key(ann, "S");
    EXPECT_TRUE(Has(out, "Ann, a level 1 warrior")) << out;
    EXPECT_TRUE(Has(out, "Experience  0 (50 for the next level)")) << out;
    EXPECT_TRUE(Has(out, "Strength    12 + Bare hands (0)")) << out;
    EXPECT_TRUE(Has(out, "Defence     5 + Rags (0)")) << out;
    EXPECT_TRUE(Has(out, "Players slain 0   Wyrms slain 0")) << out;
    out = Key(ann, "ENTER");
    EXPECT_TRUE(Has(out, "You are dead. Your spirit drifts about the village until tomorrow."))
        << out;
    // Level 12 has no next level to work towards. The line break straight after the 0 shows that
    // the note in brackets is gone.
    row.level = 12;
    SaveWyrmPlayer(row);
    out = Key(ann, "S");
    EXPECT_TRUE(Has(out, "Experience  0\n")) << out;
    InVillage(ann);
    out = Key(ann, "Q");
    EXPECT_TRUE(Has(out, "You lie down in the fields to sleep. (Sleep well...)")) << out;
    EXPECT_EQ(ann.state, kStateDoors);
    EXPECT_EQ(Var(ann, "wyIn"), "");
}

// Wins over the Wyrm come first and level second: Cid leads at level 2 with one win, and the rest
// follow at levels 5, 4, 3 and 1.
TEST_F(VaridadaScreensTest, TheListsAndTheHallOfHeroes) {
    Node& ann = Player(1, "Ann");
    Node& awake = Player(2, "Bob");
    Warrior(ann);
    awake.vars["wyIn"] = "1";
    const struct {
        int64_t user;
        const char* name;
        int64_t level, wins, alive, atinn;
        const char* day;
    } kWarriors[] = {{2, "Bob", 3, 0, 1, 0, kToday},
                     {3, "Cid", 2, 1, 0, 0, kToday},
                     {4, "Dot", 5, 0, 1, 1, kToday},
                     {5, "Eve", 4, 0, 0, 0, "2026-04-29"}};
    for (const auto& w : kWarriors) {
        // Ann's stored row serves as the pattern, so the fields not set below hold proper values.
        WyrmPlayerRow r = Row(1);
        r.user = w.user;
        r.name = w.name;
        r.level = w.level;
        r.wins = w.wins;
        r.alive = w.alive;
        r.atinn = w.atinn;
        r.day = w.day;
        // Nine digits in a column of eight: the list cuts the amount to 12345678, so the state
        // still starts in its place.
        r.gold = 123456789;
        SaveWyrmPlayer(r);
    }
    // Eve's row says dead, but on an earlier day, so she counts as asleep in the fields; Cid died
    // today and is shown dead. Bob is in the village because his node carries wyIn.
    InVillage(ann);
    const std::string out = Key(ann, "L");
    EXPECT_TRUE(Has(out, "Varidada - the warriors of Varidada")) << out;
    EXPECT_TRUE(Has(out, " #  Name                 Level  Wyrms  Kills  Gold      State\n")) << out;
    const char* const kLines[] = {
        " 1  Cid                      2      1      0  12345678  dead\n",
        " 2  Dot                      5      0      0  12345678  at the inn\n",
        " 3  Eve                      4      0      0  12345678  in the fields\n",
        " 4  Bob                      3      0      0  12345678  in the village\n",
        " 5  Ann                      1      0      0  50        in the village\n",
    };
    size_t at = 0;
    for (const char* line : kLines) {
        const size_t found = out.find(line);
        ASSERT_NE(found, std::string::npos) << line << out;
        // Each line must stand further on than the one before, which checks the order and not just
        // the presence. The heading keeps the first line from position 0.
        EXPECT_GT(found, at) << line;
        at = found;
    }
    // The list leaves its length and the user id of each row in the node's variables, so a number
    // typed later can be turned into a warrior: row 1 is user 3, Cid.
    EXPECT_EQ(Var(ann, "wls"), "5");
    EXPECT_EQ(Var(ann, "wl1"), "3");
    EXPECT_EQ(Var(ann, "wl5"), "1");

    InVillage(ann);
    EXPECT_TRUE(Has(Key(ann, "V"), "  Nobody yet. The Wyrm sleeps soundly."));
    // The win number shown in brackets is the stored score, and the earlier date comes first.
    ExecSql(
        "INSERT INTO scores(game, user, name, score, at) VALUES('wyrm', 4, 'Dot', 1, :a), "
        "('wyrm', 3, 'Cid', 2, :b), ('guess', 3, 'Cid', 9, :b)",
        {{":a", MakeLocalSeconds(2026, 3, 4, 10, 0, 0)},
         {":b", MakeLocalSeconds(2026, 4, 5, 10, 0, 0)}});
    InVillage(ann);
    const std::string hall = Key(ann, "V");
    EXPECT_TRUE(Has(hall,
                    "Those who have slain the Wyrm:\n\n  Dot                  slew it on "
                    "04/03/2026 (win 1)\n  Cid                  slew it on 05/04/2026 (win 2)\n"))
        << hall;
}

TEST_F(VaridadaScreensTest, TheAttackChoiceAndItsRefusals) {
    Node& ann = Player(1, "Ann");
    Node& bobNode = Player(2, "Bob");
    Warrior(ann);
    WyrmPlayerRow bob = Warrior(bobNode);
    // One list for every case: Ann is 1st, Bob 2nd.
    WyrmPlayerRow me = Row(1);
    // Both are at level 1 with no wins, so these 10 points decide the order and keep Ann in row 1.
    me.xp = 10;
    SaveWyrmPlayer(me);
    // The list is drawn afresh for each try, so a change just saved to Bob's row counts.
    const auto Attack = [&](const std::string& line) {
        InVillage(ann);
        Key(ann, "P");
        return Key(ann, line);
    };
    std::string out;
    // No choice, a number outside the two rows, a letter and the escape key all lead back to the
    // village without a fight.
    for (const char* line : {"", "0", "-1", "3", "x", "\x1b"}) {
        out = Attack(line);
        EXPECT_TRUE(Has(out, "Varidada - the village")) << line << out;
    }
    EXPECT_TRUE(Has(Attack("1"), "You can't attack yourself."));
    // Bob is awake, at the inn and dead all at once. Taking these away one at a time shows which
    // refusal comes first: awake, then the inn, then dead.
    bobNode.vars["wyIn"] = "1";
    bob.atinn = 1;
    bob.alive = 0;
    SaveWyrmPlayer(bob);
    EXPECT_TRUE(
        Has(Attack("2"), "Bob is awake and in the village: you can only catch them asleep."));
    bobNode.vars.erase("wyIn");
    EXPECT_TRUE(Has(Attack("2"), "Bob is safe in a room at the inn."));
    bob.atinn = 0;
    SaveWyrmPlayer(bob);
    EXPECT_TRUE(Has(Attack("2"), "Bob is already dead today."));
    // A refused attack costs no player fight.
    EXPECT_EQ(Row(1).pfights, 3);
    // Dead yesterday is back today, as far as the attacker is concerned; the row is not saved.
    bob.day = "2026-04-30";
    bob.hp = 0;
    SaveWyrmPlayer(bob);
    out = Attack("2");
    EXPECT_TRUE(Has(out, "You creep up on Bob, asleep in the fields...")) << out;
    EXPECT_TRUE(Has(out, "against Bob (20 HP)")) << out;
    // The variable holds the opponent's user id, not the row number, though both are 2 here. The
    // player fight is spent as the attack begins.
    EXPECT_EQ(Var(ann, "pvp"), "2");
    EXPECT_EQ(Row(1).pfights, 2);
    EXPECT_EQ(Row(2).day, "2026-04-30");
    // A warrior gone since the list was drawn is no longer on it.
    InVillage(ann);
    Key(ann, "P");
    // The list on the screen still offers row 2. Choosing it must neither spend a fight nor write
    // Bob's row back.
    ExecSql("DELETE FROM wyrm_players WHERE user = 2");
    out = Key(ann, "2");
    EXPECT_TRUE(Has(out, "Varidada - the village")) << out;
    EXPECT_EQ(Row(1).pfights, 2);
    EXPECT_FALSE(HasRow(2));
    me = Row(1);
    me.pfights = 0;
    SaveWyrmPlayer(me);
    InVillage(ann);
    EXPECT_TRUE(Has(Key(ann, "P"), "You've no player fights left today."));
}

// The row is looked for before the key is acted on, whatever screen the node is in, even one with
// an unknown name. Saving first would bring the deleted warrior back.
TEST_F(VaridadaScreensTest, ARowDeletedWhilePlayingLeavesAtTheNextKey) {
    Node& ann = Player(1, "Ann");
    Enter(ann);
    Key(ann, "ENTER");
    for (const char* wy : {"town", "forest", "fight", "bank", "x"}) {
        ASSERT_TRUE(HasRow(1));
        ann.vars["wy"] = wy;
        // The fight screen needs a foe, so one is set; the other screens are given the same
        // variables.
        ann.vars["mName"] = "Bog rat";
        ann.vars["mHp"] = "5";
        ASSERT_TRUE(ExecSql("DELETE FROM wyrm_players WHERE user = 1"));
        Key(ann, "A");
        EXPECT_EQ(ann.state, kStateDoors) << wy;
        EXPECT_EQ(Var(ann, "wyIn"), "") << wy;
        EXPECT_FALSE(HasRow(1)) << wy;
        // The next turn needs a row to delete and a node that is back in the village.
        Warrior(ann);
        InVillage(ann);
    }
}

// Midnight passes while the node waits at the village prompt. The next key renews the warrior and
// stores the new day, so F opens the forest with 20 fights where the old row had none.
TEST_F(VaridadaScreensTest, ANewDayDuringPlayHasNoGreeting) {
    Node& ann = Player(1, "Ann");
    WyrmPlayerRow row = Warrior(ann);
    row.fights = 0;
    SaveWyrmPlayer(row);
    InVillage(ann);
    SetTestNowSeconds(MakeLocalSeconds(2026, 5, 2, 0, 0, 5));
    const std::string out = Key(ann, "F");
    EXPECT_FALSE(Has(out, "A new day!")) << out;
    EXPECT_TRUE(Has(out, "Fights 20")) << out;
    EXPECT_EQ(Row(1).day, "2026-05-02");
}

}  // namespace
