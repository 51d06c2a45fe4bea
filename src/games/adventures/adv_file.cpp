// The .adv reader of adv_file.h: a header of keys, then room, item and rule blocks of keys.
#include "games/adventures/adv_file.h"

#include <algorithm>

#include "core/text.h"
#include "core/utf8.h"
#include "platform/files.h"

// Parses .adv files into records and keeps the results for reuse. ReadAdventure compares path and
// modification time with LoadedAdventure, then with ParkedAdventures, and parses the file when
// neither is current. ParseAdventureText resets its target and feeds the text line by line to
// Reader, which remembers the open block and sends each key to the record it belongs to. A new
// adventure is built aside and moved into LoadedAdventure at the end, so a failed read leaves the
// loaded one as it was. References into LoadedAdventure must not be kept across a read of another
// adventure.
Adventure LoadedAdventure;

namespace {
bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Drops inner blanks too, so "north = hall, up = attic" becomes "north=hall,up=attic" and later
// searches need not allow for spacing.
std::string WithoutBlanks(std::string_view text) {
    std::string out;
    for (char c : text)
        if (!IsBlank(c)) out += c;
    return out;
}

// TrimBlanks without a copy, for the reader's hot path.
std::string_view Trimmed(std::string_view text) {
    size_t a = 0, b = text.size();
    while (a < b && IsBlank(text[a])) ++a;
    while (b > a && IsBlank(text[b - 1])) --b;
    return text.substr(a, b - a);
}

// Anything but "yes", in either case, counts as no, including an empty value.
bool IsYes(std::string_view value) {
    return LowerAscii(value) == "yes";
}

// Adds the value of a repeatable text key: its unescaped text and the separator.
void AddText(std::string& to, std::string_view value, char separator) {
    // The separator follows each piece, so two desc lines join with a blank between them. The one
    // left at the end is trimmed when the text is shown.
    to += UnescapeAdvText(value);
    to += separator;
}

// The block that the next key line belongs to. Ignored takes the keys of an unknown block, so they
// don't land in the record before it.
enum class Block { Header, Room, Item, Rule, Ignored };

struct Reader {
    Adventure& adv;
    Block block = Block::Header;
    // Points into the rooms map, whose entries stay put as others are added. Items and rules sit
    // in vectors that may reallocate, so their keys go through back() instead.
    AdvRoom* room = nullptr;

    void Header(std::string_view line) {
        const size_t blank = line.find_first_of(" \t");
        // Without a blank, find_first_of gives npos and the whole line is the kind, leaving the id
        // empty.
        const std::string kind = AdvLower(line.substr(0, blank));
        std::string id;
        if (blank != std::string_view::npos) {
            const std::string_view rest = Trimmed(line.substr(blank));
            // Only the first word is the id: "Room Hall of stone" opens the room "hall".
            id = AdvLower(rest.substr(0, rest.find_first_of(" \t")));
        }
        if (kind == "room") {
            block = Block::Room;
            // A room id met again reopens the same room: its desc lines add to the earlier ones,
            // while its other keys replace them.
            room = &adv.rooms[id];
        } else if (kind == "item") {
            block = Block::Item;
            AdvItem item;
            item.id = id;
            // The id is its own first alias, and the commas on both sides let a search match whole
            // aliases.
            item.aliases = "," + id + ",";
            adv.items.push_back(item);
        } else if (kind == "rule") {
            block = Block::Rule;
            adv.rules.emplace_back();
        } else {
            block = Block::Ignored;
        }
    }

    void HeaderKey(const std::string& key, std::string_view v) {
        if (key == "title")
            adv.title = v;
        else if (key == "author")
            adv.author = v;
        else if (key == "start")
            adv.start = AdvLower(v);
        else if (key == "intro")
            AddText(adv.intro, v, '\n');
        else if (key == "win")
            AddText(adv.win, v, '\n');
        else if (key == "score")
            adv.maxScore = TypedNumber(v);
    }

    void RoomKey(const std::string& key, std::string_view v) {
        if (key == "name")
            room->name = v;
        else if (key == "desc")
            AddText(room->desc, v, ' ');
        else if (key == "exits")
            room->exits = AdvLower(WithoutBlanks(v));
        else if (key == "dark")
            room->dark = IsYes(v);
    }

