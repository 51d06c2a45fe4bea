// What the editors' save step needs from FidoNet routing before the FidoNet services land.
// Stand-in: the FidoNet code takes this over.
#pragma once
#include <string>

// True when netmail to the address (zone:net/node.point as typed) is called straight: the
// address parses, is none of the links, [fido] crash is on, it has no point, and the nodelist
// gives the node a BinkP host. Otherwise the row waits for the next call through the links.
bool NetmailGoesDirect(const std::string& address);
