// Placeholder: the settings reader lands with the ini reader.
#include "core/settings.h"

BoardSettingsData BoardSettings;
std::map<std::string, int64_t> DailyTimeTable;
std::vector<DoorDef> DoorDefs;
std::vector<SerialLine> SerialLines;

bool ReadConfig(const std::string& path) {
    BoardSettings.iniPath = path;
    return true;
}
void ReadSecurityConfig() {}
void ResetBoardSettings() {
    BoardSettings = BoardSettingsData{};
    DailyTimeTable.clear();
    DoorDefs.clear();
    SerialLines.clear();
}
