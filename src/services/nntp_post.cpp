// POST: an article from a logged-in caller, through the board's one posting entry.
#include "core/database.h"
#include "core/log.h"
#include "core/settings.h"
#include "core/text.h"
#include "core/utf8.h"
#include "messages/posting.h"
#include "messages/rights.h"
#include "services/mail_format.h"
#include "services/nntp.h"

namespace {

// Turns the data block collected after POST into one board message. Headers are checked in a fixed
// order, group, right to write, subject, then text, and the first failure queues a 441 and ends
// the call with nothing stored. The addressee and parent are worked out after that, because they
// only matter for an article that will be posted. The sign of the id PostMessage gives back
// decides the final reply.
constexpr int kSubjectChars = 72;

// The parent named by the last local message-id of References, when the poster may read it:
// a reply can't link into, or learn a writer's name from, an area the poster can't read.
int64_t ParentOf(const LineSession& s, const std::string& references) {
    // Walks the ids from the end, since the nearest parent stands last. With "<12@host> <15@host>
    // <99@other>" the foreign 99 is passed over and 15 decides: when 15 can't be read the result
    // is 0, and 12 is not tried.
    std::vector<std::string> ids;
    for (size_t p = 0; p < references.size();) {
        const size_t sp = references.find(' ', p);
        const std::string w =
            references.substr(p, sp == std::string::npos ? std::string::npos : sp - p);
        if (!w.empty()) ids.push_back(w);
        if (sp == std::string::npos) break;
        p = sp + 1;
    }
    const std::string local = "@" + BoardSettings.hostname + ">";
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        if (it->find(local) == std::string::npos) continue;
        const int64_t id = MessageNumberFromId(*it);
        return CanReadArticle(s, id) ? id : 0;
    }
    return 0;
}

}  // namespace

void PostNntpArticle(LineSession& s) {
    if (s.blockLen > kMaxBlockBytes) {
        QueueReplyLine(s, "441 That's too big");
        return;
    }
    const std::string headers = SplitHeaderBlock(s.blockBuf);
    NntpGroupRow target;
    bool found = false;
    const std::string groups = HeaderValue(headers, "Newsgroups");
    // A crossposted article is stored once, in the first listed group the session can read. If
    // that group can't be written to, the article is refused without trying the later names.
    for (size_t p = 0; !found;) {
        const size_t comma = groups.find(',', p);
        const std::string name = TrimSpaces(
            groups.substr(p, comma == std::string::npos ? std::string::npos : comma - p));
        found = SelectGroupByName(s, name, target);
        if (comma == std::string::npos) break;
        p = comma + 1;
    }
    if (!found) {
        QueueReplyLine(s, "441 No newsgroup here by that name");
        return;
    }
    if (!CanWriteArea(target.id, s.level, s.userId)) {
        QueueReplyLine(s, "441 You can't post in " + target.group);
        return;
    }
    // Decoding comes before trimming and cutting, so the limit counts readable characters and not
    // those of an encoded word.
    const std::string subject =
        FirstChars(TrimSpaces(DecodeHeaderWords(HeaderValue(headers, "Subject"))), kSubjectChars);
    if (subject.empty()) {
        QueueReplyLine(s, "441 An article needs a subject");
        return;
    }
    const std::string text = MessageBodyText(s.blockBuf, 0);
    if (TrimSpaces(text).empty()) {
        QueueReplyLine(s, "441 An article needs some text");
        return;
    }
    std::string to = TrimSpaces(DecodeHeaderWords(HeaderValue(headers, "X-Comment-To")));
    if (to.empty()) to = "All";
    const int64_t parent = ParentOf(s, HeaderValue(headers, "References"));
    // A reply addressed to nobody, or to "All", goes to the parent's writer.
    if (parent && to == "All")
        to = QueryText("SELECT fromname FROM messages WHERE id = :id", {{":id", parent}});
    // Zero means nothing was saved, a negative id that the article waits for approval, a positive
    // one that it is stored. Logging, notifying and the read mark follow only for a positive id.
    const int64_t id = PostMessage(target.id, s.userId, s.handle, to, subject, text, parent);
    if (id == 0) {
        QueueReplyLine(s, PostOutcomeWord == "rejected" ? "441 It has words this BBS doesn't allow"
                                                        : "441 It couldn't be saved");
        return;
    }
    if (id < 0) {
        QueueReplyLine(s, "240 Article received, and waiting for the sysop to approve it");
        return;
    }
    LogLine("nntp: " + s.handle + " posted in " + target.name);
    NotifyAddressee(target.id, s.handle, to);
    RaiseLastRead(s.userId, target.id, id);
    QueueReplyLine(s, "240 Article received " + MessageIdOf(id));
}
