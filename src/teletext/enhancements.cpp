// Stand-in until the enhancement interpreter is built: X/28 colours, row colours and side panels
// already work without it.
#include "teletext/enhancements.h"

void ApplyEnhancements(TeletextPage&) {}
