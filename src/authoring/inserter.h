// The inserter for a real teletext transmitter: every so many seconds every page a guest may
// see goes out as a folder of .tti files, a T42 packet stream, or both; and the subtitles page
// 888 is rewritten shortly after each lobby chat line. Main thread only; the files themselves
// are written by the writer thread (inserter_writer.h) just after each call, in order.
#pragma once
#include <cstdint>
#include <string>

struct InserterSettingsData {
    std::string ttiFolder;  // ends with a separator; empty: no folder
    std::string t42Path;    // empty: no stream
    int64_t seconds = 60;
    int64_t nextFullRun = 0;
    int64_t subtitlesAskedAt = 0;  // tick of a pending subtitles rewrite; 0 = none
};
extern InserterSettingsData InserterSettings;

// Start-up: [inserter] into the settings; the first full run 15 s from now.
void ReadInserterConfig();
// Main loop, last of the services: the pending subtitles rewrite, then the timed full run.
void RunInserter();
// The tick the inserter next wants a pass at (for the loop's wait); far ahead when off.
int64_t InserterNextDueMs();
// One full run: the pages coded and handed to the writer (the scheduler's "inserter" action
// too); how many.
int64_t WriteInserterOutput();
// One page, every subpage loaded at guest level, as a .tti file for the transmitter.
void WriteInserterTti(int64_t page, int64_t count, const std::string& path);
// A lobby chat line changed what the subtitles page shows.
void NoteSubtitlesChanged();
