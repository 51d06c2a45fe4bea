// ActivityPub; not built yet, so the calls do nothing and its routes decline every request.
#pragma once
#include <string>

struct HttpConnection;

// Reads [activitypub] and makes its tables and key.
void LoadActivityPubConfig();
// Fetches keys and delivers queued activities.
void PumpActivityPub();
// Answers a request under /ap or /.well-known and gives true, or gives false without answering.
bool ServeActivityPubRoutes(HttpConnection& http, const std::string& method,
                            const std::string& path, const std::string& query,
                            const std::string& head);
