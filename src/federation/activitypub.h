// ActivityPub: the wiring calls of the feature (start-up, the main loop's service and the web
// routes under /ap and /.well-known). The parts live in the activitypub_*.h files.
#pragma once
#include <string>

struct HttpConnection;

// Reads [activitypub] and makes its tables and key.
void LoadActivityPubConfig();
// Fetches keys, checks and hands on waiting activities, and delivers queued activities.
void PumpActivityPub();
// Answers a request under /ap or /.well-known and gives true, or gives false without answering.
bool ServeActivityPubRoutes(HttpConnection& http, const std::string& method,
                            const std::string& path, const std::string& query,
                            const std::string& head);
