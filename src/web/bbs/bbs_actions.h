// The web BBS's three writing actions: posting a message (through the one posting entry, so
// the word filter and moderation apply), sending private mail, and taking an upload into a
// file area. The first two give the location to go to, the upload the line to show.
// Invariants: a refused upload writes nothing; a file is put in place only under a name that
// was free, so nothing already in an area is ever replaced. Main thread only.
#pragma once
#include <cstddef>
#include <string>

#include "web/web_sessions.h"

struct HttpConnection;

std::string PostFromWeb(const WebSession& session, const HttpConnection& http);
std::string SendMailFromWeb(const WebSession& session, const HttpConnection& http);
// The query holds area, name and desc; the body of the request is the file.
std::string UploadFromWeb(const WebSession& session, const HttpConnection& http,
                          const std::string& query);

// How an upload is put in place: WriteNewFile unless a test puts another in.
using UploadWriteFunction = bool (*)(const std::string& target, const char* bytes, size_t count);
extern UploadWriteFunction UploadWriter;
