#include "web/bbs/pending_read.h"

// Not built yet: nothing is marked.
void MarkPendingRead(int64_t, const std::string&) {}
