// The inserter for a real teletext transmitter: ReadInserterConfig reads [inserter]; RunInserter
// writes the page folder and T42 stream on time. Not built yet: both do nothing.
#pragma once

void ReadInserterConfig();
void RunInserter();
// Writes the inserter's output now (the scheduler's "inserter" action); nothing yet.
void WriteInserterOutput();
// A lobby chat line changed what the subtitles page shows; nothing until the inserter is built.
void NoteSubtitlesChanged();
