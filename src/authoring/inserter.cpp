// Placeholder: nothing to do until this part of the server is built.
#include "authoring/inserter.h"

void ReadInserterConfig() {}
void RunInserter() {}
void WriteInserterOutput() {}
void NoteSubtitlesChanged() {}
