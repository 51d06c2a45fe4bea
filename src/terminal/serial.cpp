// Placeholder: nothing to do until this part of the server is built.
#include "terminal/serial.h"

void ServiceSerialPorts() {}
