// The weather code table (WMO codes: words, colour, picture), the seven sky pictures and the
// compass points.
#include <cmath>

#include "authoring/weather.h"
#include "teletext/live_draw.h"

// Turns a numeric weather code into what the page shows for it: its words, a teletext colour
// number and a mosaic picture. The three lookups decide independently, each with its own fallback,
// so a newly supported code has to be checked in all of them. WeatherPictureKind returns an index
// into this table and DrawWeatherPicture paints that entry, so the order of the pictures is part
// of the contract. CompassPoint and RoundHalfAway are separate number helpers for the page's
// readings. Nothing here keeps state between calls.
const std::array<WeatherPicture, 7> WeatherPictures = {{
    {"YYYY",
     {".......##.......", "..#....##....#..", "...#........#...", ".....######.....",
      "....########....", "##..########..##", "##..########..##", "....########....",
      ".....######.....", "...#........#...", "..#....##....#..", ".......##......."}},
    {"YYWW",
     {"..#..##.........", "...#.##..#......", "....####.#......", "##.######.......",
      "...######.......", "....#####.......", "...############.", "..##############",
      ".###############", "################", ".##############.", "................"}},
    {"WWWW",
     {"................", "................", "......####......", "....########....",
      "...##########...", "..############..", ".##############.", "################",
      "################", ".##############.", "................", "................"}},
    {"WWWW",
     {"................", "################", "................", ".##############.",
      "................", "################", "................", "..############..",
      "................", "################", "................", "................"}},
    {"WWCC",
     {"......####......", "....########....", "..############..", ".##############.",
      "################", ".##############.", "................", "..#...#...#...#.",
      ".#...#...#...#..", "................", ".#...#...#...#..", "#...#...#...#..."}},
    {"WWWW",
     {"......####......", "....########....", "..############..", ".##############.",
      "################", ".##############.", "................", ".#.#..#.#..#.#..",
      "..#....#....#...", ".#.#..#.#..#.#..", "................", "...#.#..#.#..#.#"}},
    {"WWYY",
     {"......####......", "....########....", "..############..", ".##############.",
      "################", ".######..######.", ".......##.......", "......##........",
      ".....######.....", ".......##.......", "......##........", ".....#.........."}},
}};

std::string WeatherWords(int64_t code) {
    switch (code) {
        case 0:
            return "Clear sky";
        case 1:
            return "Mainly clear";
        case 2:
            return "Partly cloudy";
        case 3:
            return "Overcast";
        case 45:
        case 48:
            return "Fog";
        case 51:
        case 53:
        case 55:
            return "Drizzle";
        case 56:
        case 57:
            return "Freezing drizzle";
        case 61:
            return "Light rain";
        case 63:
            return "Rain";
        case 65:
            return "Heavy rain";
        case 66:
        case 67:
            return "Freezing rain";
        case 71:
            return "Light snow";
        case 73:
            return "Snow";
        case 75:
            return "Heavy snow";
        case 77:
            return "Snow grains";
        case 80:
            return "Showers";
        case 81:
            return "Heavy showers";
        case 82:
            return "Violent showers";
        case 85:
        case 86:
            return "Snow showers";
        case 95:
            return "Thunderstorms";
        case 96:
        case 99:
            return "Thunder and hail";
        default:
            // A code without words of its own still shows as a number: 4 gives "Code 4", with
            // colour 6 and picture 4 from the fallbacks of the two lookups below.
            return "Code " + std::to_string(code);
    }
}

namespace {
// Takes 71 to 77 as a whole range, so 72, 74 and 76 get the snow colour and picture even though
// WeatherWords prints them as numbers. Shared by both lookups below so that colour and picture
// agree on what snow is.
bool Snowy(int64_t code) {
    return (code >= 71 && code <= 77) || code == 85 || code == 86;
}
}  // namespace

// Returns 3 yellow, 7 white, 5 magenta or 6 cyan. Cyan is the fallback, which covers drizzle, rain
// and showers as well as codes not listed.
int WeatherColour(int64_t code) {
    if (code == 0 || code == 1) return 3;
    if (code == 2 || code == 3 || code == 45 || code == 48 || Snowy(code)) return 7;
    if (code >= 95 && code <= 99) return 5;
    return 6;
}

// The result must stay a valid index into WeatherPictures. Rain is the fallback 4, so 61, 80 and
// an unlisted 4 all draw the same picture.
int WeatherPictureKind(int64_t code) {
    if (code == 0 || code == 1) return 0;
    if (code == 2) return 1;
    if (code == 3) return 2;
    if (code == 45 || code == 48) return 3;
    if (Snowy(code)) return 5;
    if (code >= 95 && code <= 99) return 6;
    return 4;
}

// Packs each block of 2 by 3 pixels into one mosaic character, so 16 by 12 pixels become 8 columns
// by 4 rows. A kind outside the table draws nothing.
void DrawWeatherPicture(TeletextPage& page, int64_t row, int64_t column, int kind) {
    if (kind < 0 || kind >= static_cast<int>(WeatherPictures.size())) return;
    const WeatherPicture& picture = WeatherPictures[static_cast<size_t>(kind)];
    // Reads without a bounds check, so each picture row must hold 16 characters.
    auto set = [&picture](int r, int c) { return picture.rows[static_cast<size_t>(r)][c] == '#'; };
    for (int i = 0; i < 4; ++i) {
        const char letter = picture.colours[i];
        // The colour is a spacing code that takes up a cell of its own, left of the picture, so
        // column must be at least 1. 19, 22 and 23 are mosaic yellow, cyan and white; a letter
        // other than Y or C gives white.
        SetCell(page, row + i, column - 1, letter == 'Y' ? 19 : letter == 'C' ? 22 : 23);
        for (int j = 0; j < 8; ++j) {
            const int top = 3 * i, left = 2 * j;
            // The six pixels map to bits 1, 2, 4, 8, 16 and 64, skipping 32, which is set in every
            // mosaic character. In picture 0 with i = 0 and j = 3, the right-hand pixels of the
            // top two rows are set, giving 32 + 2 + 8 = 42.
            const int code = 32 + (set(top, left) ? 1 : 0) + (set(top, left + 1) ? 2 : 0) +
                             (set(top + 1, left) ? 4 : 0) + (set(top + 1, left + 1) ? 8 : 0) +
                             (set(top + 2, left) ? 16 : 0) + (set(top + 2, left + 1) ? 64 : 0);
            SetCell(page, row + i, column + j, code);
        }
    }
}

std::string CompassPoint(int64_t degrees) {
    static const char* const kPoints[8] = {"N", "NE", "E", "SE", "S", "SW", "W", "NW"};
    // Adding 22 centres each 45-degree sector on its point: 22 becomes 44 and stays N, 23 becomes
    // 45 and is NE, and 338 wraps to 0 and is N again.
    int64_t turned = (degrees + 22) % 360;
    // The remainder of a negative number is negative in C++, which would index before the table:
    // -30 gives -8, then 352, which is NW.
    if (turned < 0) turned += 360;
    return kPoints[turned / 45];
}

int64_t RoundHalfAway(double value) {
    // NaN and infinities have no whole number and read as 0. The limits below keep the value well
    // inside int64_t before llround, whose result is unspecified when it doesn't fit.
    if (!std::isfinite(value)) return 0;
    if (value > 9e15) return static_cast<int64_t>(9e15);
    if (value < -9e15) return static_cast<int64_t>(-9e15);
    return static_cast<int64_t>(std::llround(value));
}
