// Looking at files of an area through the real binary: a caller whose terminal answers the
// device-attributes probe with sixel (ESC[?62;4c) sees an .ans file and a .tti page as one sixel
// picture each, decoded here by sixel2png and read back with python3's PIL; a caller without
// sixel gets an .ans file as text with its OSC title and DCS string taken out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/process.h"
#include "support/e2e.h"
#include "support/e2e_caller.h"

namespace {

const std::string ESC = "\x1b";

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The first DCS ... ESC \ in the bytes, or "".
std::string FirstDcs(const std::string& bytes) {
    size_t start = bytes.find(ESC + "P");
    if (start == std::string::npos) return "";
    size_t end = bytes.find(ESC + "\\", start);
    return end == std::string::npos ? "" : bytes.substr(start, end + 2 - start);
}

// Decodes the sixel to a PNG and has PIL print "width height" and then the RGB of each pixel
// asked for, "r,g,b" a line.
std::string DecodeAndProbe(const std::string& folder, const std::string& sixel,
                           const std::vector<std::pair<int, int>>& pixels) {
    WriteFile(folder + "/pic.six", sixel);
    std::string out;
    if (RunProcessAndWait({"sixel2png", "-i", folder + "/pic.six", "-o", folder + "/pic.png"},
                          &out) != 0)
        return "sixel2png failed: " + out;
    std::string script =
        "import sys\nfrom PIL import Image\nim = Image.open(sys.argv[1]).convert('RGB')\n"
        "print(im.width, im.height)\n";
    for (const auto& [x, y] : pixels)
        script += "print(','.join(str(v) for v in im.getpixel((" + std::to_string(x) + ", " +
                  std::to_string(y) + "))))\n";
    out.clear();
    RunProcessAndWait({"/usr/bin/python3", "-c", script, folder + "/pic.png"}, &out);
    return out;
}

class FileViewSixel : public ::testing::Test {
  protected:
    TempFolder dir;
    int raw = FreeTcpPort();
    ServerProcess server;

    void SetUp() override {
        ASSERT_FALSE(dir.path.empty());
        std::filesystem::create_directories(dir.path + "/files/Art");
        // Row 0: bold yellow A and B on blue; row 1: two green full blocks.
        WriteFile(dir.path + "/files/Art/a_pic.ans",
                  ESC + "[1;33;44mAB\r\n" + ESC + "[0;32m\xdb\xdb\x1aSAUCE");
        WriteFile(dir.path + "/files/Art/b_page.tti",
                  "DE,A page\r\nPN,12300\r\nOL,1,\x01"
                  "Red text on the page\r\n");
        WriteFile(dir.path + "/files/Art/c_trap.ans", "Before" + ESC + "]0;Owned title\x07" + ESC +
                                                          "P$q\"p" + ESC + "\\" + ESC +
                                                          "[1;32mAfter\r\n");
        WriteMinimalIni(dir.path, {{"raw_port", raw}});
        server = StartServer(dir.path);
        ASSERT_TRUE(WaitForLogLine(dir.path, "is up:", kBoardUpMs));
    }
    void TearDown() override { StopServer(server); }

    // Connected, joined, at the list of the one area.
    void AtArt(Caller& c, const std::string& handle, bool sixel) {
        ASSERT_TRUE(c.client.Connect(raw, 2000));
        ASSERT_TRUE(
            c.Answer("\x1b[24;80R" + (sixel ? ESC + "[?62;4c" : "") + "\r", "Your handle: ", 8000));
        ASSERT_TRUE(c.Join(handle));
        ASSERT_TRUE(c.Answer("F", "Area number, Enter to go back: "));
        ASSERT_TRUE(c.Answer("1\r", "Enter to go back: "));
    }
    // Views file number n; the raw bytes up to the key prompt.
    std::string View(Caller& c, int n) {
        EXPECT_TRUE(c.Answer(std::to_string(n) + "\r", "neither "));
        c.Drop();
        c.client.received.clear();
        EXPECT_TRUE(c.Type("V"));
        EXPECT_TRUE(c.client.ReadUntil("ress", 8000));
        std::string raw = c.client.received;
        EXPECT_TRUE(c.Answer(" ", "Enter to go back: "));
        return raw;
    }
};

TEST_F(FileViewSixel, AnsAndTtiFilesArriveAsPictures) {
    Caller c;
    AtArt(c, "Ann", true);
    EXPECT_NE(c.Screen().find("a_pic.ans"), std::string::npos);

    const std::string ans = FirstDcs(View(c, 1));
    ASSERT_FALSE(ans.empty());
    EXPECT_EQ(ans.rfind(ESC + "P0;1;0q\"1;1;640;32", 0), 0u) << ans.substr(0, 40);
    // The A's glyph (row 2, pixels 1-5) in yellow, its cell's corner blue, row 1 green.
    const std::string probed = DecodeAndProbe(dir.path, ans, {{2, 2}, {0, 0}, {8, 8}, {3, 20}});
    EXPECT_EQ(probed, "640 32\n255,255,84\n0,0,168\n0,0,168\n0,168,0\n") << probed;

    const std::string page = FirstDcs(View(c, 2));
    ASSERT_FALSE(page.empty());
    // The size the raster attributes announce is the size the picture decodes to.
    const size_t at = page.find("\"1;1;");
    ASSERT_NE(at, std::string::npos);
    std::string size = page.substr(at + 5, page.find('#', at) - at - 5);
    size[size.find(';')] = ' ';
    const std::string pageProbe = DecodeAndProbe(dir.path, page, {});
    EXPECT_EQ(pageProbe, size + "\n") << pageProbe;
    EXPECT_GT(std::stoi(size), 0);
}

TEST_F(FileViewSixel, AnsAsTextLosesItsControlStrings) {
    Caller c;
    AtArt(c, "Bob", false);
    const std::string raw = View(c, 3);
    EXPECT_NE(raw.find("Before"), std::string::npos) << raw;
    EXPECT_NE(raw.find(ESC + "[1;32mAfter"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("Owned title"), std::string::npos) << raw;
    EXPECT_EQ(raw.find(ESC + "]"), std::string::npos) << raw;
    EXPECT_EQ(raw.find(ESC + "P"), std::string::npos) << raw;
    EXPECT_EQ(raw.find("$q"), std::string::npos) << raw;
}

}  // namespace
