// Serial ports and modems: ServiceSerialPorts reads, writes and answers calls on each port every
// pass. Not built yet: does nothing.
#pragma once

void ServiceSerialPorts();