    void ItemKey(const std::string& key, std::string_view v) {
        AdvItem& item = adv.items.back();
        if (key == "name") {
            item.name = v;
        } else if (key == "alias") {
            std::string alias = AdvLower(v);
            // Blanks after a comma go, while those inside an alias stay: "brass lamp, light"
            // becomes "brass lamp,light". The search resumes at the same comma, so a run of
            // several blanks is removed one by one.
            for (size_t at = alias.find(", "); at != std::string::npos; at = alias.find(", ", at))
                alias.erase(at + 1, 1);
            item.aliases += alias + ",";
        } else if (key == "desc") {
            AddText(item.desc, v, ' ');
        } else if (key == "at") {
            item.location = AdvLower(v);
        } else if (key == "light") {
            item.light = IsYes(v);
        } else if (key == "fixed") {
            item.fixed = IsYes(v);
        } else if (key == "read") {
            AddText(item.read, v, ' ');
        }
    }

    void RuleKey(const std::string& key, std::string_view v) {
        AdvRule& rule = adv.rules.back();
        if (key == "match") {
            // Match lines add up, each closed by "|": "take lamp" and "get lamp" give "take
            // lamp|get lamp|". MatchesCommand splits them there.
            rule.match += AdvLower(v) + "|";
            return;
        }
        if (key == "on") {
            rule.on = AdvLower(v);
            return;
        }
        if (key == "say") {
            AddText(rule.say, v, ' ');
            return;
        }
        if (key == "fail") {
            AddText(rule.fail, v, ' ');
            return;
        }
        if (key == "score") {
            rule.score = TypedNumber(v);
            return;
        }
        if (key == "end") {
            rule.end = AdvLower(v);
            return;
        }
        // Pairs each list key with the AdvRule field it fills. A repeated list key replaces the
        // earlier list, unlike match, say and fail, which grow.
        const struct {
            const char* key;
            std::string AdvRule::*field;
        } kLists[] = {
            {"where", &AdvRule::where}, {"need", &AdvRule::need},     {"here", &AdvRule::here},
            {"if", &AdvRule::ifFlags},  {"unless", &AdvRule::unless}, {"set", &AdvRule::set},
            {"clear", &AdvRule::clear}, {"open", &AdvRule::open},     {"move", &AdvRule::move}};
        for (const auto& list : kLists)
            if (key == list.key) rule.*list.field = AdvLower(WithoutBlanks(v));
    }

    void Line(std::string_view raw) {
        const std::string_view line = Trimmed(raw);
        if (line.empty() || line[0] == '#') return;
        const size_t colon = line.find(':');
        // The colon tells the two kinds of line apart: with one it is a key and value, without one
        // it opens a block.
        if (colon == std::string::npos) {
            Header(line);
            return;
        }
        const std::string key = AdvLower(Trimmed(line.substr(0, colon)));
        std::string_view value = line.substr(colon + 1);
        // A note needs two blanks before its "#", so "Room #5" keeps its number while "yes  # lit"
        // becomes "yes".
        const size_t note = value.find("  #");
        if (note != std::string_view::npos) value = value.substr(0, note);
        const std::string_view v = Trimmed(value);
        switch (block) {
            case Block::Header:
                HeaderKey(key, v);
                break;
            case Block::Room:
                RoomKey(key, v);
                break;
            case Block::Item:
                ItemKey(key, v);
                break;
            case Block::Rule:
                RuleKey(key, v);
                break;
            case Block::Ignored:
                break;
        }
    }
};

// The adventures read before the loaded one, by path: a command in one of them takes its
// adventure back from here while its file's time is unchanged, rather than reading it again.
std::map<std::string, Adventure> ParkedAdventures;

// The start id is lower case like the room keys, so a plain lookup is enough.
bool Usable(const Adventure& adv) {
    return !adv.start.empty() && adv.rooms.count(adv.start) > 0;
}
}  // namespace

std::string TrimBlanks(std::string_view text) {
    return std::string(Trimmed(text));
}

std::string AdvLower(std::string_view text) {
    // Most of a file is ASCII, and its case is folded byte by byte.
    bool ascii = true;
    // The cast matters where char is signed: bytes from 0x80 up would be negative there and pass
    // as ASCII.
    for (char c : text) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return LowerAscii(text);
    std::u32string chars = DecodeUtf8(text);
    for (char32_t& c : chars) c = LowerCodePoint(c);
    return ToUtf8(chars);
}

