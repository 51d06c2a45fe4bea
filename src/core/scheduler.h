// The scheduler: timed events from [schedule] ("name = time, days..., action, text"), each run
// when it falls due and at most an hour late, its last run kept in stats "sched." + name so a
// restart neither repeats nor forgets it; and the daily backup at the [backup] hour. What each
// action word does is a table the wiring fills (SetScheduleAction).
// Times are local seconds. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ScheduleEvent {
    std::string name;
    std::string time;    // "HH:MM" daily, ":MM" every hour
    std::string days;    // lower-case day words joined by ","; empty for every day
    std::string action;  // one of the action words
    std::string text;    // everything after the action's field
    int64_t lastRun = 0;
    std::string lastResult;
};

// The events in file order, as ReadScheduleConfig kept them.
extern std::vector<ScheduleEvent> ScheduleEvents;

// What an action word does: its result text, which the run is logged and kept with.
using ScheduleAction = std::string (*)(const ScheduleEvent& event);
// Sets what an action word does (the wiring sets the words of the subsystems once at start-up;
// backup, vacuum and run are the engine's own). A word never set answers "not set up". False
// for a word that is not an action word.
bool SetScheduleAction(const std::string& word, ScheduleAction action);

// One [schedule] line into an event (lastRun not read); false when the line is unusable
// (fewer than two commas, or no action word).
bool ParseScheduleLine(const std::string& name, const std::string& value, ScheduleEvent& out);
// What is wrong with a [schedule] value, and what the board makes of it ("names no action
// (...): the event is dropped", "25:00 isn't a time of day (...): the event never runs", an
// unknown day word); empty when the line is a usable event.
std::string ScheduleLineProblem(const std::string& value);
// Builds ScheduleEvents from the ini's [schedule] and stats; logs "schedule: N events".
void ReadScheduleConfig();
// Each pass: reaps finished "run" programs; every 5 s runs the events that are due.
void RunScheduler();
// The first time strictly after `after` at which the event is due; 0 when none within nine
// days (daily times) or when the time is not a real time of day.
int64_t NextDueTime(const ScheduleEvent& event, int64_t after);
bool DayMatches(const ScheduleEvent& event, int64_t localSeconds);
// Runs the action now, notes and stores the run, logs it; the result text.
std::string RunScheduleEvent(ScheduleEvent& event);
// Called every 5 s: once a date, in the [backup] hour, BackupDatabase.
void CheckDailyBackup();
// Back to the start-up state (tests).
void ResetScheduler();
