// The web BBS posting, mail sending and upload actions.
#include "web/bbs/bbs_actions.h"

#include <algorithm>
#include <vector>

#include "accounts/badges.h"
#include "core/database.h"
#include "core/log.h"
#include "core/text.h"
#include "core/utf8.h"
#include "federation/shareable_names.h"
#include "files/file_areas.h"
#include "files/web_links.h"
#include "messages/mail.h"
#include "messages/message_base.h"
#include "messages/notices.h"
#include "messages/posting.h"
#include "messages/rights.h"
#include "platform/file_link.h"
#include "platform/files.h"
#include "web/http_params.h"
#include "web/web_server.h"

// Only the uploaded bytes go through this pointer; the FILES.BBS line is appended directly.
UploadWriteFunction UploadWriter = WriteNewFile;

namespace {

// UploadFromWeb turns away levels below this; 20 itself passes.
constexpr int64_t kNewUserLevel = 20;
constexpr size_t kMaxUploadName = 40;

// Browsers send form text with CR LF line ends, so "a\r\nb" is kept as "a\nb".
std::string WithoutCr(std::string text) {
    std::erase(text, '\r');
    return text;
}

bool IsBlank(const std::string& text) {
    return TrimSpaces(text).empty();
}

// Text that already ends in a line feed is left alone; empty text becomes a single line feed.
std::string EndWithLineFeed(std::string text) {
    if (text.empty() || text.back() != '\n') text += '\n';
    return text;
}

// The refusal of an upload's name, "" when it may be used: it is refused for its characters
// only when it is otherwise of a usable shape (a reserved name has none of the wrong ones).
std::string NameRefusal(const std::string& name) {
    if (IsShareableFileName(name, kMaxUploadName)) return "";
    const bool wrongCharacters = !std::all_of(name.begin(), name.end(), IsShareableNameChar);
    // A leading dot, an empty name or more than 40 characters gets the general refusal even when
    // wrong characters are present too, since changing those alone wouldn't make the name usable.
    if (wrongCharacters && !name.empty() && name[0] != '.' && Utf8Length(name) <= kMaxUploadName)
        return "Letters, digits, . - and _ only in the name.";
    return "That name can't be used.";
}

}  // namespace

// Returns the location to go to in each case. The right to write is checked before anything is
// stored, with the level and user id taken from the session and not from the form.
std::string PostFromWeb(const WebSession& session, const HttpConnection& http) {
    const int64_t area = LeadingInteger(FormField(http, "area"));
    // Trimmed before it is cut, so leading spaces don't use up the 30 characters.
    std::string to = FirstChars(TrimSpaces(FormField(http, "to")), 30);
    const std::string subject = FirstChars(TrimSpaces(FormField(http, "subject")), 72);
    std::string body = WithoutCr(FormField(http, "body"));
    int64_t replyTo = LeadingInteger(FormField(http, "replyto"));
    if (!CanWriteArea(area, session.level, session.userId)) return "/bbs";
    if (subject.empty() || IsBlank(body)) return "/bbs/post?area=" + std::to_string(area);
    if (to.empty()) to = "All";
    // A reply hangs only on a message of the same area, so no post (nor its alerts) joins a
    // thread of an area the writer may not read.
    MessageRow parent;
    if (replyTo != 0 && !(LoadMessage(replyTo, parent) && parent.area == area)) replyTo = 0;
    // The signature's separator has to start on a line of its own.
    body = EndWithLineFeed(body);
    const std::string signature =
        QueryText("SELECT signature FROM users WHERE id = :u", {{":u", session.userId}});
    // "-- " with its trailing space is the customary signature separator. It is added after the
    // blank test above, so a signature can't make an empty message pass.
    if (!signature.empty()) body += "-- \n" + signature + "\n";
    const PostOutcome outcome =
        PostMessage(area, session.userId, session.handle, to, subject, body, replyTo);
    const std::string areaPath = "/bbs/area/" + std::to_string(area);
    // A negative outcome is a held message, 0 means nothing was posted, and a positive one is the
    // new message's id. Held and rejected posts return before the alert and the last-read mark
    // below.
    if (outcome < 0) return areaPath + "?note=held";
    if (outcome == 0) return PostOutcomeWord == "rejected" ? areaPath + "?note=rejected" : areaPath;
    LogLine("web: " + session.handle + " posted in " + AreaName(area));
    NotifyAddressee(area, session.handle, to);
    // Moves the writer's own mark up to the new message, so it doesn't come up as unread for its
    // author.
    RaiseLastRead(session.userId, area, outcome);
    return "/bbs/msg/" + std::to_string(outcome);
}

