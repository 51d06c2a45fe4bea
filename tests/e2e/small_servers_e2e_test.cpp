// Gopher, finger and gemini end to end: curl and lynx for gopher, Debian's finger (on port
// 79, one run at a time) and a python3 socket client for finger, openssl s_client and a
// python3 ssl client (tests/e2e/gemini_fetch.py) for gemini.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "support/e2e_caller.h"

namespace {

// Makes one shell word of s, so spaces and ampersands in it mean nothing to the shell. s must hold
// no single quote of its own, as that would end the word early.
std::string Quoted(const std::string& s) {
    return "'" + s + "'";
}

// Makes the parent folders first, since an ofstream creates a file but no folder. Binary mode
// keeps carriage returns and control bytes as given, and the temporary stream is closed when its
// statement ends, so the whole file is on disk on return.
void Write(const std::string& path, const std::string& bytes) {
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A board with the three small servers and telnet, its content seeded before the start.
struct SmallBoard {
    // Declared first and so destroyed last: the destructor below has stopped the server before its
    // folder goes.
    TempFolder dir;
    ServerProcess server;
    // The port of each server by its settings key. Start fills it, and the helpers and tests build
    // their addresses from it.
    std::map<std::string, int> ports;

    // Ports in fixed are kept and the other keys get free ones. With {"finger_port", 79} finger
    // stays on 79 and telnet, gopher and gemini each get a port picked here.
    bool Start(std::map<std::string, int> fixed = {}) {
        ports = fixed;
        for (const char* k : {"telnet_port", "gopher_port", "finger_port", "gemini_port"})
            if (!ports.count(k)) ports[k] = FreeTcpPort();
        return StartSeededServer(
            dir.path, server, ports, {},
            [this](BoardDb& db) {
                db.User(11, "Ann", 50);
                db.Area(21, "General Chat", 1);
                db.Area(22, "Sysop Corner", 2);
                // A read level of 100 takes this area out of public reach: the gopher test expects
                // neither its name in the area list nor message 103 inside it.
                db.Exec("UPDATE areas SET readlevel = 100 WHERE id = 22");
                // The body holds a line of three backticks, the very mark that opens and closes
                // preformatted text in gemini, and its line ends are bare newlines. Both servers
                // have to convert something here.
                db.Message(101, 21, 11, "Ann", "Ticks", "Look:\n```\ncode\n");
                // The last argument ties this message to 101, so the gemini page of 101 has a
                // reply to link to.
                db.Message(102, 21, 11, "Ann", "Re: Ticks", "Nice.\n", 101);
                db.Message(103, 22, 11, "Ann", "Secret", "Sysops only.\n");
                std::string carousel = "DE,A carousel\r\nCT,2,T\r\n";
                const char* names[3] = {"ONE", "TWO", "THREE"};
                // The three subpages are numbered 12301 to 12303, that is page 123 with subpages
                // 01 to 03, and are asked for as /page/123. Row 8 of each begins with the conceal
                // code, so its text must not show in the gopher answer.
                for (int i = 0; i < 3; ++i)
                    carousel += "PN,1230" + std::to_string(i + 1) + "\r\nOL,4,SUBPAGE " + names[i] +
                                "\r\nOL,8,\x1bXSECRET ROW\r\n";
                Write(dir.path + "/pages/carousel.tti", carousel);
                Write(dir.path + "/pages/index.tti", "DE,The index\r\nPN,10000\r\nOL,1,INDEX\r\n");
                // One short bulletin with three things to convert: colour sequences, the CP437
                // byte 0xdb, and a 0x1a that ends the text ahead of a SAUCE record.
                Write(dir.path + "/bulletins/01-news.ans",
                      "\x1b[1;33mHello\x1b[0m \xdb\r\n\x1aSAUCE00 a record that must not show");
                // Lies one level above the bulletins folder, so that a bulletin name with ../ in
                // it points at a file that does exist.
                Write(dir.path + "/secret.txt", "outside the folder");
                std::string blob;
                // The values run from 0 to 250 and start 0, 138, 25. They include zero, carriage
                // return and newline, so any text handling on the way would change the file. The
                // 64-bit index matters: 299999 * 7919 is about 2.4 billion, more than a 32-bit int
                // holds.
                for (int64_t i = 0; i < 300000; ++i) blob += static_cast<char>((i * 7919) % 251);
                // Gives the file area its description. The gemini list counts one file in this
                // folder, so area.txt itself isn't counted.
                Write(dir.path + "/files/My Files/area.txt", "Things to fetch\n");
                Write(dir.path + "/files/My Files/blob.bin", blob);
            },
            "listening: Gemini");
    }
    // A server that ends with anything but 0 fails the test that used it. A board that never got a
    // process is left alone. EXPECT is needed because gtest's ASSERT macros can't be used in a
    // destructor.
    ~SmallBoard() {
        if (server.pid > 0) {
            EXPECT_EQ(StopServer(server), 0);
        }
    }
    // Runs the command inside the board's folder, so a script written there can be named without a
    // path. A non-zero exit, such as the 124 that timeout gives, fails the test, but the output
    // still comes back for the checks that follow.
    std::string Run(const std::string& command) {
        int code = -1;
        const std::string out = ShellOutput("cd " + Quoted(dir.path) + " && " + command, &code);
        EXPECT_EQ(code, 0) << command << "\n" << out;
        return out;
    }
    // The path starts with the gopher item type, which curl takes off before sending: /0/msg/101
    // asks for /msg/101. With --path-as-is curl leaves ../ in place instead of resolving it, so
    // the server gets to see it.
    std::string Gopher(const std::string& path) {
        return Run("timeout 30 curl -s --path-as-is " +
                   Quoted("gopher://127.0.0.1:" + std::to_string(ports["gopher_port"]) + path));
    }
    // The request goes to the script as given, so a test can also send a URL that isn't a gemini
    // one. The script needs its full path because Run changes folder first.
    std::string Gemini(const std::string& request) {
        return Run("timeout 30 /usr/bin/python3 " +
                   Quoted(std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/gemini_fetch.py") + " " +
                   std::to_string(ports["gemini_port"]) + " " + Quoted(request));
    }
};

bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

}  // namespace

TEST(SmallServersE2e, GopherThroughCurlAndLynx) {
    SmallBoard board;
    ASSERT_TRUE(board.Start());
    const std::string areas = board.Gopher("/1/areas");
    // A menu line is the item type joined to the text, then selector and host, parted by tabs. The
    // 2 counts messages 101 and 102.
    EXPECT_TRUE(Has(areas, "1General Chat (2) - About General Chat\t/area/21\tlocalhost\t"))
        << areas;
    EXPECT_FALSE(Has(areas, "Sysop Corner")) << areas;

    // lynx parses the menu as a gopher client would, so these texts show only if the lines are
    // well formed.
    const std::string menu =
        board.Run("timeout 30 lynx -dump " +
                  Quoted("gopher://127.0.0.1:" + std::to_string(board.ports["gopher_port"]) + "/"));
    EXPECT_TRUE(Has(menu, "E2E Test BBS")) << menu;
    EXPECT_TRUE(Has(menu, "Message areas")) << menu;
    EXPECT_TRUE(Has(menu, "About this system")) << menu;

    const std::string msg = board.Gopher("/0/msg/101");
    EXPECT_TRUE(Has(msg,
                    "Area:    General Chat\r\nFrom:    Ann\r\nTo:      All\r\n"
                    "Subject: Ticks\r\n"))
        << msg;
    // The seeded body had bare newlines; the answer must have a carriage return before each, and
    // an empty line between header and body.
    EXPECT_TRUE(Has(msg, "\r\n\r\nLook:\r\n```\r\ncode")) << msg;
    // Message 103 exists, but its area has read level 100. The answer is the plain one for a
    // missing message and doesn't give away that it is there.
    EXPECT_EQ(board.Gopher("/0/msg/103"), "There's no such message.");

    const std::string page = board.Gopher("/0/page/123");
    // Three subpages of 25 rows each and 2 more line ends make 77.
    EXPECT_EQ(CountOf(page, "\r\n"), 3 * 25 + 2) << page;
    for (const char* sub : {"SUBPAGE ONE", "SUBPAGE TWO", "SUBPAGE THREE"})
        EXPECT_TRUE(Has(page, sub)) << page;
    EXPECT_FALSE(Has(page, "SECRET")) << page;  // concealed stays hidden
    EXPECT_TRUE(Has(board.Gopher("/1/pages"), "0P123  A carousel\t/page/123\t"));

    // The colour sequences are gone, 0xdb has become the UTF-8 full block e2 96 88, and nothing
    // from the 0x1a on is sent.
    EXPECT_EQ(board.Gopher("/0/bulletin/01-news.ans"), "Hello \xe2\x96\x88\r\n");
    // secret.txt is really there, one folder up, so this answer shows that the name was refused
    // and not merely missing.
    EXPECT_EQ(board.Gopher("/0/bulletin/../secret.txt"), "There's no such bulletin.");
    // An unknown selector gets a menu with a single error item, type 3, and the closing dot. The
    // item has an empty selector and a placeholder host and port, since there is nothing to
    // follow.
    EXPECT_EQ(board.Gopher("/1/nothing"),
              "3There's nothing called /nothing here.\t\terror.host\t1\r\n.\r\n");

    // curl writes to a file here so the bytes can be compared one for one. It turns %20 into a
    // space before sending, which is why the log line below has the plain name.
    const std::string got = board.dir.path + "/got.bin";
    board.Run("timeout 30 curl -s -o " + Quoted(got) + " " +
              Quoted("gopher://127.0.0.1:" + std::to_string(board.ports["gopher_port"]) +
                     "/9/file/My%20Files/blob.bin"));
    EXPECT_EQ(ReadTextFile(got), ReadTextFile(board.dir.path + "/files/My Files/blob.bin"));
    const std::string log = AllLogText(board.dir.path);
    EXPECT_TRUE(Has(log, "gopher: sent My Files/blob.bin")) << log;
    EXPECT_TRUE(Has(log, "gopher: 127.0.0.1 asked for '/areas'")) << log;
}

// Callers that all come at once (answered by the closer threads while others wait) each get
// their own answer and the end, and every request has its log line.
TEST(SmallServersE2e, ABurstOfGopherCallersIsEachAnswered) {
    SmallBoard board;
    ASSERT_TRUE(board.Start());
    // Serves twice: as a check that the board answers, and as the exact text that every fourth
    // caller must get.
    const std::string areas = board.Gopher("/1/areas");  // curl sends "/areas"
    ASSERT_TRUE(Has(areas, "General Chat")) << areas;
    constexpr int kCallers = 40;
    const std::string out =
        board.Run("timeout 60 /usr/bin/python3 " +
                  Quoted(std::string(ORVIK_SOURCE_DIR) + "/tests/e2e/gopher_burst.py") + " " +
                  std::to_string(board.ports["gopher_port"]) + " " + std::to_string(kCallers));
    std::string expected;
    // Callers 0, 4, 8 and so on up to 36 expect the area menu; the other thirty expect an error
    // that holds their own number, so an answer sent to the wrong caller shows up.
    for (int n = 0; n < kCallers; ++n) {
        std::string answer = n % 4 == 0 ? areas
                                        : "3There's nothing called /nothing-" + std::to_string(n) +
                                              " here.\t\terror.host\t1\r\n.\r\n";
        // Hex keeps each answer on one line although it holds tabs and line ends: a leading '1'
        // becomes 31. The unsigned char keeps bytes from 0x80 up from giving a negative index.
        std::string hex;
        for (unsigned char c : answer) {
            static const char digits[] = "0123456789abcdef";
            hex += digits[c >> 4];
            hex += digits[c & 15];
        }
        expected += std::to_string(n) + " " + hex + "\n";
    }
    // The whole output is compared, so an answer that is cut short, missing, doubled or out of
    // number order fails.
    EXPECT_EQ(out, expected);
    const std::string log = AllLogText(board.dir.path);
    // Checks callers 1, 5, 9 up to 37. The closing quote is part of the search, or /nothing-1
    // would also count /nothing-13.
    for (int n = 1; n < kCallers; n += 4)
        EXPECT_EQ(CountOf(log, "asked for '/nothing-" + std::to_string(n) + "'"), 1) << n;
}

TEST(SmallServersE2e, GeminiThroughOpensslAndPython) {
    SmallBoard board;
    ASSERT_TRUE(board.Start());
    const std::string port = std::to_string(board.ports["gemini_port"]);
    // The -quiet option also makes s_client carry on after the end of its input. printf ends at
    // once, and without this the connection could close before the answer came. Certificate
    // messages go to stderr and are dropped.
    const std::string front = board.Run(
        "printf 'gemini://localhost/\\r\\n' | timeout 30 openssl s_client -quiet "
        "-connect 127.0.0.1:" +
        port + " 2>/dev/null");
    // Searching backwards from position 0 can match only at the start, so this asks whether the
    // answer begins with the header.
    EXPECT_EQ(front.rfind("20 text/gemini; charset=utf-8\r\n", 0), 0u) << front;

    EXPECT_EQ(board.Gemini("https://localhost/"), "59 Only gemini:// URLs here\r\n");
    // An address with no path is redirected to the same address with a slash, and the port has to
    // survive.
    EXPECT_EQ(board.Gemini("gemini://localhost:" + port),
              "31 gemini://localhost:" + port + "/\r\n");
    EXPECT_EQ(board.Gemini("gemini://localhost/Areas"),
              "51 There's nothing called /Areas here\r\n");
    const std::string msg = board.Gemini("gemini://localhost/msg/101");
    // The body is shown as preformatted text. Its own line of backticks gets a space in front, as
    // it would otherwise close the block and leave "code" outside.
    EXPECT_TRUE(Has(msg, "```\r\nLook:\r\n ```\r\ncode\r\n```\r\n")) << msg;
    EXPECT_TRUE(Has(msg, "## Replies\r\n=> /msg/102 Re: Ticks (Ann)\r\n")) << msg;
    const std::string page = board.Gemini("gemini://localhost/page/100");
    EXPECT_EQ(page.rfind("20 text/gemini", 0), 0u) << page;
    EXPECT_FALSE(Has(page, "=> /page/FF")) << page;
    EXPECT_TRUE(Has(page, "=> /page/101 Page 101\r\n")) << page;
    const std::string carousel = board.Gemini("gemini://localhost/page/123");
    // The page's description from its DE line follows the opening backticks as the block's label.
    EXPECT_TRUE(Has(carousel, "## 1 of 3\r\n```A carousel\r\n")) << carousel;
    EXPECT_TRUE(Has(carousel, "## 3 of 3\r\n")) << carousel;

    const std::string files = board.Gemini("gemini://localhost/files");
    EXPECT_TRUE(Has(files, "=> /files/My%20Files My Files (1 files): Things to fetch\r\n"))
        << files;
    const std::string area = board.Gemini("gemini://localhost/files/My%20Files");
    // The blob's 300000 bytes divided by 1024 are 292.97, shown as 293.0K.
    EXPECT_TRUE(Has(area, "=> /file/My%20Files/blob.bin blob.bin (293.0K) ")) << area;
    const std::string file = board.Gemini("gemini://localhost/file/My%20Files/blob.bin");
    // After the header come the raw bytes and nothing else; the comparison covers the zero bytes
    // too.
    EXPECT_EQ(file, "20 application/octet-stream\r\n" +
                        ReadTextFile(board.dir.path + "/files/My Files/blob.bin"));
    const std::string league = board.Gemini("gemini://localhost/league");
    EXPECT_TRUE(Has(league, "# The league\r\nThe best on every BBS in the league")) << league;
    EXPECT_TRUE(Has(AllLogText(board.dir.path), "gemini: 127.0.0.1 asked for gemini://localhost/"));
}

TEST(SmallServersE2e, FingerOverAPythonSocket) {
    SmallBoard board;
    ASSERT_TRUE(board.Start());
    // Sends each part by itself with a pause after it, then reads until the server closes. The
    // third call splits "/W ann" over three sends, so the server must gather input up to the line
    // end before it answers.
    const std::string script =
        "import socket,sys,time\n"
        "def ask(parts):\n"
        "    s=socket.create_connection(('127.0.0.1'," +
        std::to_string(board.ports["finger_port"]) +
        "),timeout=20)\n"
        "    for p in parts:\n"
        "        s.sendall(p.encode()); time.sleep(0.2)\n"
        "    out=b''\n"
        "    while True:\n"
        "        c=s.recv(65536)\n"
        "        if not c: break\n"
        "        out+=c\n"
        "    return out.decode()\n"
        "print(repr(ask(['/W\\r\\n'])))\n"
        "print(repr(ask(['Nobody Here\\r\\n'])))\n"
        "print(repr(ask(['/W a','n','n\\r\\n'])))\n";
    Write(board.dir.path + "/finger.py", script);
    const std::string out = board.Run("timeout 60 /usr/bin/python3 finger.py");
    // The script prints Python's repr of each answer, so line ends appear as a backslash and a
    // letter, and these strings need doubled backslashes.
    EXPECT_TRUE(Has(out,
                    "Node  Who                   Via        Doing\\r\\n      Nobody's on "
                    "just now.\\r\\n"))
        << out;
    // repr can put a text with an apostrophe in double quotes or escape the apostrophe; both
    // spellings are accepted.
    EXPECT_TRUE(Has(out, "'There\\'s nobody called Nobody Here on E2E Test BBS.\\r\\n'") ||
                Has(out, "\"There's nobody called Nobody Here on E2E Test BBS.\\r\\n\""))
        << out;
    EXPECT_TRUE(Has(out, "'Handle:   Ann\\r\\nJoined:   ")) << out;
    // The log has the request in one piece, so the three sends were read as a single line.
    EXPECT_TRUE(Has(AllLogText(board.dir.path), "finger: 127.0.0.1 asked about '/W ann'"));
}

// Debian's finger has no port option, so this board listens on port 79: skipped when that
// port can't be bound here. CTest runs it under the resource lock "port79".
TEST(FingerPort79, DebianFingerClient) {
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(79);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int one = 1;
    // Without this, connections of an earlier run that are still winding down could make the bind
    // fail and skip the test for no reason.
    setsockopt(probe, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool bindable = bind(probe, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    // The probe has to let go of the port before the board starts, or the board couldn't bind it.
    close(probe);
    if (!bindable) GTEST_SKIP() << "port 79 can't be bound here";
    SmallBoard board;
    ASSERT_TRUE(board.Start({{"finger_port", 79}}));
    // Someone must be on for finger to list. Ann stays connected over telnet through both calls,
    // and being declared after the board she goes before it stops.
    Caller ann;
    ann.name = "ann";
    ASSERT_TRUE(ann.Connect(board.ports["telnet_port"], Probes::kXterm));
    ASSERT_TRUE(ann.LogOn("Ann"));
    const std::string who = board.Run("timeout 30 finger @localhost");
    EXPECT_TRUE(Has(who, "Node  Who                   Via        Doing")) << who;
    EXPECT_TRUE(Has(who, "   1  Ann                   telnet")) << who;
    const std::string user = board.Run("timeout 30 finger ann@localhost");
    EXPECT_TRUE(Has(user, "Handle:   Ann")) << user;
    EXPECT_TRUE(Has(user, "On now:   node 1, ")) << user;
}
