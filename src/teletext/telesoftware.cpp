// Until the programs are served, no page is a telesoftware page.
#include "teletext/telesoftware.h"

int64_t TelesoftwareFrame(Node&, int64_t, int64_t) {
    return 0;
}
