#include "web/bbs/bbs_router.h"

#include "web/routes.h"
#include "web/web_server.h"

// Not built yet: the web BBS answers the 404 page.
void RouteWebBbs(HttpConnection& http, const HttpRequest&) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
}
