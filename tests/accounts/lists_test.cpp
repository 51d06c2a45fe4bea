/*
 * Puts nodes, users and callers in place, calls a list function and compares what it leaves in the
 * node's pager: title, return state and lines. The first two pager lines are the header, so rows
 * start at index 2 and a list of n rows has n + 2 lines. A bar and two digits in a line are a
 * colour code, so |085m is code 08 followed by 5m. The activity text checked first also fills the
 * Doing column of the online list.
 */
#include "accounts/lists.h"

#include <gtest/gtest.h>

#include "accounts/accounts_fixture.h"
#include "federation/board_network.h"

namespace {
using ListsTest = AccountsTest;

TEST_F(ListsTest, WhatANodeIsDoingFollowsItsStateAndConnection) {
    Node& node = harness.Open();
    struct Case {
        int64_t state;
        const char* text;
    } cases[] = {{1, "logging in"},
                 {3, "logging in"},
                 {4, "joining"},
                 {9, "at the menus"},
                 {10, "at the menus"},
                 {15, "reading messages"},
                 {22, "reading messages"},
                 {24, "private mail"},
                 {29, "at the menus"},
                 {45, "at the menus"},
                 {54, "on the grid (Zazi Rarirav)"},
                 {59, "looking at other BBSes"},
                 {67, "reading messages"},
                 {98, "reading the league"},
                 {111, "chatting with the sysop"},
                 {115, "at the menus"}};
    for (const Case& c : cases) {
        node.state = c.state;
        EXPECT_EQ(NodeActivityText(node.number), c.text) << c.state;
    }
    node.state = 14;
    // The page is kept as a number whose hex digits are the ones shown, so 0x1A0 reads 1A0.
    node.page = 0x1A0;
    EXPECT_EQ(NodeActivityText(node.number), "teletext page 1A0");
    node.state = 28;
    node.room = "games";
    EXPECT_EQ(NodeActivityText(node.number), "chatting in #games");
    node.state = 114;
    node.vars["olBbs"] = "Far Board";
    EXPECT_EQ(NodeActivityText(node.number), "visiting Far Board");

    // The kind of connection goes before the state: state 28 meant chatting on the first node, but
    // here it gives the frame.
    Node& viewdata = harness.Open(kConnViewdata);
    viewdata.state = 28;
    EXPECT_EQ(NodeActivityText(viewdata.number), "viewdata frame 100");
    Node& minitel = harness.Open(kConnMinitel);
    minitel.page = 0x200;
    EXPECT_EQ(NodeActivityText(minitel.number), "Minitel page 200");
    // A number with no open node behind it gets the menu text.
    EXPECT_EQ(NodeActivityText(0), "at the menus");
    EXPECT_EQ(NodeActivityText(999), "at the menus");
}

TEST_F(ListsTest, WhosOnlineListsNodesInOrderIntoThePager) {
    Node& me = Caller(AddUser("Ann"), "Ann");
    me.connectedMs = harness.tick - 5 * 60000;
    Node& newcomer = harness.Open(kConnTelnet, "10.0.0.2", "telnet");
    newcomer.state = 2;
    Node& viewdata = harness.Open(kConnViewdata, "10.0.0.3", "viewdata");
    // The name column holds 20 characters and a gap of two, so this handle ends after its first t.
    viewdata.handle = "A very long handle that is cut";

    ShowWhosOnline(me);
    EXPECT_EQ(me.pagerTitle, "Who's online");
    EXPECT_EQ(me.pagerReturn, 10);
    ASSERT_EQ(me.pagerLines.size(), 5u);
    EXPECT_EQ(me.pagerLines[0],
              "|11Node  Who                   Via        Doing                  On for");
    EXPECT_EQ(me.pagerLines[2],
              "|15   1  |14Ann                   |03telnet     |07at the menus           |085m");
    EXPECT_EQ(me.pagerLines[3],
              "|15   2  |14(logging in)          |03telnet     |07logging in             |080m");
    EXPECT_EQ(me.pagerLines[4],
              "|15   3  |14A very long handle t  |03viewdata   |07viewdata frame 100     |080m");
}

TEST_F(ListsTest, LinkedBoardUsersComeOnlyFromFreshWhoListsWhileTheNetworkIsOn) {
    // Far's list is one second old; Old's is one millisecond over three minutes and is left out.
    // The blank line and the closing newline in Far's text must yield no entries.
    LinkedWhoLists["Far"] = {"Kim|chatting\n\nLee|at the menus\n", harness.tick - 1000};
    LinkedWhoLists["Old"] = {"Max|idle", harness.tick - 180001};
    std::vector<std::string> list = {"stale"};
    // Even with the network off the caller's list is emptied, so earlier entries can't linger.
    LinkedBoardUsers(list);
    EXPECT_TRUE(list.empty());

    BoardNetworkOn = true;
    LinkedBoardUsers(list);
    BoardNetworkOn = false;
    LinkedWhoLists.clear();
    EXPECT_EQ(list, (std::vector<std::string>{"Kim@Far|chatting", "Lee@Far|at the menus"}));
}

TEST_F(ListsTest, LastCallersShowsTheNewestSixty) {
    // Every row has the same time, so the order has to come from the order of insertion: 62 comes
    // first, and 60 rows further down Caller3 is the last.
    for (int i = 1; i <= 62; ++i) {
        ASSERT_TRUE(ExecSql(
            "INSERT INTO callers(user, name, node, iface, at) VALUES(1, :n, :node, :i, :at)",
            {{":n", "Caller" + std::to_string(i)},
             {":node", int64_t{i == 62 ? 0 : 3}},
             {":i", std::string(i == 62 ? "web" : "telnet")},
             {":at", now - 300}}));
    }
    Node& node = Caller(0, "");
    ShowLastCallers(node);
    EXPECT_EQ(node.pagerTitle, "Last callers");
    EXPECT_EQ(node.pagerReturn, 10);
    ASSERT_EQ(node.pagerLines.size(), 62u);
    EXPECT_EQ(node.pagerLines[0], "|11Who                   Node  Via        When");
    EXPECT_EQ(node.pagerLines[2],
              "|14Caller62              |15   0  |03web        |0704/03 11:55 |08(5m)");
    // The closing space matters: without it Caller30 would match too.
    EXPECT_EQ(node.pagerLines[61].substr(0, 11), "|14Caller3 ");
}

TEST_F(ListsTest, TheUserListSortsWithoutCaseAndLeavesOutLinkedBoardAccounts) {
    // Plain byte order would put Cara before alice and bob because of the capital. Visitor is the
    // account left out, which makes two header lines and three rows.
    AddUser("Cara", "location = 'Oslo', level = 90, calls = 12, posts = 3");
    AddUser("bob", "lastcall = " + std::to_string(now - 7200));
    AddUser("Visitor", "net = 1");
    AddUser("alice");
    Node& node = Caller(0, "");
    ShowUserList(node);
    EXPECT_EQ(node.pagerTitle, "Users");
    ASSERT_EQ(node.pagerLines.size(), 5u);
    EXPECT_EQ(node.pagerLines[2].substr(0, 8), "|14alice");
    EXPECT_EQ(node.pagerLines[3],
              "|14bob                   |07                      |15 20  |07    0      0  |082h");
    EXPECT_EQ(
        node.pagerLines[4],
        "|14Cara                  |07Oslo                  |15 90  |07   12      3  |08never");
}

TEST_F(ListsTest, AFailedListQueryLeavesTheHeaderOnly) {
    ASSERT_TRUE(ExecSql("DROP TABLE callers"));
    Node& node = Caller(0, "");
    ShowLastCallers(node);
    EXPECT_EQ(node.pagerLines.size(), 2u);
    EXPECT_EQ(node.pagerTitle, "Last callers");
}
}  // namespace
