// The health check (/health) and the read-only JSON API under /api for programs. Everything is
// what a guest (level 10) may see; no cookie or login is read. Successful API answers carry
// "Access-Control-Allow-Origin: *"; /health and the two 404 answers don't. Only integers are
// ever spliced into a statement. Main thread only.
#pragma once
#include <cstdint>
#include <string>

struct HttpConnection;

void ServeHealth(HttpConnection& http);
void ServeApi(HttpConnection& http, const std::string& path, const std::string& query);

// The who entries of the nodes in use, in node order; "[]" when nobody is on.
std::string WhoIsOnJson();
// A live page's title, else the description of the page's first stored record, else "".
std::string PageDescription(int64_t page);
// The rows of the query as a JSON array of objects; "" when the query fails.
std::string QueryRowsJson(const std::string& sql);
