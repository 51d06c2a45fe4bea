// The live links between boards (Orvlink). Only the settings are read so far; the links
// themselves are not built yet, so the pumps do nothing.
#pragma once
#include <string>

struct OrvlinkSettingsData {
    // This board's name on the board network: [orvlink] name, by default the board's name.
    std::string name;
};
extern OrvlinkSettingsData OrvlinkSettings;

// Reads [orvlink].
void LoadBoardLinkConfig();
// Runs the links.
void PumpBoardLinks();
// Sends info events, ends dead visits and sends files.
void PumpLinkInfoAndFiles();
