// A burst of telnet log-ons against a running board, for the end-to-end test and the
// benchmark: many callers send their passwords at the same moment while a bystander types at
// the handle prompt, and the time of each log-on and of each of the bystander's echoes is
// measured. Uses nothing but loopback sockets (support/e2e.h) and the board's database file.
//
//   SeedLogonBurstUsers(db, 63, HashPassword(kBurstPassword));   // before the board starts
//   LogonBurstFigures f = RunLogonBurst(port, 63, true);
//   if (!f.error.empty()) ...;                // every caller got in, or what went wrong
#pragma once
#include <sqlite3.h>

#include <string>
#include <vector>

// The password of every seeded caller.
extern const char* const kBurstPassword;

// Users "Burst1" .. "Burst<count>" at level 50, every one with the stored hash given (one
// hash made once: the board pays for each check, the test not for each seed). True when done.
bool SeedLogonBurstUsers(sqlite3* db, int count, const std::string& hash);

struct LogonBurstFigures {
    std::string error;            // empty when every caller got in in time
    std::vector<double> logonMs;  // per caller: the password's Enter to "Hello, <handle>!"
    std::vector<double> echoMs;   // the bystander's keystrokes sent before the last caller got in
    double burstMs = 0;           // the first password sent to the last caller in
};

// Connects the callers (and a bystander when asked) to the telnet port, takes each to its
// password prompt, then sends every password at once and, while they are checked, has the
// bystander type a letter or a backspace at the handle prompt 5 ms after each echo. Every
// wait is bounded (about a minute in all).
LogonBurstFigures RunLogonBurst(int port, int callers, bool bystander);

// The p-th percentile (0..100) of the values, 0 when there are none.
double PercentileOf(std::vector<double> values, double p);
