// The reader fixture's callers and screen capture for the community screens, with the clock
// pinned to noon on a known Saturday (19 December 2026, local time).
#pragma once
#include "platform/clock.h"
#include "reader_fixture.h"

class CommunityTest : public ReaderTest {
  protected:
    static int64_t At(int year, int month, int day, int hour = 12) {
        return MakeLocalSeconds(year, month, day, hour, 0, 0);
    }
    void SetUp() override {
        ReaderTest::SetUp();
        SetTestNowSeconds(At(2026, 12, 19));
    }
    // A caller at the main menu with a users row of their own.
    Node& Member(const std::string& handle, int64_t level) {
        return Caller(AddUser(handle, level), level, handle);
    }
    Node& Guest() { return Caller(0, 10, "guest"); }
    void Line(Node& n, const std::string& text) { harness.Input(n, text); }
};
