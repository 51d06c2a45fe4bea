// Showing .ans art and text files to nodes of every kind.
#include "authoring/ansi_display.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "support/node_harness.h"
#include "support/temp_folder.h"
#include "terminal/output.h"
#include "terminal/output_test_node.h"

namespace {

// Writes files into a temporary folder, shows them with ShowAnsiFile to nodes of different
// terminals, charsets and colour depths, and compares the bytes each node is sent. Small files are
// rendered within the call. A large one leaves n.display set and goes on through
// ContinueDisplayStream as its output is taken, which DrainStream imitates. The last tests check
// that output written meanwhile keeps its place behind the file, and that a caller who takes
// nothing is dropped.
const std::string ESC = "\x1b";

class AnsiFiles : public ::testing::Test {
  protected:
    // A failed assertion here skips the test body, so no file is written to a path that starts at
    // the root.
    void SetUp() override { ASSERT_FALSE(dir.empty()); }
    std::string Write(const std::string& name, const std::string& body) {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete before it is shown. Binary mode keeps the line ends as given.
        std::ofstream(dir + "/" + name, std::ios::binary) << body;
        return dir + "/" + name;
    }
    // Takes the node by value, so each call starts from the state the caller set up and the
    // caller's node collects no output.
    std::string Show(Node n, const std::string& path) {
        EXPECT_TRUE(ShowAnsiFile(n, path));
        return Output(n);
    }
    TempFolder folder;
    // Members are initialised in the order they are declared, so this has to stay below the folder
    // it reads.
    const std::string dir = folder.path;
};

TEST_F(AnsiFiles, MissingEmptyOrFolderSendNothing) {
    Node n = MakeTestNode();
    EXPECT_FALSE(ShowAnsiFile(n, dir + "/none.ans"));
    EXPECT_FALSE(ShowAnsiFile(n, Write("empty.ans", "")));
    std::filesystem::create_directory(dir + "/folder.ans");
    EXPECT_FALSE(ShowAnsiFile(n, dir + "/folder.ans"));
    // One node served all three calls, so this single check covers each of them.
    EXPECT_EQ(Output(n), "");
}

TEST_F(AnsiFiles, BytesPerCharsetAndAnsiSwitch) {
    const std::string reset = ESC + "[0m";
    // The upper-case extension has to count as art too. The lone LF must come out as CR LF, the
    // existing CR LF must not be doubled, and everything from SUB on is left out.
    const std::string path =
        Write("art.ANS", ESC + "[1;33mA\xb1\x03\nB\r\nC\x1aSAUCE00 trailing record");
    struct Row {
        const char* name;
        Node node;
        std::string expected;
    };
    // Without ANSI the outcome depends on the charset: UTF-8 and ASCII lose the colour sequence,
    // while CP437 still gets the file's own bytes. None of these three gets a closing reset.
    const Row rows[] = {
        {"UTF-8 ANSI", MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1),
         ESC + "[1;33mA\u2592\u2665\r\nB\r\nC" + reset},
        {"CP437 ANSI", MakeTestNode(kFamilyAnsi, kCharsetCp437, 1),
         ESC + "[1;33mA\xb1\x03\r\nB\r\nC" + reset},
        {"CP437 no ANSI", MakeTestNode(kFamilyAnsi, kCharsetCp437, 0),
         ESC + "[1;33mA\xb1\x03\r\nB\r\nC"},
        {"UTF-8 no ANSI", MakeTestNode(kFamilyAnsi, kCharsetUtf8, 0), "A\u2592\u2665\r\nB\r\nC"},
        {"ASCII no ANSI", MakeTestNode(kFamilyAnsi, kCharsetAscii, 0), "A#?\r\nB\r\nC"},
        // The charset only counts on ANSI and Avatar terminals: a C64 gets PETSCII, then
        // white (155) from the closing reset.
        {"PETSCII set to CP437", MakeTestNode(kFamilyPetscii, kCharsetCp437, 0),
         "\xc1\xa6?\r\n\xc2\xc3\x9b"},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(Show(r.node, path), r.expected);
    }
}

