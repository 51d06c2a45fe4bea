#include "web/sysop/panel_router.h"

#include "web/routes.h"
#include "web/web_server.h"

// Not built yet: the panel answers the 404 page.
void RouteSysopPanel(HttpConnection& http, const HttpRequest&) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
}
