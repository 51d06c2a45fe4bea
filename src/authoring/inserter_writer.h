// The inserter's writer thread: the loop codes a run's files into buffers and hands them over
// in batches; one thread writes them (inserter_files.h) in the order they came, so a later run
// or subtitles rewrite never lands before an earlier one. It touches no board state: only the
// bytes handed to it and what is kept of its own writes.
#pragma once
#include <string>
#include <vector>

struct InserterFile {
    // A page file: a name in the batch's folder, left alone when unchanged. Otherwise a whole
    // path (the stream), replaced whole at every write.
    std::string name;
    std::string bytes;
    bool page = true;
};

struct InserterBatch {
    // Ends with a separator, or empty: a page file's name is then its whole path. The folder is
    // opened once for the batches of a run and closed after the one that ends it.
    std::string folder;
    std::vector<InserterFile> files;
    bool endsRun = true;
    bool forget = false;  // what is kept of earlier writes dropped first (the settings changed)
};

// Queues the batch after those waiting (the thread starts with the first batch).
void QueueInserterBatch(InserterBatch batch);
// Blocks until every batch queued so far has landed: for shutdown, tests and tools.
void FinishInserterWrites();
// The buffers the writer is done with, for the next run's files (their capacity is what is
// reused): page files' into pages, the largest other into whole (left as it is when none).
void TakeSpareInserterBuffers(std::vector<std::string>& pages, std::string& whole);
