// Reading the [fido] settings and the FidoNet links from the ini file.
#include "fidonet/fido_settings.h"

#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"

FidoSettingsData FidoSettings;
std::vector<FidoLink> FidoLinks;

void ResetFidoSettings() {
    FidoSettings = FidoSettingsData{};
    FidoLinks.clear();
}

namespace {

// The section is selected; false (and a log line) when its address does not parse.
bool ReadLink(const std::string& section, FidoLink& link) {
    const std::string text = IniString("address", "");
    link.host = IniString("host", "");
    link.port = IniInt("port", 24554);
    if (!ParseFidoAddress(text, link.address)) {
        LogLine("fido: [" + section + "] has no address: left out");
        return false;
    }
    link.addressText = FormatFidoAddress(link.address);
    return true;
}

void ReadLinks() {
    std::vector<std::string> sections;
    RewindIniSections();
    while (NextIniSection()) sections.push_back(IniSectionName());
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::string& name = sections[i];
        // A repeated section name reads as its first section: one link, not two.
        bool repeated = false;
        for (size_t j = 0; j < i; ++j) repeated = repeated || sections[j] == name;
        if (repeated) continue;
        if (LowerAscii(name.substr(0, 10)) != "fido.link.") continue;
        if (!SelectIniSection(name)) continue;
        FidoLink link;
        if (ReadLink(name, link)) FidoLinks.push_back(link);
    }
}

}  // namespace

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
    ReadLinks();
    CloseIni();
}
