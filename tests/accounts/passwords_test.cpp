// The stored password forms, the per-account rest and the first-user rule.
#include "accounts/passwords.h"

#include "accounts/accounts.h"
#include "login_fixture.h"

namespace {
using PasswordsTest = LoginFixture;

// Stores the pass column exactly as given, with no hashing and no first-user rule, so that tests
// can set up forms which CreateUser doesn't write. Returns the new row's id.
int64_t AddRawUser(const std::string& handle, const std::string& pass) {
    EXPECT_TRUE(ExecSql("INSERT INTO users(handle, pass, created) VALUES(:h, :p, 0)",
                        {{":h", handle}, {":p", pass}}));
    return LastInsertId();
}

TEST_F(PasswordsTest, HashesAreSaltedBcryptAtCostTen) {
    std::string a = HashPassword("correct horse");
    std::string b = HashPassword("correct horse");
    // A bcrypt string is 60 characters: 7 for the version and cost, 22 for the salt and 31 for the
    // hash.
    ASSERT_EQ(a.size(), 60u);
    EXPECT_EQ(a.substr(0, 7), "$2b$10$");
    // The salt is random, so hashing again and comparing strings can't work; a password has to be
    // checked with BcryptMatches.
    EXPECT_NE(a, b);
    EXPECT_TRUE(BcryptMatches("correct horse", a));
    EXPECT_TRUE(BcryptMatches("correct horse", b));
    EXPECT_FALSE(BcryptMatches("Correct horse", a));
    // A password with a NUL byte is never cut short to its prefix.
    EXPECT_FALSE(BcryptMatches(std::string("correct horse\0x", 15), a));
    // The explicit length keeps the NUL, where a plain literal would end at it: 5 is "ab", the NUL
    // and "cd", as 15 above is 13 characters, the NUL and "x". Hashing refuses such a password and
    // answers with an empty string.
    EXPECT_TRUE(HashPassword(std::string("ab\0cd", 5)).empty());
    // bcrypt reads at most 72 bytes.
    std::string h72 = HashPassword(std::string(72, 'p'));
    // The first 72 bytes are the same, so the 8 further ones make no difference.
    EXPECT_TRUE(BcryptMatches(std::string(80, 'p'), h72));
}

TEST_F(PasswordsTest, CheckPasswordKnowsBothStoredForms) {
    const std::string hash = HashPassword("Secret9");
    const std::string upperHash = HashPassword("MIXED CASE");
    const int64_t plain = AddRawUser("plain", hash);
    // "U:" marks a hash made from the password in capitals. The typed password is put in capitals
    // before the comparison, so its case doesn't matter for these accounts, while it does for a
    // plain hash.
    const int64_t imported = AddRawUser("imported", "U:" + upperHash);
    // No password opens an account with this mark, not even "!" itself.
    const int64_t stub = AddRawUser("stub", "!");
    const int64_t empty = AddRawUser("empty", "");
    std::string y = hash;
    y[2] = 'y';  // the same hash written as another "$2" variant
    const int64_t variant = AddRawUser("variant", y);
    std::string lowCost = hash;
    // Turns "$2b$10$" into "$2b$03$". bcrypt's lowest cost is 4, so this is no valid hash and must
    // match nothing.
    lowCost.replace(4, 2, "03");
    const int64_t malformed = AddRawUser("malformed", lowCost);
    // A password stored in the clear is not a known form, so even the right text is refused.
    const int64_t clear = AddRawUser("clear", "Secret9");

    struct Case {
        int64_t id;
        std::string password;
        bool right;
    };
    const Case cases[] = {
        {plain, "Secret9", true},
        {plain, "secret9", false},
        {plain, "", false},
        {imported, "mixed case", true},
        {imported, "MiXeD CaSe", true},
        {imported, "mixed cas", false},
        {stub, "!", false},
        {empty, "", false},
        {empty, "x", false},
        {variant, "Secret9", true},
        {malformed, "Secret9", false},
        {clear, "Secret9", false},
        {9999, "Secret9", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CheckPassword(c.id, c.password), c.right) << c.id << " " << c.password;
}

TEST_F(PasswordsTest, AccountRestsAfterAccountFailsWrongPasswords) {
    BoardSettings.account_fails = 3;
    const int64_t id = AddRawUser("Ann", HashPassword("rightpw"));
    const std::string outside = "203.0.113.5";
    // The clock is set by hand from here on, which makes the 900-second limit exact.
    const int64_t start = MakeLocalSeconds(2026, 5, 6, 7, 8, 9);
    const std::string restLine =
        "security: Ann's account rests for 15 minutes after 3 wrong passwords (the last from " +
        outside + ")";

    for (int i = 0; i < 3; ++i) {
        SetTestNowSeconds(start + i * 10);
        EXPECT_FALSE(CheckLoginPassword(id, "wrong", outside));
        // The third failure starts the rest but is itself still answered as a plain wrong
        // password; the flag is raised for tries that come after it.
        EXPECT_FALSE(accountRests);
    }
    EXPECT_EQ(CountLogged(restLine), 1u);
    // The entry is the count, a bar and the time of the first failure. The later two, at 10 and 20
    // seconds, don't move the time, so the rest is measured from the start of the series.
    EXPECT_EQ(AccountFailures[std::to_string(id)], "3|" + std::to_string(start));

    // Resting: even the right password from outside allow is refused and not counted.
    SetTestNowSeconds(start + 600);
    EXPECT_FALSE(CheckLoginPassword(id, "rightpw", outside));
    EXPECT_TRUE(accountRests);
    EXPECT_EQ(AccountFailures[std::to_string(id)], "3|" + std::to_string(start));
    // An empty password clears the flag of the last call.
    EXPECT_FALSE(CheckLoginPassword(id, "", outside));
    EXPECT_FALSE(accountRests);

    // From an allowed address a wrong one is still counted, with no second log line, and the
    // right one gets in and clears the count.
    EXPECT_FALSE(CheckLoginPassword(id, "wrong", "127.0.0.1"));
    EXPECT_FALSE(accountRests);
    EXPECT_EQ(AccountFailures[std::to_string(id)], "4|" + std::to_string(start));
    EXPECT_EQ(CountLogged(restLine), 1u);
    EXPECT_TRUE(CheckLoginPassword(id, "rightpw", "127.0.0.1"));
    EXPECT_EQ(AccountFailures.count(std::to_string(id)), 0u);

    // A new series; more than 900 seconds after its first failure the rest is over.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(CheckLoginPassword(id, "wrong", outside));
    // The clock still stands at start + 600, so that is when this new series began.
    EXPECT_FALSE(CheckLoginPassword(id, "rightpw", outside));
    EXPECT_TRUE(accountRests);
    // 901 seconds after the first failure of the new series, one more than the rest lasts. The
    // wrong password then opens another series: the count is 1 and the time start + 1501.
    SetTestNowSeconds(start + 600 + 901);
    EXPECT_FALSE(CheckLoginPassword(id, "wrong", outside));
    EXPECT_FALSE(accountRests);
    EXPECT_EQ(AccountFailures[std::to_string(id)], "1|" + std::to_string(start + 1501));
    EXPECT_TRUE(CheckLoginPassword(id, "rightpw", outside));
}

TEST_F(PasswordsTest, NoRestWhenAccountFailsIsOff) {
    // 0 switches the rest off, so the right password works after four wrong ones.
    BoardSettings.account_fails = 0;
    const int64_t id = AddRawUser("Bo", HashPassword("rightpw"));
    for (int i = 0; i < 4; ++i) EXPECT_FALSE(CheckLoginPassword(id, "wrong", "198.51.100.1"));
    EXPECT_TRUE(CheckLoginPassword(id, "rightpw", "198.51.100.1"));
    EXPECT_FALSE(accountRests);
    // Id 0 belongs to no account and is refused whatever the password.
    EXPECT_FALSE(CheckLoginPassword(0, "rightpw", "198.51.100.1"));
    for (const std::string& line : Logged()) EXPECT_EQ(line.find("security: "), std::string::npos);
}

TEST_F(PasswordsTest, TheAsynchronousEntriesAnswerOnlyWhenTheAnswersAreTaken) {
    BoardSettings.account_fails = 1;
    const int64_t ann = AddRawUser("Ann", HashPassword("rightpw"));
    const int64_t bo = AddRawUser("Bo", "U:" + HashPassword("UPPER9"));
    ASSERT_FALSE(CheckLoginPassword(bo, "wrong", "203.0.113.5"));  // Bo now rests
    struct Case {
        int64_t id;
        const char* password;
        const char* address;
        bool ok, rests;
    };
    // The order matters, as one failure is enough for a rest here. Ann's right password comes
    // before her wrong one, which puts her account at rest. The empty password after it still
    // reports no rest. Bo's right password from the allowed address comes last, because it clears
    // his count.
    const Case cases[] = {
        {ann, "rightpw", "203.0.113.5", true, false}, {ann, "rightpW", "203.0.113.5", false, false},
        {ann, "", "203.0.113.5", false, false},       {0, "rightpw", "203.0.113.5", false, false},
        {bo, "upper9", "203.0.113.5", false, true},  // resting: not compared
        {bo, "upper9", "127.0.0.1", true, false},    // allowed addresses are still compared
    };
    for (const Case& c : cases) {
        int answers = 0;
        bool ok = false, rests = false;
        // The callback writes to locals of this loop pass, so the work has to be finished before
        // the pass ends.
        StartLoginPasswordCheck(c.id, c.password, c.address, [&](bool gotOk, bool gotRests) {
            ++answers;
            ok = gotOk;
            rests = gotRests;
        });
        // The answer waits even where nothing needs comparing, as with an empty password, id 0 or
        // a resting account. Callers can therefore count on never being called back from inside
        // the start call.
        EXPECT_EQ(answers, 0);
        ASSERT_TRUE(FinishAllWork(10000));
        EXPECT_EQ(answers, 1) << c.id << " " << c.password;
        EXPECT_EQ(ok, c.ok) << c.id << " " << c.password << " " << c.address;
        EXPECT_EQ(rests, c.rests) << c.id << " " << c.password << " " << c.address;
    }

    std::string hash;
    StartPasswordHash("new one", [&hash](const std::string& made) { hash = made; });
    EXPECT_EQ(hash, "");
    ASSERT_TRUE(FinishAllWork(10000));
    EXPECT_EQ(hash.substr(0, 7), "$2b$10$");
    EXPECT_TRUE(BcryptMatches("new one", hash));
}

TEST_F(PasswordsTest, FirstLocalAccountBecomesTheSysop) {
    const int64_t first = CreateUser("Sysop Sam", "pw1234", "Here", 20, "192.168.1.2");
    ASSERT_GT(first, 0);
    UserRow row;
    ASSERT_TRUE(LoadUserRow(first, row));
    // Level 20 was asked for; the first account made from a local address gets 100 instead.
    EXPECT_EQ(row.level, 100);
    EXPECT_EQ(row.location, "Here");
    EXPECT_EQ(row.pass.substr(0, 7), "$2b$10$");
    EXPECT_EQ(row.pass.find("pw1234"), std::string::npos);
    EXPECT_EQ(row.created, NowSeconds());
    EXPECT_TRUE(CheckPassword(first, "pw1234"));

    // Also from a local address, but no longer the first, so it keeps the level asked for.
    const int64_t second = CreateUser("Second", "pw1234", "", 20, "127.0.0.1");
    ASSERT_GT(second, 0);
    EXPECT_EQ(QueryInt("SELECT level FROM users WHERE id = :id", {{":id", second}}), 20);
    // Handles are unique whatever their case; the failed insert leaves no row.
    EXPECT_EQ(CreateUser("SECOND", "pw1234", "", 20, "127.0.0.1"), 0);
    EXPECT_EQ(QueryInt("SELECT COUNT(*) FROM users"), 2);
}

TEST_F(PasswordsTest, FirstAccountFromOutsideOrAfterAStubIsNotTheSysop) {
    const int64_t id = CreateUser("Visitor", "pw1234", "", 20, "203.0.113.9");
    EXPECT_EQ(QueryInt("SELECT level FROM users WHERE id = :id", {{":id", id}}), 20);
    EXPECT_TRUE(WasLogged(
        "the first user, Visitor, joined from 203.0.113.9: not made sysop (set one up at /setup)"));

    ASSERT_TRUE(ExecSql("DELETE FROM users"));
    // Cleared so that the empty log expected at the end speaks for the second half alone.
    ConsoleLogRing.clear();
    // A stub row counts as a user although nobody can log in with it, so the local account that
    // follows isn't the first. Nothing is logged in that case.
    AddRawUser("player@elsewhere", "!");
    const int64_t local = CreateUser("Local", "pw1234", "", 20, "127.0.0.1");
    EXPECT_EQ(QueryInt("SELECT level FROM users WHERE id = :id", {{":id", local}}), 20);
    EXPECT_TRUE(Logged().empty());
}

TEST_F(PasswordsTest, RecordCallWritesACallerAndCounts) {
    RecordCall(7, "Ann", 3, "ssh");
    // A call without an account is recorded with user 0 and a name in brackets, and it adds to the
    // total like the other.
    RecordCall(0, "(viewdata)", 0, "viewdata");
    auto rows = QueryRows("SELECT user, name, node, iface, at FROM callers ORDER BY id");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(rows[0].Int(0), 7);
    EXPECT_EQ(rows[0].Text(1), "Ann");
    EXPECT_EQ(rows[0].Int(2), 3);
    EXPECT_EQ(rows[0].Text(3), "ssh");
    EXPECT_EQ(rows[0].Int(4), NowSeconds());
    EXPECT_EQ(rows[1].Text(1), "(viewdata)");
    EXPECT_EQ(StatValue("calls", "0"), "2");
}
}  // namespace
