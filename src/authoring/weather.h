// The weather page: a forecast answer (JSON) turned into one page with the current conditions,
// a mosaic picture of the sky and up to seven days; and the code tables it draws from.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "authoring/feeds.h"
#include "teletext/page.h"

// One picture: 12 rows of 16 pixels ('#' set) and a colour letter for each character row.
struct WeatherPicture {
    const char* colours;
    std::array<const char*, 12> rows;
};
extern const std::array<WeatherPicture, 7> WeatherPictures;

std::string WeatherWords(int64_t code);
int WeatherColour(int64_t code);
int WeatherPictureKind(int64_t code);
// The picture's four character rows from (row, column), each after its mosaic colour.
void DrawWeatherPicture(TeletextPage& page, int64_t row, int64_t column, int kind);
std::string CompassPoint(int64_t degrees);
// The nearest whole number, halves away from zero.
int64_t RoundHalfAway(double value);
// Replaces the feed's page with the forecast of the answer; false (the old page kept unless
// a page from a file took the number) when the answer holds no forecast.
bool BuildWeatherPage(FeedDefinition& feed, std::string_view body);
