// The table of the ini's sections and keys and the walk that holds the file against it. The
// table says what each set-up does with a value (the clamps of the board settings, the words a
// choice takes and what any other word acts as), so every line names what is used instead.
// Sections whose keys are names ([schedule], [time], [gateway], the FidoNet maps, the feeds)
// take any key, the schedule's and the gateway's values read as those set-ups read them;
// sections with a suffix ([door.NAME], [serial.N], [fido.link.N], [orvlink.link.N]) match by
// their prefix.
#include "core/settings_check.h"

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "core/ini.h"
#include "core/log.h"
#include "core/page_number.h"
#include "core/scheduler.h"
#include "core/settings.h"
#include "core/text.h"

namespace {

enum class Kind {
    Text,        // anything, folders too
    Number,      // an integer, held to [low, high]
    Port,        // a listener's port: 0 turns it off
    LinkPort,    // the port a link is called on
    Page,        // a page number 100-8FF, else 100
    PageOrNone,  // a page number, or 0 for none
    Word,        // one of words; any other acts as fallback
    TlsFile,     // a PEM file or "auto", checked as a pair after the section
    Schedule,    // "time, days, action[, text]"
    Gateway      // "name, host, port[, utf8]"
};

struct KeyRule {
    const char* key;
    Kind kind = Kind::Text;
    int64_t low = INT64_MIN, high = INT64_MAX;
    const char* words = nullptr;  // Word: "mask hold reject"
    const char* fallback = nullptr;
};

// Keys that are names: any, those starting "news" or "weather", or levels (numbers).
enum class NamedKeys { None, Any, Feeds, Levels };

struct SectionRule {
    const char* name;  // lower case; ending in "." it is a prefix that a suffix follows
    std::vector<KeyRule> keys;
    NamedKeys named = NamedKeys::None;
    Kind namedKind = Kind::Text;
    int highestNumber = 0;  // above 0: the suffix is a number from 1 to this
};

KeyRule Num(const char* key, int64_t low = INT64_MIN, int64_t high = INT64_MAX) {
    return {key, Kind::Number, low, high};
}
KeyRule Port(const char* key) {
    return {key, Kind::Port};
}
KeyRule Choice(const char* key, const char* words, const char* fallback) {
    return {key, Kind::Word, INT64_MIN, INT64_MAX, words, fallback};
}

const std::vector<SectionRule>& Rules() {
    static const std::vector<SectionRule> rules = {
        {"system",
         {{"name"},
          {"sysop"},
          {"location"},
          {"hostname"},
          {"data_dir"},
          {"pages_dir"},
          {"screens_dir"},
          {"files_dir"},
          {"bulletins_dir"},
          Num("max_nodes", 1, 64),
          Num("idle_minutes"),
          Num("new_user_level"),
          Num("guest"),
          {"start_page", Kind::Page},
          Num("log_days"),
          {"qwk_id"},
          Num("qwk_max", 10)}},
        {"network",
         {{"bind"},
          Port("telnet_port"),
          Port("raw_port"),
          Port("viewdata_port"),
          Port("minitel_port"),
          Port("http_port"),
          Port("ssh_port"),
          Port("rlogin_port"),
          Port("gopher_port"),
          Port("finger_port"),
          Port("nntp_port"),
          Port("pop3_port"),
          Port("smtp_port"),
          Port("irc_port"),
          Num("web_sysop")}},
        {"tls",
         {{"key", Kind::TlsFile},
          {"cert", Kind::TlsFile},
          Port("nntps_port"),
          Port("pop3s_port"),
          Port("smtps_port"),
          Port("ircs_port"),
          Port("gemini_port"),
          Num("plain_passwords"),
          Port("telnets_port"),
          Port("https_port")}},
        {"viewdata", {Num("responses"), {"telesoftware", Kind::PageOrNone}}},
        {"time", {}, NamedKeys::Levels, Kind::Number},
        {"door.",
         {{"name"},
          {"command"},
          {"args"},
          {"dir"},
          Num("level"),
          Choice("type", "stdio socket", "stdio"),
          {"desc"}}},
        {"serial.",
         {{"port"},
          Num("baud"),
          Choice("mode", "ansi viewdata minitel", "ansi"),
          Num("modem"),
          {"init"}}},
        {"security",
         {Num("max_connects"),
          Num("autoban_minutes"),
          Num("login_fails"),
          {"allow"},
          Num("account_fails"),
          Num("max_per_address"),
          Num("max_web"),
          Num("login_minutes")}},
        {"backup", {Num("hour"), Num("keep", 1), {"folder"}}},
        {"schedule", {}, NamedKeys::Any, Kind::Schedule},
        {"console", {Choice("screen", "yes no", "no")}},
        {"feeds", {Num("stories", 1, 20), {"open_meteo"}}, NamedKeys::Feeds},
        {"moderation",
         {{"words"}, Choice("action", "mask hold reject", "mask"), Num("trusted_level")}},
        {"quiz", {{"file"}}},
        {"zuravirad", {Num("season_days")}},
        {"hangman", {{"file"}}},
        {"league", {{"echo"}, Num("hour")}},
        {"orvlink", {{"secret"}, {"name"}, Port("port"), {"rooms"}, {"files"}}},
        // The board calls the links [orvlink.link.1] to [orvlink.link.30].
        {"orvlink.link.", {{"host"}, {"port", Kind::LinkPort}}, NamedKeys::None, Kind::Text, 30},
        {"activitypub", {{"domain"}, {"scheme"}}},
        {"inserter", {{"tti_folder"}, {"t42"}, Num("seconds", 10)}},
        {"gateway", {}, NamedKeys::Any, Kind::Gateway},
        {"fido",
         {{"address"},
          {"domain"},
          {"inbound"},
          {"outbound"},
          Port("binkp_port"),
          Port("binkps_port"),
          {"nodelist"},
          Num("crash"),
          Num("unsecure"),
          {"origin"},
          Num("autocreate"),
          Num("netmail_level")}},
        {"fido.link.",
         {{"address"},
          {"host"},
          {"port", Kind::LinkPort},
          {"password"},
          Num("poll"),
          Num("tls"),
          Num("immediate"),
          {"areas"},
          {"fileareas"}}},
        {"fido.areas", {}, NamedKeys::Any},
        {"fido.fileareas", {}, NamedKeys::Any},
    };
    return rules;
}

// The rule of a section as written, or none; outOfRange is set for a numbered suffix the board
// never reads.
const SectionRule* FindRule(const std::string& section, bool* outOfRange = nullptr) {
    const std::string lower = LowerAscii(section);
    for (const SectionRule& rule : Rules()) {
        const std::string name = rule.name;
        if (name.back() != '.') {
            if (lower == name) return &rule;
            continue;
        }
        if (lower.compare(0, name.size(), name) != 0) continue;
        if (rule.highestNumber > 0) {
            const std::string suffix = lower.substr(name.size());
            const int64_t n = ParseIniInt(suffix);
            if (n < 1 || n > rule.highestNumber || std::to_string(n) != suffix) {
                if (outOfRange) *outOfRange = true;
                return nullptr;
            }
        }
        return &rule;
    }
    return nullptr;
}

const KeyRule* FindKey(const SectionRule& rule, const std::string& key) {
    const std::string lower = LowerAscii(key);
    for (const KeyRule& k : rule.keys)
        if (lower == k.key) return &k;
    return nullptr;
}

bool IsNamedKey(const SectionRule& rule, const std::string& key) {
    const std::string lower = LowerAscii(key);
    switch (rule.named) {
        case NamedKeys::Any:
        case NamedKeys::Levels:
            return true;
        case NamedKeys::Feeds:
            return lower.rfind("news", 0) == 0 || lower.rfind("weather", 0) == 0;
        case NamedKeys::None:
            break;
    }
    return false;
}

// An optional sign, then digits and nothing else.
bool IsWholeNumber(const std::string& text) {
    size_t i = !text.empty() && (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size()) return false;
    for (; i < text.size(); ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// "a, b or c" of the words "a b c".
std::string WordList(const std::string& words) {
    const std::vector<std::string> list = SplitWords(words, ' ');
    std::string out;
    for (size_t i = 0; i < list.size(); ++i)
        out += (i == 0 ? "" : i + 1 == list.size() ? " or " : ", ") + list[i];
    return out;
}

bool IsOneOf(const std::string& word, const std::string& words) {
    return (" " + words + " ").find(" " + word + " ") != std::string::npos && !word.empty() &&
           word.find(' ') == std::string::npos;
}

std::string PortProblem(const std::string& value, bool link) {
    const int64_t n = ParseIniInt(value);
    const bool usable = n >= 1 && n <= 65535;
    const std::string used = usable ? "port " + std::to_string(n) + " is used"
                             : link ? "the link can't be called"
                                    : "the listener is off";
    if (!IsWholeNumber(value)) return "isn't a number: " + used;
    if (usable || (n == 0 && !link)) return "";
    return "isn't a port (1-65535): " + used;
}

// A board of [gateway] as the gateway reads it: the fields between commas, a last one of utf8
// taken off, need a name (which may hold commas), a host and a port (else 23).
std::string GatewayProblem(const std::string& value) {
    std::vector<std::string> fields = SplitAt(value, ',');
    for (std::string& field : fields) field = TrimSpaces(field);
    const std::string last = LowerAscii(fields.back());
    if (last == "utf8" || last == "utf-8") fields.pop_back();
    if (fields.size() < 3) return "isn't name, host, port: the board is left out";
    const std::string& port = fields.back();
    const int64_t n = ParseIniInt(port);
    const bool usable = n >= 1 && n <= 65535;
    const std::string used = (usable ? std::to_string(n) : "23") + " is used";
    if (!IsWholeNumber(port)) return "has a port that isn't a number: " + used;
    if (!usable) return "has a port outside 1-65535: " + used;
    return "";
}

// What is wrong with a value and what the board makes of it ("isn't a number: 1 is used");
// empty when the key takes it.
std::string ValueProblem(const KeyRule& rule, const std::string& value) {
    switch (rule.kind) {
        case Kind::Number: {
            const int64_t n = ParseIniInt(value);
            const int64_t used = n < rule.low ? rule.low : n > rule.high ? rule.high : n;
            const std::string usedText = std::to_string(used) + " is used";
            if (!IsWholeNumber(value)) return "isn't a number: " + usedText;
            if (n < rule.low) return "is less than " + std::to_string(rule.low) + ": " + usedText;
            if (n > rule.high) return "is more than " + std::to_string(rule.high) + ": " + usedText;
            return "";
        }
        case Kind::Port:
            return PortProblem(value, false);
        case Kind::LinkPort:
            return PortProblem(value, true);
        case Kind::Page:
            return ParsePageNumber(value) >= 0 ? "" : "isn't a page number (100-8FF): 100 is used";
        case Kind::PageOrNone:
            return value == "0" || ParsePageNumber(value) >= 0
                       ? ""
                       : "isn't a page number (100-8FF, or 0 for none): 0 (none) is used";
        case Kind::Word:
            if (IsOneOf(LowerAscii(value), rule.words)) return "";
            return "isn't " + WordList(rule.words) + ": " + rule.fallback + " is used";
        case Kind::Schedule:
            return ScheduleLineProblem(value);
        case Kind::Gateway:
            return GatewayProblem(value);
        case Kind::Text:
        case Kind::TlsFile:
            break;
    }
    return "";
}

bool IsAuto(const std::string& value) {
    return LowerAscii(value) == "auto";
}

struct Walk {
    std::string file;
    std::vector<std::string> problems;
    void Add(int line, const std::string& text) {
        problems.push_back(file + " line " + std::to_string(line) + ": " + text);
    }
};

// [tls] key and cert are taken as a pair: "auto" for either makes both the data folder's files,
// and without both there is no TLS.
struct TlsPair {
    std::string value[2];
    int line[2] = {0, 0};
};

void CheckTlsPair(Walk& walk, const TlsPair& tls) {
    static const char* const kNames[2] = {"key", "cert"};
    const bool given[2] = {!tls.value[0].empty(), !tls.value[1].empty()};
    for (int i = 0; i < 2; ++i) {
        const int other = 1 - i;
        const std::string shown =
            std::string("[tls] ") + kNames[i] + " = \"" + tls.value[i] + "\" isn't used: ";
        if (given[i] && !given[other]) {
            walk.Add(tls.line[i],
                     shown + kNames[other] + " is empty or missing, so there is no TLS");
        } else if (given[i] && !IsAuto(tls.value[i]) && IsAuto(tls.value[other])) {
            walk.Add(tls.line[i], shown + "with " + kNames[other] +
                                      " = auto both are the data folder's tls-key.pem and "
                                      "tls-cert.pem (made when missing)");
        }
    }
}

// The keys of one section, which NextIniSection has just made current.
void CheckSection(Walk& walk, const SectionRule& rule, const std::string& section) {
    std::map<std::string, int> seen;
    TlsPair tls;
    bool tlsSeen = false;
    RewindIniKeys();
    while (NextIniKey()) {
        const std::string key = IniKeyName(), value = IniKeyValue();
        const int line = IniKeyLineNumber();
        const std::string shown = "[" + section + "] " + key + " = \"" + value + "\"" +
                                  (rule.namedKind == Kind::Schedule ? ": " : " ");
        const KeyRule* k = FindKey(rule, key);
        if (!k && IsNamedKey(rule, key)) {
            if (rule.named == NamedKeys::Levels && !IsWholeNumber(key))
                walk.Add(line, "[" + section + "] \"" + key +
                                   "\" isn't a level: it counts as level " +
                                   std::to_string(ParseIniInt(key)));
            const std::string problem = ValueProblem(KeyRule{"", rule.namedKind}, value);
            if (!problem.empty()) walk.Add(line, shown + problem);
            continue;
        }
        if (!k) {
            walk.Add(line, key + " isn't a key of [" + section + "]: it is ignored");
            continue;
        }
        auto [at, first] = seen.emplace(k->key, line);
        if (!first) {
            walk.Add(line, "[" + section + "] " + key + " is set again: line " +
                               std::to_string(at->second) + "'s value is used");
            continue;
        }
        if (k->kind == Kind::TlsFile) {
            const int i = std::string(k->key) == "key" ? 0 : 1;
            tls.value[i] = value;
            tls.line[i] = line;
            tlsSeen = true;
            continue;
        }
        const std::string problem = ValueProblem(*k, value);
        if (!problem.empty()) walk.Add(line, shown + problem);
    }
    if (tlsSeen) CheckTlsPair(walk, tls);
}

std::vector<std::string> CheckOpenIni(const std::string& file) {
    Walk walk{file, {}};
    SelectIniSection("");
    RewindIniKeys();
    while (NextIniKey())
        walk.Add(IniKeyLineNumber(), IniKeyName() + " = \"" + IniKeyValue() +
                                         "\" stands before the first section: it is ignored");
    std::map<std::string, int> sections;
    RewindIniSections();
    while (NextIniSection()) {
        const std::string name = IniSectionName();
        const int line = IniSectionLineNumber();
        auto [at, first] = sections.emplace(LowerAscii(name), line);
        if (!first) {
            walk.Add(line, "[" + name + "] comes again: its keys are ignored (the one of line " +
                               std::to_string(at->second) + " is read)");
            continue;
        }
        bool outOfRange = false;
        const SectionRule* rule = FindRule(name, &outOfRange);
        if (rule) {
            CheckSection(walk, *rule, name);
        } else if (outOfRange) {
            walk.Add(line, "[" + name +
                               "] isn't read (links are [orvlink.link.1] to "
                               "[orvlink.link.30]): its keys are ignored");
        } else {
            walk.Add(line, "[" + name + "] isn't a section the board reads: its keys are ignored");
        }
    }
    std::vector<std::string>& problems = walk.problems;
    if (problems.size() > kIniProblemsListed) {
        const size_t rest = problems.size() - kIniProblemsListed;
        problems.resize(kIniProblemsListed);
        problems.push_back(file + ": " + CountedText(int64_t(rest), "more line") +
                           " the board can't use");
    }
    return problems;
}

}  // namespace

std::vector<std::string> CheckIniFile(const std::string& path) {
    if (!OpenIni(path)) {
        CloseIni();
        return {};
    }
    std::vector<std::string> problems = CheckOpenIni(path);
    CloseIni();
    return problems;
}

void ReportIniProblems() {
    for (const std::string& line : CheckIniFile(BoardSettings.iniPath)) LogLine(line);
}

bool IsKnownIniKey(const std::string& section, const std::string& key) {
    const SectionRule* rule = FindRule(section);
    return rule && (FindKey(*rule, key) || IsNamedKey(*rule, key));
}
