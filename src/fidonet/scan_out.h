// The scan-out's parts other FidoNet code shares: whether a link carries an echo, the crash
// destinations (nodes reached straight from their nodelist host) and writing a link's packet
// out as an ArcMail bundle. Main thread only.
#pragma once
#include <list>
#include <string>
#include <vector>

#include "fidonet/address.h"
#include "fidonet/fido_settings.h"

// Records never move while listed: a call thread may hold a reference to one.
extern std::list<FidoLink> CrashDestinations;

bool LinkCarriesEcho(const FidoLink& link, const std::string& tag);
// Writes an outbound file under path + ".tmp" and renames it into place, so no call sends it
// half written; false (nothing left) otherwise.
bool WriteOutboundFile(const std::string& path, const std::string& bytes);
// The listed crash destination of the address, else a new one when the nodelist gives the
// node a BinkP host, else null.
FidoLink* CrashDestinationFor(const FidoAddress& address);
// Closes the link's packet and writes it into its outbound folder as a bundle (a plain .pkt
// when the zip can't be made), under a .tmp name renamed when complete. Nothing when the
// packet is empty. The path written is appended to written when given; false when neither
// form could be written (the log says "can't write in ..."). The packet is emptied either way.
bool FlushLinkPacket(FidoLink& link, std::vector<std::string>* written = nullptr);
// Tests: forgets the crash destinations.
void ResetCrashDestinations();
