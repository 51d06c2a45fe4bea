// The page store while it is not built: no pages.
#include "teletext/page_store.h"

void ReloadPages() {}
void CheckPagesFolder() {}
int64_t TeletextPageCount() {
    return 0;
}
