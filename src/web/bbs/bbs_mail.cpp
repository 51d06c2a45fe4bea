// The web BBS mail pages and the upload page.
#include "web/bbs/bbs_mail.h"

#include <vector>

#include "core/database.h"
#include "core/node.h"
#include "core/text.h"
#include "files/file_areas.h"
#include "messages/mail.h"
#include "web/bbs/bbs_page.h"
#include "web/site_page.h"

namespace {

// Builds the HTML of the private-mail pages and the upload page as strings, which the router wraps
// in the page layout. Every mail lookup filters on the session's user id, so a member reaches
// their own mail only. The list links to the reading page, which marks the mail read and then
// reuses the compose form for the reply. Text from the database is escaped at the point where it
// enters the markup. The upload page only offers the choices; its script sends the file.
constexpr int64_t kMailsListed = 200;
constexpr size_t kMailQuoteLines = 6;

std::string Num(int64_t n) {
    return std::to_string(n);
}

// The script of the upload page: the raw file goes as the body, the token and the fields in
// the query; the answer is shown as plain text.
std::string UploadScript(const WebSession& session) {
    // The token is spliced into the query string between two literals. An empty name field is
    // filled from the chosen file, with characters outside letters, digits, dot, underscore and
    // hyphen replaced: "my photo.jpg" becomes "my_photo.jpg". The answer is set through
    // textContent, so markup in it is not interpreted.
    return "<script>(function(){var $=function(i){return document.getElementById(i)};"
           "$('file').addEventListener('change',function(){var f=$('file').files[0];"
           "if(f&&!$('name').value)$('name').value=f.name.replace(/[^A-Za-z0-9._-]/g,'_')});"
           "$('go').addEventListener('click',function(){var f=$('file').files[0];if(!f)return;"
           "var e=encodeURIComponent;$('res').textContent='...';"
           "fetch('/bbs/upload?f=" +
           session.formToken +
           "&area='+e($('area').value)+'&name='+e($('name').value)+'&desc='+e($('desc').value),"
           "{method:'POST',body:f,credentials:'same-origin'}).then(function(r){return r.text()})"
           ".then(function(t){$('res').textContent=t},function(){$('res').textContent="
           "'It did not arrive.'})})})();</script>";
}

}  // namespace

std::string BbsMailListPage(const WebSession& session) {
    // Newest first by id; mails beyond the first 200 are not listed. The cells below read the
    // columns by position, so the SELECT order must stay in step with them.
    const std::vector<SqlRow> mails = QueryRows(
        "SELECT id, fromname, subject, sent, isread FROM mail WHERE touser = :u ORDER BY "
        "id DESC LIMIT :n",
        {{":u", session.userId}, {":n", kMailsListed}});
    std::string page =
        "<p><a class=btn href=/bbs/mail/new>Write</a></p><table class=list><tr>"
        "<th>From<th>Subject<th class=n>When";
    for (const SqlRow& m : mails) {
        const std::string subject = EscapeForHtml(m.Text(2));
        page += "<tr><td>" + EscapeForHtml(m.Text(1)) + "<td><a href=/bbs/mail/" + Num(m.Int(0)) +
                ">" + (m.Int(4) == 0 ? "<b class=new>" + subject + "</b>" : subject) +
                "</a><td class=n>" + TimeAgoText(m.Int(3));
    }
    page += "</table>";
    if (mails.empty()) page += "<p class=dim>No mail.</p>";
    return page;
}

std::string BbsMailComposeForm(const WebSession& session, const std::string& to,
                               const std::string& subject, const std::string& body) {
    // The arguments are raw text and are escaped here, so a caller that escaped them first would
    // show the entities to the member.
    return "<form method=post action=/bbs/mail/send class=compose>" + FormTokenInput(session) +
           "<p>To <input name=to value='" + EscapeForHtml(to) +
           "' maxlength=30 required list=users> Subject <input name=subject value='" +
           EscapeForHtml(subject) +
           "' maxlength=72 required></p><textarea name=body rows=10 "
           "required>" +
           EscapeForHtml(body) + "</textarea><p><button>Send</button></p></form>";
}

