// Adventure files as a sysop drops them in: the reader (encodings, headers, keys, comments),
// then a member's game in it, with commands made from the file's own rules and items so that
// its rules, exits, light and saves all run.
#include <string>
#include <vector>

#include "core/database.h"
#include "fuzz_board.h"
#include "games/adventures/adv_world.h"
#include "games/adventures/adventures.h"

namespace {
// A command for each rule (its first pattern, braces taken off) and each item, then the
// built-in verbs; at most a few dozen, so one input stays quick.
std::vector<std::string> Commands() {
    std::vector<std::string> commands;
    for (const AdvRule& rule : LoadedAdventure.rules) {
        std::string pattern = rule.match.substr(0, rule.match.find('|'));
        std::erase_if(pattern, [](char c) { return c == '{' || c == '}'; });
        commands.push_back(pattern);
        if (commands.size() >= 12) break;
    }
    for (const AdvItem& item : LoadedAdventure.items) {
        for (const char* verb : {"take ", "examine ", "read ", "drop "})
            commands.push_back(verb + item.id);
        if (commands.size() >= 28) break;
    }
    for (const char* c : {"take all", "n", "s", "e", "w", "u", "d", "look", "i", "score", "go ne",
                          "help", "restart", "x"})
        commands.push_back(c);
    return commands;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool tableMade = [] {
        Board();
        CreateAdvSavesTable();
        // A save after every command: without waiting for the disk, many more inputs a second.
        ExecSql("PRAGMA synchronous = OFF");
        return true;
    }();
    (void)tableMade;
    const std::string path = WriteInput("fuzz.adv", data, size);
    // Read afresh every time, whatever the file system's clock says.
    LoadedAdventure = Adventure{};
    Node& node = FreshNode(kConnTelnet, "telnet");
    node.userId = Board().member;
    node.handle = "Fuzzer";
    node.level = 50;
    StartAdventure(node, path);
    if (node.state == kStateAdventuresPlay)
        for (const std::string& command : Commands()) {
            HandleAdventurePlayInput(node, command);
            StepNode(node, 1);
        }
    DeleteAdvSave(node.userId);
    return 0;
}