TEST_F(AnsiFiles, ExtendedColoursFollowTheColourDepth) {
    // Index 196 is 16 + 36 * 5, pure red in the 6 x 6 x 6 colour cube. The fourth sequence is an
    // ordinary one and has to pass through at every depth.
    const std::string path =
        Write("c.ans", ESC + "[38;5;196m1" + ESC + "[38;2;255;128;0m2" + ESC + "[48;2;0;0;255m3" +
                           ESC + "[31m4" + ESC + "[0;38;5;9;1m5");
    const std::string reset = ESC + "[0m";
    Node c16 = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColour16);
    EXPECT_EQ(Show(c16, path), ESC + "[31m1" + ESC + "[1;31m2" + ESC + "[44m3" + ESC + "[31m4" +
                                   ESC + "[0;1;34;1m5" + reset);  // index 9 is CGA light blue
    Node c256 = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColour256);
    // Indexed colours pass as they are and RGB goes to the nearest cube entry: 255,128,0 has the
    // levels 5, 2 and 0, so 16 + 180 + 12 = 208.
    EXPECT_EQ(Show(c256, path), ESC + "[38;5;196m1" + ESC + "[38;5;208m2" + ESC + "[48;5;21m3" +
                                    ESC + "[31m4" + ESC + "[0;38;5;9;1m5" + reset);
    Node truecolour = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue);
    std::string raw = ESC + "[38;5;196m1" + ESC + "[38;2;255;128;0m2" + ESC + "[48;2;0;0;255m3" +
                      ESC + "[31m4" + ESC + "[0;38;5;9;1m5";
    EXPECT_EQ(Show(truecolour, path), raw + reset);
    Node off = MakeTestNode(kFamilyAnsi, kCharsetCp437, 1, kColour256);
    off.colourOn = 0;
    // With colour off, a sequence that contains an extended colour disappears whole, including the
    // 0 and the 1 around the last one. The plain ESC[31m stays.
    EXPECT_EQ(Show(off, path), "12" + std::string("3") + ESC + "[31m4" + "5");
}

TEST_F(AnsiFiles, RewriteColourSgr) {
    Node c16 = MakeTestNode();
    EXPECT_EQ(RewriteColourSgr(c16, "38;5;196"), "31");
    // The foreground white needs bold, 1;37, while the background becomes a plain 47 because bold
    // does not apply to it. The 1 in front is kept.
    EXPECT_EQ(RewriteColourSgr(c16, "1;48;5;15;38;2;255;255;255"), "1;47;1;37");
    // An extended colour that is cut short or of an unknown kind is handed back unchanged, as are
    // the two below.
    EXPECT_EQ(RewriteColourSgr(c16, "38"), "38");
    EXPECT_EQ(RewriteColourSgr(c16, "38;7;1"), "38;7;1");
    EXPECT_EQ(RewriteColourSgr(c16, ";38;2;1;2"), ";38;2;1;2");
    Node c256 = MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColour256);
    // A part above 255 is held at 255, which leads to red, 196.
    EXPECT_EQ(RewriteColourSgr(c256, "38;2;999;0;0"), "38;5;196");
}

TEST_F(AnsiFiles, TextFilesArePipeCodeText) {
    Node n = MakeTestNode();
    n.handle = "Ann";
    // Pipe codes and @USER@ are replaced in text files, and unlike art they get no reset at the
    // end.
    EXPECT_EQ(Show(n, Write("hello.txt", "|12Hi @USER@\n")), ESC + "[0;1;31;40mHi Ann\r\n");
    EXPECT_EQ(Show(n, Write("bom.txt", "\xEF\xBB\xBF\xC3\xA9")), "\u00e9");
    // The length is given because the UTF-16 text contains zero bytes, which would otherwise end
    // the string.
    EXPECT_EQ(Show(n, Write("le.asc", std::string("\xFF\xFEH\0\xE9\0", 6))), "H\u00e9");
    // The pair D83D DE00 has to be joined into one character before it is sent as UTF-8.
    EXPECT_EQ(Show(n, Write("be.txt", std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6))), "\U0001F600");
    Node ascii = MakeTestNode(kFamilyAnsi, kCharsetAscii, 0);
    // The stray 0xFF is dropped, and é becomes its base letter because ASCII has no accents.
    EXPECT_EQ(Show(ascii, Write("bad.txt", "a\xFF\xC3\xA9")), "ae");
}

// A large file goes out a piece at a time: takes everything the node renders, one drain after
// another, until the file is done. The pieces never run far ahead of the caller.
std::string DrainStream(Node& n) {
    std::string out = TakeOutput(n);
    // The limit on rounds turns a stream that makes no progress into a failure at the check below
    // instead of a test that hangs.
    for (int rounds = 0; n.display && rounds < 100000; ++rounds) {
        ContinueDisplayStream(n);
        EXPECT_LT(PendingOutput(n), 1024 * 1024) << "rendered far ahead of the caller";
        out += TakeOutput(n);
    }
    EXPECT_FALSE(n.display);
    return out + TakeOutput(n);
}

std::string Repeat(const std::string& unit, size_t times) {
    std::string s;
    s.reserve(unit.size() * times);
    for (size_t k = 0; k < times; ++k) s += unit;
    return s;
}

// A unit whose escape sequences, CR LF pairs and high bytes fall across every read boundary
// when repeated (its length is odd and does not divide the read size).
const std::string kArtUnit =
    "\nA\xb1\xff" + ESC + "[38;5;196mB\r\n" + ESC + "[1;31mC\x03 " + ESC + "[48;2;0;0;255mD";

