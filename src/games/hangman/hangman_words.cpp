// The words of hangman.h: the built-in list, the word file and the pick of a word.
#include "core/ini.h"
#include "core/random.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "games/hangman/hangman.h"

// Supplies the words the game plays. Start-up reads the name of an optional word file and fills
// the built-in list; after that each new game calls HangmanWord, which tries random lines of the
// file first and falls back on the list. A missing or empty file, or one with hardly a usable
// line, therefore still gives a word.
HangmanSettingsData HangmanSettings;
std::vector<std::string> HangmanWords;

namespace {
// Teletext and bulletin boards, home computers, electronics, fantasy, space, animals, the
// household, puzzles and British food. TELETEXT is there twice.
const char* const kWordPool[] = {
    "TELETEXT",  "VIDEOTEX",  "VIEWDATA",   "FASTEXT",    "SUBPAGE",    "MOSAIC",     "BULLETIN",
    "MODEM",     "SYSOP",     "DOWNLOAD",   "UPLOAD",     "ECHOMAIL",   "NETMAIL",    "ONELINER",
    "HANDSHAKE", "BAUDRATE",  "TERMINAL",   "KEYPAD",     "KEYBOARD",   "JOYSTICK",   "CASSETTE",
    "FLOPPY",    "PRINTER",   "MONITOR",    "MICROCHIP",  "CARTRIDGE",  "SPRITE",     "PIXEL",
    "MEMORY",    "PROCESSOR", "DISKETTE",   "RESISTOR",   "CAPACITOR",  "TRANSISTOR", "DIODE",
    "SOLDER",    "CIRCUIT",   "BATTERY",    "VOLTAGE",    "OSCILLATOR", "INDUCTOR",   "AMPLIFIER",
    "DRAGON",    "DUNGEON",   "WIZARD",     "GOBLIN",     "LANTERN",    "TREASURE",   "CASTLE",
    "SCROLL",    "POTION",    "DAGGER",     "KNIGHT",     "LABYRINTH",  "SORCERER",   "GALAXY",
    "ASTEROID",  "NEBULA",    "COMET",      "ROCKET",     "SATELLITE",  "ASTRONAUT",  "PLANET",
    "TELESCOPE", "METEORITE", "ORBIT",      "BADGER",     "HEDGEHOG",   "OTTER",      "PENGUIN",
    "GIRAFFE",   "ELEPHANT",  "SQUIRREL",   "KANGAROO",   "TORTOISE",   "BUTTERFLY",  "OCTOPUS",
    "DOLPHIN",   "KETTLE",    "TOASTER",    "TELEPHONE",  "TELEVISION", "WIRELESS",   "UMBRELLA",
    "WARDROBE",  "CORKSCREW", "LIGHTBULB",  "TYPEWRITER", "GRAMOPHONE", "SPECTACLES", "CROSSWORD",
    "JIGSAW",    "RIDDLE",    "ANAGRAM",    "QUIZMASTER", "CHAMPION",   "TROPHY",     "TOURNAMENT",
    "CHECKMATE", "DOMINOES",  "LEAGUE",     "CRUMPET",    "SCONE",      "TRIFLE",     "PORRIDGE",
    "KIPPER",    "MARMALADE", "SHORTBREAD", "PARSNIP",    "CUSTARD",    "DUMPLING",   "HAGGIS",
    "CHUTNEY",   "TEACAKE",   "PASTY",      "TELETEXT",   "BLANCMANGE", "WATERCRESS", "HOTPOT",
    "PUDDING",
};
constexpr int kFilePicks = 20;
}  // namespace

void SetUpHangmanWords() {
    // Back to the defaults first, so a run that finds no ini file or section leaves no older file
    // name behind.
    HangmanSettings = HangmanSettingsData{};
    if (OpenIni(BoardSettings.iniPath)) {
        if (SelectIniSection("hangman")) HangmanSettings.file = IniString("file", "");
        CloseIni();
    }
    HangmanWords.assign(std::begin(kWordPool), std::end(kWordPool));
}

// Expects the line trimmed, or blanks would count towards the length and hide a leading "#". The
// length test comes first, so line[0] is never read from an empty line. Lines starting with "#"
// are passed over, and so can serve as remarks.
bool IsUsableHangmanWord(const std::string& line) {
    const size_t n = Utf8Length(line);
    return n >= 4 && n <= 20 && line[0] != '#';
}

std::string HangmanWord() {
    std::vector<std::string> lines;
    if (!HangmanSettings.file.empty() && ReadTextLines(HangmanSettings.file, lines) > 0) {
        // The limit ends the search in a file with no usable line. Draws may repeat; if half the
        // lines are usable, all twenty miss about once in a million games.
        for (int i = 0; i < kFilePicks; ++i) {
            const int64_t pick = Random(1, static_cast<int64_t>(lines.size()));
            // Upper case is needed because guesses are upper-cased before they are compared, and
            // MaskedWord hides A-Z alone.
            const std::string word = UpperAscii(TrimSpaces(lines[static_cast<size_t>(pick - 1)]));
            if (IsUsableHangmanWord(word)) return word;
        }
    }
    // Without this an empty list would ask for a number from 0 to -1 and index past the end.
    if (HangmanWords.empty()) HangmanWords.assign(std::begin(kWordPool), std::end(kWordPool));
    // A word listed twice holds two places in the draw.
    return HangmanWords[static_cast<size_t>(
        Random(0, static_cast<int64_t>(HangmanWords.size()) - 1))];
}
