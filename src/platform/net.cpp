// Placeholder socket layer until listeners land: never has an event.
#include "platform/net.h"

SocketEvent NextSocketEvent() { return {}; }