std::string BbsNoSuchUserNote(const std::string& to) {
    return "<p class=bad>There's nobody called " + EscapeForHtml(to) + " here.</p>";
}

std::string BbsMailReadPage(const WebSession& session, int64_t mailId) {
    const auto row = QueryRow(
        "SELECT fromname, subject, body, sent, fromuser FROM mail WHERE id = :id AND "
        "touser = :u",
        {{":id", mailId}, {":u", session.userId}});
    // A mail addressed to somebody else looks the same as a missing one: both give "", which the
    // router answers with its 404 page.
    if (!row) return "";
    // The id alone is enough here because the query above has already tied the mail to this
    // member. The update runs before the navigation bar is built, so the unread count there no
    // longer includes this mail.
    ExecSql("UPDATE mail SET isread = 1 WHERE id = :id", {{":id", mailId}});
    const std::string subject = row->Text(1), body = row->Text(2);
    std::string page = "<p><a href=/bbs/mail>Mail</a></p><p><b>" + EscapeForHtml(row->Text(0)) +
                       "</b> &middot; <span class=dim>" + BbsDateText(row->Int(3), true) +
                       "</span></p><h2 style='border:0'>" + EscapeForHtml(subject) +
                       "</h2><pre class=msg>" + EscapeForHtml(body) + "</pre>";
    page += "<form method=post action=/bbs/mail/delete onsubmit=\"return confirm('Delete it?')\">" +
            FormTokenInput(session) + "<input type=hidden name=id value=" + Num(mailId) +
            "><button class=bad>Delete</button></form>";
    const int64_t fromUser = row->Int(4);
    // A mail with sender id 0 gets no reply form. Otherwise the reply is addressed to the handle
    // looked up from that id, not to the name stored in the mail.
    if (fromUser != 0) {
        std::vector<std::string> lines = SplitLines(body);
        // A body ends with a line feed; the empty piece after it is no line of the text.
        if (lines.size() > 1 && lines.back().empty()) lines.pop_back();
        std::string quote;
        // Quotes the first six lines at most, so "a\nb\n" gives " > a\n > b\n". Unlike ReplyQuote,
        // it neither marks a cut nor stops at a signature.
        for (size_t i = 0; i < lines.size() && i < kMailQuoteLines; ++i)
            quote += " > " + lines[i] + "\n";
        page += "<h2>Reply</h2>" + BbsMailComposeForm(session, HandleByUserId(fromUser),
                                                      ReplySubject(subject), quote + "\n");
    }
    return page;
}

std::string BbsUploadPage(const WebSession& session) {
    if (session.level < kLevelNewUser) return "<p class=bad>Uploads are for members.</p>";
    std::vector<std::string> areas, open;
    // Two passes: the list of areas for this level and user first, then the test for upload
    // rights, since an area on the list need not accept uploads.
    ListFileAreas(areas, session.level, session.userId);
    for (const std::string& area : areas)
        if (CanUploadToArea(area, session.level, session.userId)) open.push_back(area);
    if (open.empty()) return "<p class=bad>There's no file area you can upload to.</p>";
    std::string page =
        "<p>Put a file in one of the file areas (16 MB at most). It's listed with your name, and "
        "callers can download it at once.</p><div class=compose><p>Area <select id=area>";
    // The options carry no value attribute, so the script's read of the select's value gives the
    // area name itself.
    for (const std::string& area : open) page += "<option>" + EscapeForHtml(area);
    page +=
        "</select></p><p>File <input type=file id=file></p><p>Name <input id=name "
        "maxlength=40 placeholder='as it should be called'></p><p>What it is <input id=desc "
        "maxlength=50></p><p><button id=go>Upload</button></p><pre id=res></pre></div>";
    // The script goes last because it looks up its elements by id as soon as it runs; ahead of the
    // form it would find none.
    return page + UploadScript(session);
}
