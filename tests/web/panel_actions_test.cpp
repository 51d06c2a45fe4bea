// The panel's actions: who may change which user, deleting and merging, areas, bans, kicks and
// broadcasts to nodes, Varidada, events and backups. Each through the router with the token.
#include <algorithm>

#include "accounts/sysop_users.h"
#include "core/scheduler.h"
#include "core/settings.h"
#include "platform/files.h"
#include "web/panel_fixture.h"
#include "web/sysop/user_upkeep.h"

namespace {

// Posts panel actions as the sysop (level 100) or a co-sysop (level 90) and checks what follows:
// the message OkOf reads from the redirect, the rows in the database, the state of open nodes and
// the lines caught from the log. SessionFor turns a user id into the cookie that decides whose
// rights apply, and Caller opens a telnet node for someone online, so a test can see whether an
// action reaches a live call. Logged compares whole lines, so the expected text has to match from
// start to end.
bool Logged(const std::string& line) {
    const auto lines = CaughtLog::Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// A userId of 0 stands for a caller who hasn't logged in, with an empty handle. Tests keep the
// returned reference while they open more nodes, so the harness must not move nodes in memory.
Node& Caller(NodeHarness& nodes, int64_t userId, const std::string& address = "127.0.0.1") {
    Node& node = nodes.Open(kConnTelnet, address, "telnet");
    node.userId = userId;
    node.handle = userId ? HandleByUserId(userId) : "";
    node.step = kStepLine;
    return node;
}

int64_t Level(int64_t id) {
    // The -1 keeps a user who isn't there apart from one at level 0.
    return QueryInt("SELECT level FROM users WHERE id = :id", {{":id", id}}, -1);
}

TEST_F(PanelTest, UserSaveFollowsTheLevelRule) {
    const int64_t boss = AddUser("Boss", 100);
    const int64_t co = AddUser("Co", 90);
    const int64_t member = AddUser("Member", 50);
    const int64_t other = AddUser("OtherCo", 90);
    const std::string coCookie = SessionFor(co);
    const std::string bossCookie = SessionFor(boss);
    // The rows run in order on the same users, so the refused level=91 leaves the 90 set by the
    // row before. A co-sysop may give levels up to 90 and edit another 90, but not the sysop above
    // them. The sysop's 150 is held to 100 and -5 to 0. In the last row the short password is
    // refused, yet the level and the groups of the same form are stored.
    struct Case {
        const std::string* cookie;
        int64_t target;
        const char* fields;
        const char* message;
        int64_t level;  // stored afterwards
    } cases[] = {
        {&coCookie, member, "level=90", "Member saved.", 90},
        {&coCookie, member, "level=91", "Only the sysop can do that.", 90},
        {&coCookie, other, "level=90&groups=ops", "OtherCo saved.", 90},
        {&coCookie, boss, "level=100&pass=newpass1", "Only the sysop can do that.", 100},
        {&bossCookie, member, "level=150", "Member saved.", 100},
        {&bossCookie, member, "level=-5", "Member saved.", 0},
        {&bossCookie, member, "level=60&groups=a,+b&pass=abc",
         "Passwords need four characters or more.", 60},
    };
    for (const Case& c : cases) {
        const PanelAnswer a =
            Act(*c.cookie, "user", "id=" + std::to_string(c.target) + "&do=save&" + c.fields);
        // Refusals come back the same way as successes: a redirect whose first 16 characters are
        // this prefix, with the message after it.
        EXPECT_EQ(a.Header("Location").substr(0, 16), "/sysop/users?ok=") << c.fields;
        EXPECT_EQ(OkOf(a), c.message) << c.fields;
        EXPECT_EQ(Level(c.target), c.level) << c.fields;
    }
    EXPECT_EQ(ListUserGroups(other), "ops");
    EXPECT_EQ(ListUserGroups(member), "a, b");
    // Neither password took: the co-sysop's try at the sysop's was refused, and "abc" was too
    // short.
    EXPECT_TRUE(CheckPassword(boss, "secret12"));
    EXPECT_TRUE(CheckPassword(member, "secret12"));
    EXPECT_TRUE(Logged("web sysop: Boss set Member to level 0"));

    // The node is opened before the save, so the level read from it below shows that a change
    // reaches a call already going on, with no new login.
    Node& on = Caller(nodes, member);
    EXPECT_EQ(OkOf(Act(bossCookie, "user",
                       "id=" + std::to_string(member) + "&do=save&level=50&pass=longer1")),
              "Member saved.");
    EXPECT_EQ(on.level, 50);
    // The column holds a bcrypt hash with cost 10, not the password itself.
    EXPECT_TRUE(QueryText("SELECT pass FROM users WHERE id = :id", {{":id", member}})
                    .starts_with("$2b$10$"));
    EXPECT_TRUE(CheckPassword(member, "longer1"));
    EXPECT_TRUE(Logged("web sysop: Boss set Member to level 50 with a new password"));

    // Giving back time is open to the co-sysop as well; it sets today's used minutes from 33 to 0.
    SetUserInt(member, "timeused", 33);
    EXPECT_EQ(OkOf(Act(coCookie, "user", "id=" + std::to_string(member) + "&do=time")),
              "Member has today's time back.");
    EXPECT_EQ(QueryInt("SELECT timeused FROM users WHERE id = :id", {{":id", member}}), 0);
}

TEST_F(PanelTest, OnlyTheSysopDeletesAndMerges) {
    const int64_t boss = AddUser("Boss", 100);
    const int64_t co = AddUser("Co", 90);
    const int64_t member = AddUser("Member", 50);
    const std::string coCookie = SessionFor(co);
    const std::string bossCookie = SessionFor(boss);
    const std::string id = "id=" + std::to_string(member);
    // Two different rules give this message: the co-sysop's level is too low, and the sysop can't
    // delete their own account.
    EXPECT_EQ(OkOf(Act(coCookie, "user", id + "&do=delete")),
              "Only the sysop can delete users, and not themselves.");
    EXPECT_EQ(OkOf(Act(bossCookie, "user", "id=" + std::to_string(boss) + "&do=delete")),
              "Only the sysop can delete users, and not themselves.");
    EXPECT_EQ(
        OkOf(Act(coCookie, "merge", "a=" + std::to_string(member) + "&b=" + std::to_string(co))),
        "Only the sysop can merge users.");
    const std::string pickTwo = "Pick two different users (and not yourself first).";
    // The first user of a merge disappears, so it can't be the sysop. The same user twice and an
    // id of 0 are refused with the same words.
    for (const std::string& fields :
         {"a=" + std::to_string(boss) + "&b=" + std::to_string(member),
          "a=" + std::to_string(member) + "&b=" + std::to_string(member),
          "a=0&b=" + std::to_string(member)})
        EXPECT_EQ(OkOf(Act(bossCookie, "merge", fields)), pickTwo) << fields;
    // All three users are still there, so none of the refusals above did part of the work.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 3);

    // The page leaves out the controls that the action would refuse, so a co-sysop sees neither
    // Delete nor the merge form.
    const std::string coPage = Request("GET", "/sysop/users", coCookie).body;
    EXPECT_EQ(coPage.find("value=delete"), std::string::npos);
    EXPECT_EQ(coPage.find("/sysop/merge"), std::string::npos);
    const std::string bossPage = Request("GET", "/sysop/users", bossCookie).body;
    // Every row but the sysop's own has Delete.
    size_t deletes = 0;
    // Searching again from at + 1 steps past the last hit; from the same place the loop would
    // never end. Three users less the sysop's own row make 2.
    for (size_t at = bossPage.find("value=delete"); at != std::string::npos;
         at = bossPage.find("value=delete", at + 1))
        ++deletes;
    EXPECT_EQ(deletes, 2u);
    EXPECT_NE(bossPage.find("/sysop/merge"), std::string::npos);
}

TEST_F(PanelTest, DeletingAUserHangsUpTheirNodesAndFreesNothingForTheNextId) {
    const int64_t boss = AddUser("Boss", 100);
    const int64_t gone = AddUser("Gone", 50);
    const std::string cookie = SessionFor(boss);
    SetUserGroups(gone, "club");
    // These rows are all tied to the user by id, and each table follows its own rule when the user
    // goes, as the checks below show.
    ExecSql("INSERT INTO badges(user, badge, made) VALUES(:u, 'first-post', 1)", {{":u", gone}});
    ExecSql("INSERT INTO mail(fromuser, fromname, touser, subject) VALUES(1, 'Boss', :u, 'hi')",
            {{":u", gone}});
    ExecSql("INSERT INTO messages(area, fromuser, fromname, subject) VALUES(1, :u, 'Gone', 's')",
            {{":u", gone}});
    // A web session of the same user has to end too, or a browser would stay logged in as someone
    // who is gone.
    WebSession web;
    web.userId = gone;
    BbsSessions["webtoken"] = web;
    Node& a = Caller(nodes, gone);
    // The second call comes from another address, and the sysop's shares the first one's, so the
    // nodes to hang up are found by user and not by address.
    Node& b = Caller(nodes, gone, "10.0.0.9");
    Node& c = Caller(nodes, boss);
    EXPECT_EQ(OkOf(Act(cookie, "user", "id=" + std::to_string(gone) + "&do=delete")),
              "Gone deleted.");
    EXPECT_NE(a.hangingUp, 0);
    EXPECT_NE(b.hangingUp, 0);
    EXPECT_EQ(c.hangingUp, 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users WHERE id = :u", {{":u", gone}}), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM mail WHERE touser = :u", {{":u", gone}}), 0);
    // Mail to the user is removed, but a message stays readable: its writer id becomes 0 and the
    // name is kept as text.
    EXPECT_EQ(QueryText("SELECT fromname FROM messages WHERE fromuser = 0 AND subject = 's'"),
              "Gone");
    EXPECT_TRUE(BbsSessions.empty());
    EXPECT_TRUE(Logged("user Gone deleted"));
    const int64_t next = AddUser("Newcomer", 20);
    // An id must not be given out twice. A newcomer with the old id would take over whatever is
    // still filed under it, such as groups or badges.
    EXPECT_GT(next, gone);
    EXPECT_EQ(ListUserGroups(next), "");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM badges WHERE user = :u", {{":u", next}}), 0);
}

TEST_F(PanelTest, MergingMovesEverythingToTheSecond) {
    const int64_t boss = AddUser("Boss", 100);
    const int64_t a = AddUser("Anne", 50);
    const int64_t b = AddUser("Bert", 50);
    const std::string cookie = SessionFor(boss);
    // The counts are added up in the second user: 3 + 10 calls make 13, and 4 + 20 posts make 24.
    ExecSql("UPDATE users SET calls = 3, posts = 4 WHERE id = :a", {{":a", a}});
    ExecSql("UPDATE users SET calls = 10, posts = 20 WHERE id = :b", {{":b", b}});
    ExecSql("INSERT INTO messages(area, fromuser, fromname, subject) VALUES(1, :u, 'Anne', 's')",
            {{":u", a}});
    Node& on = Caller(nodes, a);
    const PanelAnswer answer =
        Act(cookie, "merge", "a=" + std::to_string(a) + "&b=" + std::to_string(b));
    EXPECT_EQ(OkOf(answer), "Anne is now part of Bert.");
    // Anne's account ends with the merge, so her open call does too.
    EXPECT_NE(on.hangingUp, 0);
    EXPECT_EQ(QueryInt("SELECT calls FROM users WHERE id = :b", {{":b", b}}), 13);
    EXPECT_EQ(QueryInt("SELECT posts FROM users WHERE id = :b", {{":b", b}}), 24);
    // Unlike a deletion, a merge also rewrites the name on old messages, from Anne to Bert.
    EXPECT_EQ(QueryText("SELECT fromname FROM messages WHERE subject = 's'"), "Bert");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users WHERE id = :a", {{":a", a}}), 0);
    const auto lines = CaughtLog::Lines();
    // A merge deletes the first user on the way and so logs two lines, the deletion first. Both
    // iterators come from the one copy in lines, so comparing them gives their order.
    const auto deleted = std::find(lines.begin(), lines.end(), "user Anne deleted");
    const auto merged = std::find(lines.begin(), lines.end(), "user Anne merged into Bert");
    EXPECT_TRUE(deleted != lines.end() && merged != lines.end() && deleted < merged);
}

TEST_F(PanelTest, AreasAreTrimmedCutAndAddedLast) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    // Read before the new area is added, because that area has to come right after it, at highest
    // + 1.
    const int64_t highest = QueryInt("SELECT MAX(sort) FROM areas");
    const std::string fifty(50, 'x');
    // Each + is a space in a form, and the outer ones are trimmed. The message repeats all 50
    // letters, while the stored name is cut to 40.
    EXPECT_EQ(OkOf(Act(cookie, "area", "id=0&name=+" + fifty + "+&desc=d&r=10&w=20")),
              fifty + " added.");
    const int64_t id = QueryInt("SELECT MAX(id) FROM areas");
    EXPECT_EQ(QueryText("SELECT name FROM areas WHERE id = :id", {{":id", id}}),
              fifty.substr(0, 40));
    EXPECT_EQ(QueryInt("SELECT sort FROM areas WHERE id = :id", {{":id", id}}), highest + 1);
    // The outer spaces go, and the one inside "Chat room" stays.
    EXPECT_EQ(OkOf(Act(cookie, "area",
                       "id=" + std::to_string(id) +
                           "&name=++Chat+room++&desc=&r=5&w=30&rg=club&wg=&mod=1")),
              "Chat room saved.");
    const auto row = QueryRow(
        "SELECT name, readlevel, writelevel, rgroup, moderated FROM areas "
        "WHERE id = :id",
        {{":id", id}});
    ASSERT_TRUE(row);
    EXPECT_EQ(row->Text(0), "Chat room");
    EXPECT_EQ(row->Int(1), 5);
    EXPECT_EQ(row->Int(2), 30);
    EXPECT_EQ(row->Text(3), "club");
    EXPECT_EQ(row->Int(4), 1);
    // The test never makes this group: naming it in the area's read group is enough to get it a
    // row.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM groups WHERE name = 'club'"), 1);
    // A name of nothing but spaces is empty after trimming.
    EXPECT_EQ(OkOf(Act(cookie, "area", "id=0&name=+++")), "An area needs a name.");
    const std::string page = Request("GET", "/sysop/areas", cookie).body;
    EXPECT_NE(page.find("<input type=checkbox name=mod value=1 checked>"), std::string::npos);
}

