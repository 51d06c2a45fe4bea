// Hangman word files as a sysop drops them in: the pick of a word (encodings, comments, line
// ends, lengths), then a game guessed letter by letter and by whole words.
#include "core/database.h"
#include "core/random.h"
#include "fuzz_board.h"
#include "games/hangman/hangman.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Wins write a scores row and a streak: without waiting for the disk, more inputs a second.
    static const bool fast = (Board(), ExecSql("PRAGMA synchronous = OFF"));
    (void)fast;
    HangmanSettings.file = WriteInput("words.txt", data, size);
    SeedRandom(size);
    Node& node = FreshNode(kConnTelnet, "telnet");
    node.userId = Board().member;
    node.handle = "Fuzzer";
    node.vars["hmWord"] = "";
    GoToState(node, kStateHangman);
    for (const char* guess : {"E", "T", "A", "WRONG WORD", "O", "I", "N", "7", "É", "S", "R", "H",
                              "D", "L", "U", "C", "M"}) {
        if (node.state != kStateHangman) break;
        HandleHangmanInput(node, guess);
        StepNode(node, 1);
    }
    HangmanSettings.file.clear();
    return 0;
}
