// SetIniKey: one key set, every other line kept, the file replaced whole.
#include "core/ini_writer.h"

#include <gtest/gtest.h>

#include "platform/files.h"
#include "support/e2e.h"
#include "support/temp_folder.h"

namespace {

// Besides the text around the key, the cases fix where a new key goes: before the next header,
// after any blank line there, or at the end of the file. A missing section is added last, after a
// blank line. The key is written as the caller spells it, so "Name" becomes "name".
TEST(IniWriter, RewritesOneKeyAndKeepsTheRest) {
    struct Case {
        const char *name, *text, *section, *key, *value, *want;
    } cases[] = {
        {"another case", "[System]\nName = Old\n; keep\n", "system", "name", "New",
         "[System]\nname = New\n; keep\n"},
        {"commented key skipped", "[system]\n;name = x\n  ; name = y\nname=Old\n", "system",
         "name", "New", "[system]\n;name = x\n  ; name = y\nname = New\n"},
        {"missing section at the end", "[a]\nk = 1\n", "system", "sysop", "Boss",
         "[a]\nk = 1\n\n[system]\nsysop = Boss\n"},
        {"last section lacks the key", "[a]\nk = 1\n[system]\nname = x\n", "system", "sysop",
         "Boss", "[a]\nk = 1\n[system]\nname = x\nsysop = Boss\n"},
        {"key ends a middle section", "[system]\nname = x\n\n[network]\n", "SYSTEM", "sysop", "B",
         "[system]\nname = x\n\nsysop = B\n[network]\n"},
        {"same key in another section", "[other]\nname = o\n[system]\n", "system", "name", "N",
         "[other]\nname = o\n[system]\nname = N\n"},
        {"only the first", "[system]\nname = a\nname = b", "system", "name", "N",
         "[system]\nname = N\nname = b"},
        {"header with spaces", "  [ system ]\n [system] \nname = a\n", "system", "name", "N",
         "  [ system ]\n [system] \nname = N\n"},
        {"value written unchanged", "[system]\nname = a\n", "system", "name", " a = b ; c",
         "[system]\nname =  a = b ; c\n"},
    };
    // Works on text alone, without a file. A text without a final line end keeps it that way, and
    // "[ system ]" isn't taken for "system", as inner spaces count.
    for (const Case& c : cases)
        EXPECT_EQ(SetIniKeyInText(c.text, c.section, c.key, c.value), c.want) << c.name;
}

TEST(IniWriter, WritesCrLfWithoutAMarkAndFailsOnAnEmptyFile) {
    TempFolder dir;
    const std::string path = dir.path + "/orvik.ini";
    // The lone LF after "; note" is there on purpose: saving gives every line CR LF, including
    // lines that weren't touched.
    ASSERT_TRUE(WriteWholeFile(path, "\xEF\xBB\xBF[system]\r\nname = a\r\n; note\n\r\n"));
    ASSERT_TRUE(SetIniKeyAt(path, "system", "name", "Caf\xC3\xA9"));
    EXPECT_EQ(ReadTextFile(path), "[system]\r\nname = Caf\xC3\xA9\r\n; note\r\n\r\n");
    // One entry means that replacing the file left no helper file beside it.
    EXPECT_EQ(ListFolder(dir.path, "*").size(), 1u);

    const std::string empty = dir.path + "/empty.ini";
    ASSERT_TRUE(WriteWholeFile(empty, ""));
    // An empty file is refused and stays empty; no section is added to it.
    EXPECT_FALSE(SetIniKeyAt(empty, "system", "name", "x"));
    EXPECT_EQ(ReadTextFile(empty), "");
    EXPECT_FALSE(SetIniKeyAt(dir.path + "/missing.ini", "system", "name", "x"));
    // The failed call mustn't create the file either.
    EXPECT_FALSE(PathExists(dir.path + "/missing.ini"));
}

}  // namespace