std::string SendMailFromWeb(const WebSession& session, const HttpConnection& http) {
    const std::string to = TrimSpaces(FormField(http, "to"));
    const std::string subject = FirstChars(TrimSpaces(FormField(http, "subject")), 72);
    const std::string body = WithoutCr(FormField(http, "body"));
    const int64_t toUser = UserIdByHandle(to);
    // Takes the writer back to the form with the addressee filled in; it is percent-encoded
    // because a handle may hold spaces or other characters with a meaning in a query.
    const std::string again = "/bbs/mail/new?to=" + PercentEncodeLink(to);
    if (toUser == 0) return again + "&bad=1";
    if (subject.empty() || IsBlank(body)) return again;
    if (DeliverMail(session.userId, session.handle, toUser, subject, EndWithLineFeed(body), "") !=
        0)
        LogLine("web: " + session.handle + " sent mail to " + HandleByUserId(toUser));
    return "/bbs/mail?sent=1";
}

std::string UploadFromWeb(const WebSession& session, const HttpConnection& http,
                          const std::string& query) {
    const std::string area = QueryParam(query, "area");
    const std::string name = TrimSpaces(QueryParam(query, "name"));
    // Control characters are removed because the description becomes part of one line in
    // FILES.BBS, where a line break would start another entry.
    const std::string desc = TrimSpaces(StripControlChars(QueryParam(query, "desc")));
    if (session.level < kNewUserLevel) return "Uploads are for members.";
    std::vector<std::string> areas;
    ListFileAreas(areas, -1, 0);
    // The area must match a listed name exactly before it is used to find a folder, and the caller
    // needs upload rights there. Both failures give the same answer.
    if (std::find(areas.begin(), areas.end(), area) == areas.end() ||
        !CanUploadToArea(area, session.level, session.userId))
        return "There's no such file area.";
    if (std::string refusal = NameRefusal(name); !refusal.empty()) return refusal;
    const std::string folder = FileAreaPath(area) + "/";
    // Gives a clear answer early; the writer below still has to find the name free.
    if (PathExists(folder + name)) return "There's a file called that already.";
    const std::string_view bytes = HttpBody(http);
    if (bytes.empty()) return "Nothing came.";
    // Written under a hidden name and linked into place only while the name is free, so a
    // failed write or a name taken meanwhile leaves nothing behind.
    if (!UploadWriter(folder + name, bytes.data(), bytes.size())) return "It couldn't be written.";
    const int64_t size = static_cast<int64_t>(bytes.size());
    // Listed only once the file is in place, so a failed write leaves no entry without a file.
    AppendToFile(folder + "FILES.BBS",
                 PadFileName(name) + " " + desc + " [" + session.handle + "]\r\n");
    AddToUserInt(session.userId, "uploads", 1);
    NotifyAll("|13** " + session.handle + " uploaded " + name + " (from the web) **", 0);
    LogLine("web: " + session.handle + " uploaded " + area + "/" + name + " (" +
            std::to_string(size) + " bytes)");
    AwardBadges(session.userId);
    return "Uploaded: " + name + " is in " + area + " (" + ByteSizeText(size) + "). Thank you!";
}
