// orvik -font against the real binary: the file it writes read by independent font tools
// (fontTools with its ttx, fontconfig, npm opentype.js), the same bytes from two runs, and its
// failure lines and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>

#include "platform/process.h"
#include "support/e2e.h"
#include "support/npm_folder.h"

namespace {

std::string Output(const std::string& folder) {
    return CapturedStdout(folder) + CapturedStderr(folder);
}

std::string Shell(const std::string& command) {
    return ShellOutput(command + " 2>&1");
}

std::string FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const std::string kFontJsFolder = ORVIK_SOURCE_DIR "/tests/teletext/fontjs";

}  // namespace

TEST(FontToolE2e, WritesAFontOtherToolsRead) {
    TempFolder dir;
    WriteMinimalIni(dir.path, {});
    ASSERT_EQ(RunServerToEnd(dir.path, {"-font", "m.ttf"}), 0) << Output(dir.path);
    const std::string file = dir.path + "/m.ttf";
    const auto size = std::filesystem::file_size(file);
    EXPECT_EQ(Output(dir.path), "Wrote m.ttf (" + std::to_string(size) + " bytes)\n");
    EXPECT_EQ(Shell("/usr/bin/python3 " + std::string(ORVIK_SOURCE_DIR) +
                    "/tests/teletext/font_check.py " + file),
              "ok\n");
    EXPECT_NE(Shell("fc-scan --format '%{family}' " + file).find("Orvik Mosaic"),
              std::string::npos);

    // ttx lists the ten tables in the directory's order.
    std::istringstream listing(Shell("ttx -l " + file));
    std::string tags, line;
    while (std::getline(listing, line)) {
        std::istringstream words(line);
        std::string tag, checksum;
        if (words >> tag >> checksum && checksum.size() == 10 && checksum.rfind("0x", 0) == 0)
            tags += tag + " ";
    }
    EXPECT_EQ(tags, "OS/2 cmap glyf head hhea hmtx loca maxp name post ");

    // A second run writes the same bytes.
    ASSERT_EQ(RunServerToEnd(dir.path, {"-font", "again.ttf"}), 0);
    EXPECT_EQ(FileBytes(file), FileBytes(dir.path + "/again.ttf"));
}

TEST(FontToolE2e, OpentypeJsReadsTheSextants) {
    if (!NpmFolderReady(kFontJsFolder, "opentype.js"))
        GTEST_SKIP() << "node or npm missing: no opentype.js";
    TempFolder dir;
    WriteMinimalIni(dir.path, {});
    ASSERT_EQ(RunServerToEnd(dir.path, {"-font", "m.ttf"}), 0);
    std::string out;
    ASSERT_EQ(RunProcessAndWait({"node", kFontJsFolder + "/parse.js", dir.path + "/m.ttf"}, &out),
              0)
        << out;
    // The top-left sextant: the left third of 600 units wide by the top third of -200..800,
    // 8 units past the cell's own edges (opentype.js draws y downwards).
    EXPECT_EQ(out, "Orvik Mosaic\n135\n13 M-8-467L-8-808L300-808L300-467L-8-467Z\n");
}

TEST(FontToolE2e, FailuresSayWhyAndEndWithOne) {
    TempFolder dir;
    WriteMinimalIni(dir.path, {});
    EXPECT_EQ(RunServerToEnd(dir.path, {"-font", "missing/m.ttf"}), 1);
    EXPECT_EQ(Output(dir.path), "Couldn't write missing/m.ttf\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/missing"));
}
