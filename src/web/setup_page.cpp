#include "web/setup_page.h"

#include "web/routes.h"
#include "web/web_server.h"

// Not built yet: the setup answers the 404 page.
void ServeFirstRunSetup(HttpConnection& http, const HttpRequest&) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
}
