// The [fido] settings the mail screens and the editors' save step read: whether FidoNet is on
// (the own address parses), the own address, the lowest level that may start netmail,
// whether netmail may go straight to a node, and the links of the [fido.link.N] sections.
// Read once at start-up; only read afterwards. Owned by fido_settings.cpp; ResetFidoSettings
// puts the defaults back (tests). FidoLinks keeps the sections' file order and holds only
// links whose address parsed.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "fidonet/address.h"

struct FidoSettingsData {
    // True only when `address` parsed as a valid FidoAddress.
    bool on = false;
    FidoAddress own;
    // The own address in its written form (a domain after "@" dropped); empty when off.
    std::string address;
    int64_t netmail_level = 50;
    // 1: netmail to a node that is not a link may go straight to it; 0: always via the links.
    int64_t crash = 1;
};

extern FidoSettingsData FidoSettings;

// One system mail is swapped with, from a section whose name begins "fido.link." (any case).
struct FidoLink {
    std::string addressText;  // FormatFidoAddress of address
    FidoAddress address;
    std::string host;  // empty: the link calls in and is never called
    int64_t port = 24554;
};

// The links in the order their sections stand in the ini file; the first is the uplink.
extern std::vector<FidoLink> FidoLinks;

// Reads [fido] and the link sections from the board's ini file (BoardSettings.iniPath).
// Without the file or the section FidoNet stays off and the rest keeps its defaults; a link
// section without a valid address is logged and left out.
void LoadFidoSettings();
void ResetFidoSettings();
