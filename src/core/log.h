// The server's log: <data_dir>orvik.log with a local-time stamp on every line, moved to
// <data_dir>logs/orvik-<date>.log at the first line of a new date; dated logs older than
// log_days are deleted. Callable from any thread: LogLock is held for the whole of LogLine,
// rotation included, so lines never interleave and the ring and the file see one order.
// Gathered lines keep that order: they are written in the order LogLine took them.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>

// Writes one line (never fails towards the caller). Control characters in the text are dropped
// (StripControlChars) so that outside text cannot forge or split log lines.
void LogLine(std::string_view text);
// While on, lines are gathered in memory and written by FlushLog (the main loop's, once a pass;
// at exit too): one write for a pass's lines instead of one each. Turning it off flushes.
void GatherLogLines(bool on);
// Writes the gathered lines to the console and the file.
void FlushLog();
// Opens the log file and sets the log date (start-up and the -hatch tool).
void OpenLogFile();
// Moves the current file to the dated logs and starts a new one. LogLock must be held.
void RotateLogFile(const std::string& newDate);

// Held for the whole of LogLine; the console takes it while it reads ConsoleLogRing.
extern std::mutex LogLock;
// Guards FidoNet's MSGID serial counter (made at process start beside LogLock).
extern std::mutex MsgidLock;
// The newest log lines without their date ("hh:ii:ss text"), oldest first, at most
// kConsoleLogRingMax. Filled only while ConsoleRingOn is set.
constexpr size_t kConsoleLogRingMax = 300;
extern std::deque<std::string> ConsoleLogRing;
// Set by the console while its screen is on.
extern std::atomic<bool> ConsoleRingOn;
// Set by LogLine whenever the ring gains a line; the console folds it into its redraw flag.
extern std::atomic<bool> ConsoleLogChanged;
// LogLine also prints each line on the console while this is on (off while the console's
// screen is up, and for the tools).
extern bool ConsoleEcho;

// "yyyy-mm-dd" and "yyyy-mm-dd hh:ii:ss " of a local-seconds value.
std::string LogDateText(int64_t localSeconds);
std::string LogStampText(int64_t localSeconds);

// Tests: closes the file, empties the log date and the ring, clears the ring flags.
void ResetLogForTests();
