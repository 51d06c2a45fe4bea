// Stand-ins for the panel's second set of pages, actions and uploads.
#include "web/sysop/panel_later.h"

#include "fidonet/fido_settings.h"
#include "web/sysop/panel_layout.h"
#include "web/web_server.h"

bool ServeMoreSysopPages(HttpConnection& http, WebSession&, const std::string& page,
                         const std::string&) {
    if (page == "fido" && !FidoSettings.on) {
        SendSysopRedirect(http, "/sysop");
        return true;
    }
    return false;
}

std::string DoMoreSysopActions(WebSession&, const std::string&, HttpConnection&) {
    return "/sysop";
}

void ReceiveSysopUpload(HttpConnection& http, WebSession&, const std::string&, const std::string&) {
    SendHttpText(http, "404 Not Found", "text/plain", "No such page.", "");
}
