// The [orvlink] settings; the links' pumps are empty until this part of the server is built.
#include "federation/orvlink.h"

#include "core/ini.h"
#include "core/settings.h"

OrvlinkSettingsData OrvlinkSettings;

void LoadBoardLinkConfig() {
    OrvlinkSettings = {};
    OrvlinkSettings.name = BoardSettings.name;
    if (!OpenIni(BoardSettings.iniPath)) return;
    if (SelectIniSection("orvlink")) OrvlinkSettings.name = IniString("name", BoardSettings.name);
    if (OrvlinkSettings.name.empty()) OrvlinkSettings.name = BoardSettings.name;
    CloseIni();
}

void PumpBoardLinks() {}
void PumpLinkInfoAndFiles() {}
