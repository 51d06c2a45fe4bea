// Files from a file area (anyone may upload them): only cursor, colour and erase sequences
// reach the caller; control strings and every other escape sequence are dropped, on every
// charset, in .ans art and text files alike. Display files keep every sequence.
#include <gtest/gtest.h>

#include <fstream>

#include "authoring/ansi_display.h"
#include "support/temp_folder.h"
#include "terminal/output_test_node.h"

namespace {

const std::string ESC = "\x1b";

class AreaFileText : public ::testing::Test {
  protected:
    TempFolder folder;
    std::string Write(const std::string& name, const std::string& body) {
        std::ofstream(folder.path + "/" + name, std::ios::binary) << body;
        return folder.path + "/" + name;
    }
};

TEST_F(AreaFileText, OnlyTheSafeSequencesPass) {
    const std::string kept = ESC + "[1;31m" + ESC + "[2J" + ESC + "[10;5H" + ESC + "[K" + ESC +
                             "[s" + ESC + "[3A" + ESC + "[u";
    const std::string dropped = ESC + "]0;Owned title\x07" + ESC + "P$q\"p" + ESC + "\\" + ESC +
                                "_apc" + ESC + "\\" + ESC + "^pm" + ESC + "\\" + ESC + "[?25l" +
                                ESC + "[6n" + ESC + "c" + ESC + "(0" + ESC + "[0;0;0t";
    const std::string art = "A" + dropped + kept + "B" + ESC + "]2;open";
    const std::string ans = Write("art.ans", art);
    struct Row {
        const char* name;
        Node node;
    } rows[] = {
        {"UTF-8", MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1)},
        {"CP437", MakeTestNode(kFamilyAnsi, kCharsetCp437, 1)},
        {"truecolour", MakeTestNode(kFamilyAnsi, kCharsetUtf8, 1, kColourTrue)},
    };
    for (Row& r : rows) {
        ASSERT_TRUE(ShowAreaFileText(r.node, ans)) << r.name;
        EXPECT_EQ(Output(r.node), "A" + kept + "B" + ESC + "[0m") << r.name;
    }
    // The same file as a display file keeps what it holds.
    Node display = MakeTestNode(kFamilyAnsi, kCharsetCp437, 1);
    ASSERT_TRUE(ShowAnsiFile(display, ans));
    EXPECT_NE(Output(display).find("Owned title"), std::string::npos);

    // A text file: the same filter, and C1 controls too.
    const std::string txt = Write("read.txt", "Hi" + dropped + "\u009b6n" + ESC + "[32mthere\n");
    Node text = MakeTestNode();
    ASSERT_TRUE(ShowAreaFileText(text, txt));
    const std::string out = Output(text);
    EXPECT_EQ(out.find("Owned"), std::string::npos) << out;
    EXPECT_EQ(out.find("\u009b"), std::string::npos) << out;
    EXPECT_EQ(out.find(ESC + "]"), std::string::npos) << out;
    EXPECT_EQ(out.find(ESC + "P"), std::string::npos) << out;
    EXPECT_NE(out.find("Hi"), std::string::npos) << out;
    EXPECT_NE(out.find("there"), std::string::npos) << out;
}

TEST_F(AreaFileText, FilterTableOverText) {
    struct Row {
        std::string in, out;
    } const rows[] = {
        {"a" + ESC + "[1;33mb", "a" + ESC + "[1;33mb"},
        {"a" + ESC + "]8;;http://x" + ESC + "\\link" + ESC + "]8;;" + ESC + "\\", "alink"},
        {"a" + ESC + "Pq#0;2;0;0;0" + ESC + "\\b", "ab"},
        {"a" + ESC + "[>c" + ESC + "[?1049h" + ESC + "[5;5r", "a"},
        {"a" + ESC + "7" + ESC + "#8" + ESC + "Z", "a"},
        {"a" + ESC + "]0;never ends", "a"},
        {"a" + ESC, "a"},
        {"caf\u00e9 \u00a0ok", "caf\u00e9 \u00a0ok"},
    };
    for (const Row& r : rows) EXPECT_EQ(KeepSafeEscapes(r.in), r.out) << r.in;
}

}  // namespace