TEST_F(PanelTest, BansHangUpTheirAddressesAndRespectTheAllowList) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    Node& five = Caller(nodes, 0, "10.0.0.5");
    Node& seventySeven = Caller(nodes, 0, "10.0.0.77");
    Node& elsewhere = Caller(nodes, 0, "10.0.1.5");
    // An address ending in a dot bans all that start with it: the .5 and .77 callers match, the
    // one with a different third number doesn't. A min of 0 stores until as 0, which the page
    // shows as "for good".
    EXPECT_EQ(OkOf(Act(cookie, "ban", "ip=10.0.0.&min=0&why=noise&do=ban")), "10.0.0. is banned.");
    EXPECT_NE(five.hangingUp, 0);
    EXPECT_NE(seventySeven.hangingUp, 0);
    EXPECT_EQ(elsewhere.hangingUp, 0);
    // The -1 default tells a missing ban from one stored with 0.
    EXPECT_EQ(QueryInt("SELECT until FROM bans WHERE ip = '10.0.0.'", {}, -1), 0);
    EXPECT_EQ(QueryText("SELECT reason FROM bans WHERE ip = '10.0.0.'"), "by Boss: noise");
    EXPECT_NE(Request("GET", "/sysop/security", cookie).body.find("<td>10.0.0.<td>for good"),
              std::string::npos);

    Node& exact = Caller(nodes, 0, "10.0.1.6");
    // Without a dot at the end the address must match whole, so its neighbour in the same range
    // stays connected.
    Act(cookie, "ban", "ip=10.0.1.6&min=60&do=ban");
    EXPECT_NE(exact.hangingUp, 0);
    EXPECT_EQ(elsewhere.hangingUp, 0);

    Node& local = Caller(nodes, 0, "127.0.0.1");
    EXPECT_EQ(OkOf(Act(cookie, "ban", "ip=127.0.0.1&min=60&do=ban")),
              "127.0.0.1 is on the allow list and can't be banned.");
    // The allow list keeps the ban from being stored, but the caller at that address is still hung
    // up.
    EXPECT_NE(local.hangingUp, 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM bans WHERE ip = '127.0.0.1'"), 0);

    // Refused are an empty address, one with a space inside and one of only spaces. The last asks
    // for an unban, so the address is checked for that too.
    for (const char* bad : {"ip=", "ip=10.0+0.1", "ip=+++&do=unban"})
        EXPECT_EQ(OkOf(Act(cookie, "ban", bad)),
                  "An address, or the start of one ending in a dot.");
    EXPECT_EQ(OkOf(Act(cookie, "ban", "ip=10.0.0.&do=unban")), "10.0.0. can connect again.");
    // The range is lifted, which leaves the 60-minute ban on the single address.
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM bans"), 1);
}

