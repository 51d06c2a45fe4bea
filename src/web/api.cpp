#include "web/api.h"

#include "web/routes.h"
#include "web/web_server.h"

// Not built yet: both answer the 404 page.
void ServeHealth(HttpConnection& http) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
}

void ServeApi(HttpConnection& http, const std::string&, const std::string&) {
    SendHttpText(http, "404 Not Found", "text/html; charset=utf-8", kNotFoundPage, "");
}
