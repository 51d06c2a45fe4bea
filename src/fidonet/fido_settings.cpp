// Reading the [fido] settings, the FidoNet links and the echo maps from the ini file.
#include "fidonet/fido_settings.h"

#include "core/ini.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"

// Turns the board's ini file into the shared settings, link list and echo maps that the other
// FidoNet code reads. LoadFidoSettings resets them all, fills in the [fido] values and then walks
// the sections, passing them to ReadLink or ReadMap by name. That order is needed because ReadLink
// builds a link's outbound folder from the outbound setting. The ini reader works on a selected
// section, so one is selected before its values are read.
FidoSettingsData FidoSettings;
std::vector<FidoLink> FidoLinks;
std::map<std::string, std::string> EchoAreaMap;
std::map<std::string, std::string> FileEchoMap;
bool LinkTlsWanted = false;

void ResetFidoSettings() {
    FidoSettings = FidoSettingsData{};
    // Dropping a link frees its call record, whose destructor joins the thread, so with a call
    // still running this waits for its end.
    FidoLinks.clear();
    EchoAreaMap.clear();
    FileEchoMap.clear();
    LinkTlsWanted = false;
}

std::string StoredEchoList(const std::string& value) {
    std::string s;
    for (char c : value)
        if (c != ' ' && c != '\t') s += c;
    s = UpperAscii(s);
    // For example "fsx_gen, Fsx_bot" is kept as ",FSX_GEN,FSX_BOT,".
    return s == "*" ? s : "," + s + ",";
}

bool EchoListCarries(const std::string& stored, const std::string& tag) {
    // The commas around the tag let only whole names match: GEN is not found in ",FSX_GEN,".
    return stored == "*" || stored.find("," + UpperAscii(tag) + ",") != std::string::npos;
}

namespace {

// The section is selected; false (and a log line) when its address does not parse.
bool ReadLink(const std::string& section, FidoLink& link) {
    const std::string text = IniString("address", "");
    link.host = IniString("host", "");
    link.port = IniInt("port", 24554);
    link.password = IniString("password", "");
    link.poll = IniInt("poll", 60);
    link.tls = IniInt("tls", 0);
    link.immediate = IniInt("immediate", 0);
    if (link.tls != 0) LinkTlsWanted = true;
    link.areas = StoredEchoList(IniString("areas", "*"));
    link.fileareas = StoredEchoList(IniString("fileareas", "*"));
    if (!ParseFidoAddress(text, link.address)) {
        LogLine("fido: [" + section + "] has no address: left out");
        return false;
    }
    link.addressText = FormatFidoAddress(link.address);
    std::string dotted = link.addressText;
    // The address becomes a single folder name, 21:1/5 giving 21.1.5; a slash left in it would
    // make two folder levels.
    for (char& c : dotted)
        if (c == ':' || c == '/' || c == '@') c = '.';
    link.outboundFolder = FidoSettings.outbound + dotted + "/";
    return true;
}

void ReadMap(std::map<std::string, std::string>& map) {
    // Keys are stored in capitals, the form BindEchoAreas compares tags in; of two keys differing
    // only in case, the later value stays.
    RewindIniKeys();
    while (NextIniKey()) map[UpperAscii(IniKeyName())] = IniKeyValue();
}

void ReadSections() {
    std::vector<std::string> sections;
    // All names are gathered before any section is selected, so the selecting below can't disturb
    // the walk.
    RewindIniSections();
    while (NextIniSection()) sections.push_back(IniSectionName());
    for (size_t i = 0; i < sections.size(); ++i) {
        const std::string& name = sections[i];
        // A repeated section name reads as its first section: one link, not two.
        bool repeated = false;
        for (size_t j = 0; j < i; ++j) repeated = repeated || sections[j] == name;
        if (repeated) continue;
        const std::string lower = LowerAscii(name);
        if (!SelectIniSection(name)) continue;
        if (lower.substr(0, 10) == "fido.link.") {
            FidoLink link;
            if (ReadLink(name, link)) FidoLinks.push_back(std::move(link));
        } else if (lower == "fido.fileareas") {
            ReadMap(FileEchoMap);
        } else if (lower == "fido.areas") {
            ReadMap(EchoAreaMap);
        }
    }
}

}  // namespace

void LoadFidoSettings() {
    ResetFidoSettings();
    if (!OpenIni(BoardSettings.iniPath)) return;
    FidoSettingsData& s = FidoSettings;
    const std::string fidoHome = BoardSettings.data_dir + "fido/";
    // Set before [fido] is looked for, so an ini file without that section still gives its links
    // an outbound folder.
    s.origin = BoardSettings.name;
    s.inbound = fidoHome + "in/";
    s.outbound = fidoHome + "out/";
    if (SelectIniSection("fido")) {
        const std::string text = IniString("address", "");
        s.domain = IniString("domain", "fidonet");
        s.inbound = EnsureTrailingSeparator(IniString("inbound", fidoHome + "in"));
        s.outbound = EnsureTrailingSeparator(IniString("outbound", fidoHome + "out"));
        s.binkp_port = IniPort("binkp_port", 24554);
        s.binkps_port = IniPort("binkps_port", 0);
        s.nodelist = IniString("nodelist", "");
        s.crash = IniInt("crash", 1);
        s.unsecure = IniInt("unsecure", 1);
        s.origin = IniString("origin", BoardSettings.name);
        s.autocreate = IniInt("autocreate", 1);
        s.netmail_level = IniInt("netmail_level", 50);
        FidoAddress own;
        // The other values are kept even when the address doesn't parse; only on, own and address
        // depend on it.
        if (ParseFidoAddress(text, own)) {
            s.on = true;
            s.own = own;
            s.address = FormatFidoAddress(own);
        }
    }
    ReadSections();
    CloseIni();
}
