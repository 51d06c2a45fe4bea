// Offline mail over the web: the links of QwkLinkTable, "expiry|user|packet path|pending" for
// a packet and "expiry|user|rep|" for a reply upload. A packet link's pending list is applied
// by its first download and emptied, so a second download marks nothing; a reply link lives
// until its expiry. The uploaded reply file exists only for the length of one request.
#include "web/bbs/offline_mail_web.h"

#include <vector>

#include "core/database.h"
#include "core/settings.h"
#include "core/text.h"
#include "files/qwk.h"
#include "files/qwk_links.h"
#include "platform/clock.h"
#include "platform/files.h"
#include "web/bbs/pending_read.h"
#include "web/routes.h"
#include "web/site_page.h"
#include "web/web_server.h"

namespace {

// Serves packet downloads and takes reply uploads for people who hold a link token, with no
// session involved. Each request looks its token up in QwkLinkTable and splits the value into
// these fields; the third one is either a packet path or the word rep, which decides which of the
// two routes accepts the link. A download reads the packet, sends it, marks its messages read and
// then rewrites the table entry. An upload passes through a file in the user's own folder to
// ImportRepPacket, whose report becomes the answer.
struct LinkFields {
    int64_t expiry = 0;
    int64_t userId = 0;
    std::string third, pending;
};

LinkFields SplitLink(const std::string& value) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        const size_t bar = value.find('|', start);
        // Once three fields are held, the rest goes whole into the fourth, bars included:
        // "900|7|a.qwk|x|y" gives 900, 7, "a.qwk" and "x|y".
        if (bar == std::string::npos || fields.size() == 3) {
            fields.push_back(value.substr(start));
            break;
        }
        fields.push_back(value.substr(start, bar - start));
        start = bar + 1;
    }
    // A short value is padded with empty fields, so the four reads below stay in range.
    fields.resize(4);
    return {LeadingInteger(fields[0]), LeadingInteger(fields[1]), fields[2], fields[3]};
}

void Expired(HttpConnection& http) {
    SendHttpText(http, "404 Not Found", "text/plain", "That link has expired.", "");
}

// The reply link of the token while it is usable; null otherwise.
const std::string* RepLink(const std::string& token, LinkFields& link) {
    auto it = QwkLinkTable.find(token);
    if (it == QwkLinkTable.end()) return nullptr;
    // The caller's link is filled before the checks, so its fields mean something only when the
    // result isn't null. The pointer is into the table and lasts only as long as the entry.
    link = SplitLink(it->second);
    if (link.third != "rep" || NowSeconds() >= link.expiry) return nullptr;
    return &it->second;
}

}  // namespace

void ServeQwkDownload(HttpConnection& http, const std::string& token) {
    auto it = QwkLinkTable.find(token);
    if (it == QwkLinkTable.end()) return Expired(http);
    const LinkFields link = SplitLink(it->second);
    // A reply token used here gets the same answer as an unknown one, and its entry stays for the
    // upload route.
    if (link.third == "rep") return Expired(http);
    if (NowSeconds() >= link.expiry) {
        QwkLinkTable.erase(it);
        return Expired(http);
    }
    std::string packet;
    // A packet that can't be read leaves the entry and its pending list untouched, so a later try
    // can still succeed and nothing is marked read without having been sent.
    if (link.third.empty() || !ReadWholeFile(link.third, packet)) return Expired(http);
    SendHttpResponse(
        http, "200 OK", "application/octet-stream", packet,
        "Content-Disposition: attachment; filename=\"" + DispositionName(link.third) + "\"\r\n");
    MarkPendingRead(link.userId, link.pending);
    // Only the last field is dropped; expiry, user and path are written back, so the packet can be
    // fetched again until the link expires.
    it->second =
        std::to_string(link.expiry) + "|" + std::to_string(link.userId) + "|" + link.third + "|";
}

std::string RepUploadPageHtml(const std::string& token, const std::string& line) {
    (void)token;  // the script posts to the page's own path, which holds the token
    // The script sends the chosen file as the bare request body, not as a form field, which is why
    // ReceiveRepUpload can store the body as it comes. The answer is put in through textContent,
    // so a report is shown as text and never read as markup.
    return SitePageHead("Upload replies") + "<main><h1>Upload your replies</h1><p>" +
           EscapeForHtml(line) + "</p><p>Choose the <b>" + EscapeForHtml(QwkPacketId()) +
           ".REP</b> file your offline reader made:</p><p><input type=file id=f "
           "accept='.rep,.REP,.zip'> <button id=b>Upload</button></p><pre id=r></pre>"
           "<script>document.getElementById('b').addEventListener('click',function(){"
           "var f=document.getElementById('f').files[0];if(!f)return;"
           "var r=document.getElementById('r');r.textContent='...';"
           "fetch(location.pathname,{method:'POST',body:f}).then(function(a){return a.text()})"
           ".then(function(t){r.textContent=t},function(){r.textContent='It did not arrive.'})"
           "});</script></main>" +
           SitePageFoot();
}

void ServeRepUploadPage(HttpConnection& http, const std::string& token) {
    LinkFields link;
    if (!RepLink(token, link)) {
        SendHttpText(http, "404 Not Found", "text/plain",
                     "That link has expired: ask for a new one at the Offline mail menu.", "");
        return;
    }
    SendHttpText(http, "200 OK", "text/html; charset=utf-8",
                 RepUploadPageHtml(token, "Offline mail for " + HandleByUserId(link.userId) + "."),
                 "");
}

void ReceiveRepUpload(HttpConnection& http, const std::string& token) {
    LinkFields link;
    if (!RepLink(token, link)) return Expired(http);
    // For user 7 the upload lands in qwk/u7/web.rep under the data folder. The name is fixed, so
    // each upload of a user takes the same path.
    const std::string folder = BoardSettings.data_dir + "qwk/u" + std::to_string(link.userId) + "/";
    MakePrivateFolders(BoardSettings.data_dir + "qwk/");
    MakePrivateFolders(folder);
    const std::string_view body = HttpBody(http);
    const std::string path = folder + "web.rep";
    // An empty body is turned away before a file is written.
    if (body.empty() || !WritePrivateFile(path, std::string(body))) {
        SendHttpText(http, "400 Bad Request", "text/plain", "Nothing came.", "");
        return;
    }
    const std::string report = ImportRepPacket(link.userId, path);
    // Deleted only after the import has read it, and whatever the report says.
    DeleteFile(path);
    SendHttpText(http, "200 OK", "text/plain; charset=utf-8", report, "");
}

bool WebOfflineMailLinksServed() {
    return true;
}
