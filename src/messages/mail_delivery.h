// Which way a netmail the editors' save step has queued will go: straight to the node as
// crash mail, or through the links on their next call. Only says; the FidoNet services
// make the call. Main thread only.
#pragma once
#include <string>

// True when netmail to the address (zone:net/node.point as written in netmail_out) is called
// straight: the address parses, is none of the links, [fido] crash is on, it has no point,
// and the nodelist gives the node a BinkP host. Otherwise the row waits for the next call
// through the links.
bool NetmailGoesDirect(const std::string& address);