std::string UnescapeAdvText(std::string_view text) {
    std::string s = TrimBlanks(text);
    // The search moves on past the line feed just written, so the loop always advances.
    for (size_t at = s.find("\\n"); at != std::string::npos; at = s.find("\\n", at + 1))
        s.replace(at, 2, "\n");
    return s;
}

const AdvRoom& AdvRoomById(const std::string& id) {
    // Static, so the reference given for an unknown id stays valid after the call.
    static const AdvRoom kNoRoom;
    const auto it = LoadedAdventure.rooms.find(id);
    return it == LoadedAdventure.rooms.end() ? kNoRoom : it->second;
}

void ParseAdventureText(std::string_view text, const std::string& defaultTitle, Adventure& out) {
    out.rooms.clear();
    out.items.clear();
    out.rules.clear();
    out.title = defaultTitle;
    out.author.clear();
    out.start.clear();
    out.intro.clear();
    out.win.clear();
    out.maxScore = 0;
    // Declared outside the if because text becomes a view of it and is read until the end of the
    // function.
    std::string withoutCr;
    // Carriage returns don't count as blanks here, so one left at a line's end would turn "yes"
    // into a value IsYes rejects.
    if (text.find('\r') != std::string_view::npos) {
        withoutCr.reserve(text.size());
        for (char c : text)
            if (c != '\r') withoutCr += c;
        text = withoutCr;
    }
    Reader reader{out};
    // The last line needs no line feed: end becomes the size, and start then passes it and ends
    // the loop. A final line feed yields one more empty line, which Reader skips.
    for (size_t start = 0; start <= text.size();) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        reader.Line(text.substr(start, end - start));
        start = end + 1;
    }
}

bool ReadAdventure(const std::string& path) {
    Adventure& adv = LoadedAdventure;
    // Taken before the file is read, so a change made during the read leaves an older time on
    // record and causes a fresh read next time.
    const FileFacts facts = StatFile(path);
    // An adventure without a valid start room also stays loaded, so asking again gives false
    // without parsing it again.
    if (facts.exists && path == adv.path && facts.modifiedNanos == adv.fileTime) return Usable(adv);
    const auto parked = ParkedAdventures.find(path);
    const bool parkedFresh = parked != ParkedAdventures.end() && facts.exists &&
                             parked->second.fileTime == facts.modifiedNanos;
    Adventure wanted;
    if (parkedFresh) {
        wanted = std::move(parked->second);
    } else {
        std::string bytes;
        // Returns before anything shared is touched; so far only local values have been filled.
        if (facts.folder || !ReadWholeFile(path, bytes) || bytes.empty()) return false;
        std::string title = PathFileName(path);
        const size_t dot = title.rfind('.');
        // Cuts at the last dot: "old.house.adv" gives the title "old.house".
        if (dot != std::string::npos) title.resize(dot);
        ParseAdventureText(DecodeTextBytes(bytes, TextEncoding::Utf8), title, wanted);
        wanted.path = path;
        wanted.fileTime = facts.modifiedNanos;
    }
    // Fresh or stale, the parked copy goes: its contents were either moved out above or replaced
    // by a new parse.
    if (parked != ParkedAdventures.end()) ParkedAdventures.erase(parked);
    // The outgoing adventure is parked under its own path before being overwritten. An older
    // version of the same file is not parked.
    if (!adv.path.empty() && adv.path != path) ParkedAdventures[adv.path] = std::move(adv);
    adv = std::move(wanted);
    return Usable(adv);
}

void ListAdventureFiles(std::vector<std::string>& out) {
    out.clear();
    for (const std::string& name : ListFolder(kAdventuresFolder, "*.adv")) {
        const std::string path = kAdventuresFolder + name;
        const FileFacts facts = StatFile(path);
        // A folder whose name ends in .adv is passed over.
        if (facts.exists && !facts.folder) out.push_back(path);
    }
    // What was kept of a file no longer there goes.
    std::erase_if(ParkedAdventures, [&out](const auto& kept) {
        return std::find(out.begin(), out.end(), kept.first) == out.end();
    });
}
