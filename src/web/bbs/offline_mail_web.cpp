#include "web/bbs/offline_mail_web.h"

#include "web/routes.h"
#include "web/web_server.h"

// Not built yet: the offline-mail links answer the 404 page.
namespace {
void NotBuilt(HttpConnection& http) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
}
}  // namespace

void ServeQwkDownload(HttpConnection& http, const std::string&) {
    NotBuilt(http);
}
void ServeRepUploadPage(HttpConnection& http, const std::string&) {
    NotBuilt(http);
}
void ReceiveRepUpload(HttpConnection& http, const std::string&) {
    NotBuilt(http);
}
bool WebOfflineMailLinksServed() {
    return false;
}