TEST_F(PanelTest, KickAndBroadcastReachTheNodes) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    const int64_t member = AddUser("Member", 50);
    Node& on = Caller(nodes, member);
    Node& another = Caller(nodes, member);
    Node& notLoggedIn = Caller(nodes, 0);
    // A text of only spaces sends nothing and goes back to /sysop without a message.
    EXPECT_EQ(Act(cookie, "broadcast", "t=++").Header("Location"), "/sysop");
    EXPECT_EQ(OkOf(Act(cookie, "broadcast", "t=Back+soon")), "Sent to every node.");
    // Both of the member's nodes get the text. The caller who hasn't logged in gets none, though
    // the answer speaks of every node.
    for (Node* n : {&on, &another})
        EXPECT_NE(NodeHarness::Pending(*n).find("** Boss (sysop): Back soon **"),
                  std::string::npos);
    EXPECT_EQ(NodeHarness::Pending(notLoggedIn).find("Back soon"), std::string::npos);
    EXPECT_TRUE(Logged("web sysop: Boss broadcast: Back soon"));

    // A number that finds no caller goes back to /sysop without a message.
    for (const char* n : {"n=0", "n=999", "n=40"})
        EXPECT_EQ(Act(cookie, "kick", n).Header("Location"), "/sysop") << n;
    EXPECT_EQ(OkOf(Act(cookie, "kick", "n=" + std::to_string(on.number))),
              "Node " + std::to_string(on.number) + "'s call is over.");
    EXPECT_NE(on.hangingUp, 0);
    // The goodbye is still waiting in the output of a node that is already hanging up, so the
    // caller gets to read why.
    EXPECT_NE(NodeHarness::Pending(on).find("** The sysop has ended your call. **"),
              std::string::npos);
    // A kick goes by node number, so the same member's other call goes on.
    EXPECT_EQ(another.hangingUp, 0);
}

