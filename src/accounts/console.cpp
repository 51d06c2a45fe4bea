// Empty bodies until this part of the server is built.
#include "accounts/console.h"

void ServiceConsole() {}
