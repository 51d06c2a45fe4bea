// Clock layer over std::chrono and the C library's local-time conversion.
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace {
int64_t testTick = -1;
int64_t testNow = -1;

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
    // Howard Hinnant's days-from-civil: proleptic Gregorian, no zone.
    y -= m <= 2;
    // Division truncates toward zero, so negative years are shifted by 399 to round down: year -1
    // falls in era -1 as year 399 of it.
    const int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    // Years are counted from March, which puts the leap day last: March is month 0 and February
    // month 11.
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // For 1970-01-01 y is 1969, era 4, yoe 369, doy 306 and doe 135080; 584388 + 135080 - 719468
    // gives day 0.
    return era * 146097 + static_cast<int64_t>(doe) - 719468;
}
}  // namespace

int64_t TickMs() {
    if (testTick >= 0) return testTick;
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t TickUs() {
    if (testTick >= 0) return testTick * 1000;
    using namespace std::chrono;
    return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}

int64_t LocalOffsetSeconds(int64_t unixSeconds) {
    time_t t = static_cast<time_t>(unixSeconds);
    struct tm local {};
    localtime_r(&t, &local);
    return local.tm_gmtoff;
}

int64_t NowSeconds() {
    // A pinned value is taken as local seconds already, so no offset is added.
    if (testNow >= 0) return testNow;
    int64_t unix = static_cast<int64_t>(time(nullptr));
    return unix + LocalOffsetSeconds(unix);
}

int64_t LocalToUtcSeconds(int64_t localSeconds) {
    // The offset at the guessed UTC instant; good except within an hour of a zone change.
    int64_t guess = localSeconds - LocalOffsetSeconds(localSeconds);
    return localSeconds - LocalOffsetSeconds(guess);
}

LocalTime SplitLocalSeconds(int64_t s) {
    // Rounds down for times before 1970 too, so secs stays in 0..86399: s = -1 gives day -1 and
    // 23:59:59.
    int64_t days = s >= 0 ? s / 86400 : -((-s + 86399) / 86400);
    int64_t secs = s - days * 86400;
    LocalTime lt{};
    lt.hour = static_cast<int>(secs / 3600);
    lt.minute = static_cast<int>(secs / 60 % 60);
    lt.second = static_cast<int>(secs % 60);
    // days % 7 may be as low as -6; adding 11 keeps the sum positive and makes day 0 come out as
    // 4.
    lt.weekday = static_cast<int>(((days % 7) + 11) % 7);  // 1970-01-01 was a Thursday
    // The reverse of DaysFromCivil, again with years from March: day 0 gives era 4, doe 135080,
    // yoe 369, doy 306 and mp 10, which is 1 January.
    int64_t z = days + 719468;
    const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const int64_t y = static_cast<int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    // January and February close the March-based year, so they belong to the next calendar year:
    // 1969 becomes 1970.
    lt.year = static_cast<int>(y + (m <= 2));
    lt.month = static_cast<int>(m);
    lt.day = static_cast<int>(d);
    // Counted from 0, so 1 January is day 0.
    lt.yearDay = static_cast<int>(days - DaysFromCivil(lt.year, 1, 1));
    return lt;
}

// The day and the time are simply added up, so values past their range carry over: 32 January
// gives 1 February. The month must be 1 to 12.
int64_t MakeLocalSeconds(int year, int month, int day, int hour, int minute, int second) {
    return DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
           hour * 3600 + minute * 60 + second;
}

void SetTestTickMs(int64_t tick) {
    testTick = tick;
}
void SetTestNowSeconds(int64_t now) {
    testNow = now;
}
void SleepMs(int ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
