// Guess the Number of guess.h.
#include "games/menu/guess.h"

#include "core/random.h"
#include "core/text.h"
#include "games/menu/scores.h"
#include "terminal/output.h"
#include "terminal/prompt.h"

namespace {
// Each game lives between two handlers: ShowGuessGame draws the secret, sets the count to zero and
// asks, and every typed line then reaches HandleGuessInput, which reads both values back from the
// node. A turn either asks again in the same state or leaves for kStateDoors, through a key press
// when the game was won or lost.
constexpr int64_t kMaxGuesses = 10;

void AskGuess(Node& node) {
    AskLine(node, "|07Your guess: |15", kStateGuessNumber, 3, "");
}
}  // namespace

void ShowGuessGame(Node& node) {
    ShowTitleBar(node, "Guess the Number");
    PrintLine(node,
              "|07I'm thinking of a number from |151|07 to |15100|07. You have |1510|07 guesses.");
    PrintLine(node, "|08(Fewer guesses gets you higher on the table.)");
    SendNewLine(node);
    node.vars["secret"] = std::to_string(Random(1, 100));
    node.vars["guesses"] = "0";
    AskGuess(node);
}

void HandleGuessInput(Node& node, const std::string& line) {
    const std::string typed = UpperAscii(TrimSpaces(line));
    if (line == "\x1b" || typed == "Q") {
        GoToState(node, kStateDoors);
        return;
    }
    const int64_t guess = TypedNumber(typed);
    // A number out of range is asked again before the count goes up, so it costs no guess.
    if (guess < 1 || guess > 100) {
        AskLine(node, "|07A number from 1 to 100: |15", kStateGuessNumber, 3, "");
        return;
    }
    const int64_t secret = VarInt(node, "secret");
    // The count includes the guess being judged: the first makes "0" into 1, and a tenth miss
    // makes 10, which is no longer below kMaxGuesses and ends the game.
    const int64_t guesses = VarInt(node, "guesses") + 1;
    node.vars["guesses"] = std::to_string(guesses);
    if (guess == secret) {
        PrintLine(node, "|10Yes! It was |15" + std::to_string(secret) + "|10. You took |15" +
                            std::to_string(guesses) + "|10 guess" + (guesses == 1 ? "" : "es") +
                            ".");
        // The row goes in before the list is read, so a member's new win can show in it. A guest
        // stores nothing but still sees the list.
        AddScoreRow("guess", node.userId, node.handle, guesses);
        SendNewLine(node);
        ShowBestScores(node, "guess", "The best guessers");
        PressAKey(node, kStateDoors);
        return;
    }
    if (guesses < kMaxGuesses) {
        // With the secret 40, a third guess of 25 prints "Higher (7 left)".
        RenderPipeText(node, guess < secret ? "|11Higher" : "|13Lower");
        PrintLine(node, "|07 (" + std::to_string(kMaxGuesses - guesses) + " left)");
        AskGuess(node);
        return;
    }
    PrintLine(node, "|12Out of guesses! It was |15" + std::to_string(secret) + "|12.");
    PressAKey(node, kStateDoors);
}
