// The health check (/health) and the JSON API under /api for programs.
#pragma once
#include <string>

struct HttpConnection;

void ServeHealth(HttpConnection& http);
void ServeApi(HttpConnection& http, const std::string& path, const std::string& query);
