// The [fido] settings the mail screens and the editors' save step read: whether FidoNet is on
// (the own address parses), the own address, the lowest level that may start netmail and
// whether netmail may go straight to a node. Read once at start-up; only read afterwards.
// Owned by fido_settings.cpp; ResetFidoSettings puts the defaults back (tests).
#pragma once
#include <cstdint>
#include <string>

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

// Reads [fido] from the board's ini file (BoardSettings.iniPath). Without the file or the
// section FidoNet stays off and the rest keeps its defaults.
void LoadFidoSettings();
void ResetFidoSettings();
