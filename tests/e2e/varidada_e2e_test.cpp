// Varidada on the real board: two members, each in Debian's telnet client driven by pexpect,
// fight, level, shop, bank, sleep and attack; the sqlite3 tool reads the rows and news and
// changes days and gold between their keys, and deletes a warrior while its member plays.
#include <gtest/gtest.h>

#include <string>

#include "support/e2e_caller.h"

namespace {
std::string Quoted(const std::string& s) {
    std::string out = "'";
    for (char c : s) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}
}  // namespace

TEST(VaridadaE2e, TwoMembersFightShopBankAndAttack) {
    if (ShellOutput("/usr/bin/python3 -c 'import pexpect' 2>&1; echo $?") != "0\n")
        GTEST_SKIP() << "python3-pexpect missing";
    Board board;
    ASSERT_TRUE(board.StartSeeded([](BoardDb& db) {
        db.User(11, "Ann", 20);
        db.User(12, "Bob", 20);
    }));
    const std::string database = board.dir.path + "/data/orvik.db";
    int code = -1;
    const std::string out =
        ShellOutput("/usr/bin/python3 " ORVIK_SOURCE_DIR "/tests/e2e/varidada_members.py " +
                        std::to_string(board.port) + " " + Quoted(database) + " 2>&1",
                    &code);
    EXPECT_EQ(code, 0) << out;
    EXPECT_EQ(out, "ok\n");
    // Nothing brought the deleted warrior back; Bob's is there, asleep at the inn.
    EXPECT_EQ(ShellOutput("sqlite3 -cmd '.timeout 5000' " + Quoted(database) +
                          " 'SELECT user, atinn FROM wyrm_players ORDER BY user'"),
              "12|1\n");
}
