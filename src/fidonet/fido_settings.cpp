// Reading the [fido] settings from the ini file.
#include "fidonet/fido_settings.h"

#include "core/ini.h"
#include "core/settings.h"

FidoSettingsData FidoSettings;

void ResetFidoSettings() {
    FidoSettings = FidoSettingsData{};
}

void LoadFidoSettings() {
    ResetFidoSettings();
    if (!OpenIni(BoardSettings.iniPath)) return;
    if (SelectIniSection("fido")) {
        const std::string text = IniString("address", "");
        FidoSettings.crash = IniInt("crash", 1);
        FidoSettings.netmail_level = IniInt("netmail_level", 50);
        FidoAddress own;
        if (ParseFidoAddress(text, own)) {
            FidoSettings.on = true;
            FidoSettings.own = own;
            FidoSettings.address = FormatFidoAddress(own);
        }
    }
    CloseIni();
}