TEST_F(PanelTest, VaridadaLevelsEventsAndBackups) {
    const std::string cookie = SessionFor(AddUser("Boss", 100));
    const int64_t player = AddUser("Player", 50);
    // The level is held between 1 and 12, and the other values follow from it. Each level above 1
    // adds 14 maxhp, 5 str and 3 def, so level 5 has 20 + 4 * 14 = 76 maxhp. The xp is 50 times
    // the cube of level - 1: 50 * 64 = 3200 at level 5 and 50 * 1331 = 66550 at level 12.
    struct Case {
        const char* level;
        int64_t stored, maxhp, str, def, xp;
    } cases[] = {
        {"0", 1, 20, 12, 5, 0}, {"5", 5, 76, 32, 17, 3200}, {"20", 12, 174, 67, 38, 66550}};
    for (const Case& c : cases) {
        // Replacing the row puts the player back at level 3, so no case starts from what the one
        // before it stored.
        ExecSql("INSERT OR REPLACE INTO wyrm_players(user, name, level) VALUES(:u, 'Player', 3)",
                {{":u", player}});
        EXPECT_EQ(OkOf(Act(cookie, "wyrmsave",
                           "u=" + std::to_string(player) + "&level=" + c.level +
                               "&gold=7&bank=9&do=save")),
                  "Done.");
        const auto row = QueryRow(
            "SELECT level, maxhp, hp, str, def, xp, gold, bank FROM wyrm_players WHERE user = :u",
            {{":u", player}});
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Int(0), c.stored) << c.level;
        EXPECT_EQ(row->Int(1), c.maxhp) << c.level;
        // Setting a level also heals the player: hp is filled up to the new maxhp.
        EXPECT_EQ(row->Int(2), c.maxhp) << c.level;
        EXPECT_EQ(row->Int(3), c.str) << c.level;
        EXPECT_EQ(row->Int(4), c.def) << c.level;
        EXPECT_EQ(row->Int(5), c.xp) << c.level;
        EXPECT_EQ(row->Int(6), 7);
        EXPECT_EQ(row->Int(7), 9);
    }
    EXPECT_TRUE(Logged("web sysop: Boss changed Player in Varidada"));
    Act(cookie, "wyrmreset");
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM wyrm_players"), 0);

    ScheduleEvent event;
    ASSERT_TRUE(ParseScheduleLine("Nightly", "03:00, daily, message, Hello", event));
    ScheduleEvents = {event};
    // Event names are matched with their case: Nightly runs and nightly isn't found. The log line
    // below has the name as it was asked for, so it comes from the second try.
    const std::string ran = OkOf(Act(cookie, "runevent", "e=Nightly"));
    EXPECT_TRUE(ran.starts_with("Nightly: ")) << ran;
    EXPECT_EQ(OkOf(Act(cookie, "runevent", "e=nightly")), "There's no event nightly");
    EXPECT_TRUE(Logged("web sysop: Boss ran event nightly"));
    // The event list is a global, so it is emptied here to keep Nightly out of later tests.
    ScheduleEvents.clear();

    // The backup goes into the test's own folder, which starts without one, so exactly one file is
    // expected there.
    BoardSettings.backup_folder = temp.dir.string() + "/backups/";
    const std::string backedUp = OkOf(Act(cookie, "backup"));
    EXPECT_TRUE(backedUp.starts_with("Backed up to " + BoardSettings.backup_folder + "orvik-"))
        << backedUp;
    const auto files = ListFolder(BoardSettings.backup_folder, "orvik-*.db");
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(Request("GET", "/sysop/security", cookie).body.find("<td>" + files[0] + "<td>"),
              std::string::npos);
}

}  // namespace
