// The layers of src/: every #include "folder/..." in the tree is an edge from the including
// file's folder to the included header's, and only the edges of the table below are allowed.
// The foundation (core, platform) includes nothing above it; the wiring may include anything,
// and nothing but main.cpp includes the wiring. games/<game>/ counts as games.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "support/temp_folder.h"

namespace {
namespace fs = std::filesystem;

const std::set<std::string> kSubsystems = {"accounts", "authoring", "federation", "fidonet",
                                           "files",    "games",     "messages",   "services",
                                           "teletext", "terminal",  "web"};

// The folders each folder may include. "" is src/ itself (main.cpp).
std::map<std::string, std::set<std::string>> AllowedEdges() {
    std::set<std::string> everything = kSubsystems;
    everything.insert({"core", "platform", "wiring"});
    std::map<std::string, std::set<std::string>> table = {
        {"platform", {"platform"}},
        {"core", {"core", "platform"}},
        {"wiring", everything},
        {"", everything},
    };
    std::set<std::string> belowWiring = everything;
    belowWiring.erase("wiring");
    for (const std::string& s : kSubsystems) table[s] = belowWiring;
    return table;
}

struct Include {
    std::string file;  // relative to src/
    int line = 0;
    std::string header;
};

// The folder of a path relative to src/: its first part, or "" for a file of src/ itself.
std::string FolderOf(const std::string& path) {
    const size_t slash = path.find('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::vector<Include> QuotedIncludes(const fs::path& src, size_t& files) {
    static const std::regex kInclude(R"re(^\s*#\s*include\s*"([^"]+)")re");
    std::vector<Include> out;
    files = 0;
    for (auto it = fs::recursive_directory_iterator(src); it != fs::recursive_directory_iterator();
         ++it) {
        if (it->is_directory() && it->path().filename() == "node_modules") {
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (!it->is_regular_file() || (ext != ".cpp" && ext != ".h" && ext != ".cc")) continue;
        ++files;
        const std::string relative = fs::relative(it->path(), src).generic_string();
        std::ifstream in(it->path());
        std::string text;
        for (int line = 1; std::getline(in, text); ++line) {
            std::smatch m;
            if (std::regex_search(text, m, kInclude)) out.push_back({relative, line, m[1]});
        }
    }
    return out;
}

// One line per include outside the table: "src/<file>:<line>: "<header>": why".
std::vector<std::string> LayerViolations(const std::vector<Include>& includes) {
    const auto table = AllowedEdges();
    std::vector<std::string> out;
    for (const Include& inc : includes) {
        const std::string from = FolderOf(inc.file);
        const std::string to = FolderOf(inc.header);
        const auto row = table.find(from);
        const std::string where =
            "src/" + inc.file + ":" + std::to_string(inc.line) + ": \"" + inc.header + "\": ";
        if (row == table.end()) {
            out.push_back(where + "the folder " + from + "/ is not in the table");
        } else if (to.empty()) {
            out.push_back(where + "the header is named by no folder");
        } else if (!row->second.count(to)) {
            out.push_back(where + (from.empty() ? "src" : from) + "/ may not include " + to + "/");
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

void WriteFile(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path) << text;
}
}  // namespace

TEST(IncludeLayers, EveryIncludeOfSrcFollowsTheTable) {
    const fs::path src = fs::path(ORVIK_SOURCE_DIR) / "src";
    size_t files = 0;
    const std::vector<Include> includes = QuotedIncludes(src, files);
    // The whole tree was read, not an empty or wrong folder.
    ASSERT_GT(files, 500u) << src;
    ASSERT_GT(includes.size(), 2000u);
    for (const std::string& v : LayerViolations(includes)) ADD_FAILURE() << v;
}

TEST(IncludeLayers, AnEdgeOutsideTheTableIsNamedWithItsFileAndLine) {
    TempFolder temp;
    ASSERT_FALSE(temp.path.empty());
    const fs::path src = fs::path(temp.path) / "src";
    WriteFile(src / "main.cpp", "#include \"wiring/startup.h\"\n");
    WriteFile(src / "core/node.cpp",
              "// #include \"web/api.h\" (a comment, not an include)\n#include \"core/node.h\"\n"
              "#include <map>\n#include \"platform/net.h\"\n#include \"terminal/output.h\"\n");
    WriteFile(src / "platform/net.cpp", "#include \"core/log.h\"\n");
    WriteFile(src / "games/league/league.cpp",
              "#include \"games/league/league.h\"\n#include \"core/node.h\"\n"
              "  #  include \"wiring/startup.h\"\n");
    WriteFile(src / "wiring/startup.cpp", "#include \"games/league/league.h\"\n");
    WriteFile(src / "attic/old.cpp", "#include \"core/node.h\"\n");
    WriteFile(src / "web/page.h", "#include \"page_parts.h\"\n");
    WriteFile(src / "web/site/emulator/node_modules/x/y.h", "#include \"wiring/startup.h\"\n");
    size_t files = 0;
    EXPECT_EQ(LayerViolations(QuotedIncludes(src, files)),
              (std::vector<std::string>{
                  "src/attic/old.cpp:1: \"core/node.h\": the folder attic/ is not in the table",
                  "src/core/node.cpp:5: \"terminal/output.h\": core/ may not include terminal/",
                  "src/games/league/league.cpp:3: \"wiring/startup.h\": games/ may not include "
                  "wiring/",
                  "src/platform/net.cpp:1: \"core/log.h\": platform/ may not include core/",
                  "src/web/page.h:1: \"page_parts.h\": the header is named by no folder",
              }));
    EXPECT_EQ(files, 7u);
}