TEST_F(AnsiFiles, LargeFilesStreamWithTheBytesOfOneRendering) {
    const size_t times = 700 * 1024 / kArtUnit.size();
    const std::string small = Write("unit.ans", kArtUnit);
    const std::string large = Write("large.ans", Repeat(kArtUnit, times) + "\x1aSAUCE00");
    // The unit ends in |07|16, which puts the colours back so that every repetition renders to the
    // same bytes as the first.
    const std::string text = Write("large.txt", Repeat("|14H\xc3\xa9 @NODE@ |17x|07|16\n", times));
    const std::string textUnit = Write("unit.txt", "|14H\xc3\xa9 @NODE@ |17x|07|16\n");
    struct Row {
        const char* name;
        Node node;
    };
    Node telnet = MakeTestNode(kFamilyAnsi, kCharsetCp437, 1, kColour256);
    telnet.connKind = kConnTelnet;  // 255 doubled, also across runs
    const Row rows[] = {
        {"UTF-8 16 colours", MakeTestNode()},
        {"CP437 telnet", telnet},
        {"no ANSI", MakeTestNode(kFamilyAnsi, kCharsetUtf8, 0)},
        {"PETSCII", MakeTestNode(kFamilyPetscii, kCharsetUtf8, 0)},
    };
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        Node one = r.node;
        ASSERT_TRUE(ShowAnsiFile(one, small));
        // Showing one unit gives its bytes and a closing reset. The reset is obtained separately
        // and its length cut off, which leaves what each repetition must contribute. The large
        // file should then be that many units and a single reset.
        std::string unitBytes = TakeOutput(one);
        ResetAttributes(one);
        const std::string reset = TakeOutput(one);
        unitBytes.resize(unitBytes.size() - reset.size());

        // A new copy of the row's node, so that nothing left over from the small file affects the
        // large one.
        Node n = r.node;
        ASSERT_TRUE(ShowAnsiFile(n, large));
        EXPECT_TRUE(n.display) << "700 KB are not rendered at once";
        EXPECT_LT(PendingOutput(n), 1024 * 1024);
        EXPECT_EQ(DrainStream(n), Repeat(unitBytes, times) + reset);

        Node t1 = r.node;
        ASSERT_TRUE(ShowAnsiFile(t1, textUnit));
        const std::string textBytes = TakeOutput(t1);
        Node t = r.node;
        ASSERT_TRUE(ShowAnsiFile(t, text));
        EXPECT_EQ(DrainStream(t), Repeat(textBytes, times));
    }
}

TEST_F(AnsiFiles, OutputAfterAStreamingFileFollowsItsLastByte) {
    const std::string large = Write("large.ans", Repeat("0123456789abcdef", 64 * 1024));
    const std::string second = Write("second.ans", "2nd");
    Node n = MakeTestNode();
    ASSERT_TRUE(ShowAnsiFile(n, large));
    // The order of output is only put to the test while the first file is still under way.
    ASSERT_TRUE(n.display);
    PrintLine(n, "|15Press a key");
    ASSERT_TRUE(ShowAnsiFile(n, second));  // queued behind the first file and the prompt
    // Even raw bytes have to queue behind the second file, so the ! is expected at the very end.
    SendRaw(n, "!");
    const std::string out = DrainStream(n);
    const std::string reset = ESC + "[0m";
    EXPECT_EQ(out, Repeat("0123456789abcdef", 64 * 1024) + reset + ESC +
                       "[0;1;37;40mPress a key\r\n" + "2nd" + reset + "!");
    // Telnet negotiation is never held back.
    Node m = MakeTestNode();
    ASSERT_TRUE(ShowAnsiFile(m, large));
    // Empties what is pending while the file itself is unfinished. The 255 then goes out at once,
    // and the x has to wait behind the rest of the file.
    TakeOutput(m);
    PushNegotiationByte(m, 255);
    PushByte(m, 'x');
    EXPECT_EQ(Output(m), "\xff");
}

TEST(DisplayStreams, ACallerWhoNeverReadsIsStillDroppedAtTheCap) {
    TempFolder folder;
    const std::string path = folder.path + "/big.ans";
    std::ofstream(path, std::ios::binary) << Repeat("0123456789abcdef", 640 * 1024);  // 10 MB
    NodeHarness h;
    Node& n = h.Open();
    // The connection accepts no bytes, so whatever is rendered stays pending.
    h.SetAccept(n.connection, 0);
    ASSERT_TRUE(ShowAnsiFile(n, path));
    for (int k = 0; k < 50; ++k) h.Step(n);
    EXPECT_TRUE(n.inUse);
    EXPECT_LT(PendingOutput(n), 1024 * 1024)
        << "nothing is rendered for a caller who takes nothing";
    // What the call writes meanwhile waits behind the file, up to the same cap.
    const std::string line(1024, 'x');
    // A little over 4 MB in lines of 1 KB, enough to pass the cap. The loop ends as soon as the
    // node is dropped.
    for (int k = 0; k < 4 * 1024 + 1 && n.inUse; ++k) {
        SendRaw(n, line);
        h.Step(n);
    }
    EXPECT_FALSE(Nodes[1].inUse);
    EXPECT_THAT(h.logs.back(), ::testing::HasSubstr("output not taken"));
}

}  // namespace
