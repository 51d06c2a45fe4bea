// orvik -font against the real binary: the file it writes read by independent font tools
// (fontTools, fontconfig), and its failure lines and exit codes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/e2e.h"

namespace {

std::string Output(const std::string& folder) {
    return CapturedStdout(folder) + CapturedStderr(folder);
}

std::string Shell(const std::string& command) {
    std::string out;
    FILE* p = popen((command + " 2>&1").c_str(), "r");
    if (p == nullptr) return out;
    char buffer[512];
    size_t n;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
    return out;
}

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
}

TEST(FontToolE2e, FailuresSayWhyAndEndWithOne) {
    TempFolder dir;
    WriteMinimalIni(dir.path, {});
    EXPECT_EQ(RunServerToEnd(dir.path, {"-font", "missing/m.ttf"}), 1);
    EXPECT_EQ(Output(dir.path), "Couldn't write missing/m.ttf\n");
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/missing"));
}
