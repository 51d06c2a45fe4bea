// Placeholder: nothing to do until this part of the server is built.
#include "teletext/page_store.h"

void ReloadPages() {}
void CheckPagesFolder() {}
