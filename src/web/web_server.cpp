// Empty bodies until this part of the server is built.
#include "web/web_server.h"

void PumpWebOutput() {}
