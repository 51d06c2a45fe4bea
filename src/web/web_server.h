// The HTTP side's connections: one request a connection, read whole (head, then a body of its
// Content-Length), answered once and closed when the answer has gone out. Connections live in
// WebConnections, keyed by the connection as decimal text, from the accept to the close; an
// upgraded WebSocket leaves the map unclosed (its node owns it then). A file answer is read from
// disk as it is sent (on a plain connection handed from the file to the socket by the kernel),
// so no answer holds more than its head and one slice in memory.
// Main thread only; nothing here blocks.
#pragma once
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <string_view>

#include "platform/net.h"

struct HttpConnection {
    Connection connection = 0;
    int listener = 0;
    std::string inputBuffer;  // its size is the capacity; received bytes are held at the front
    int64_t received = 0;
    int64_t acceptedMs = 0;
    std::string outputBuffer;  // the head and body, or the head and then a slice of the file
    int64_t outputLength = 0;
    int64_t outputSent = 0;
    bool answered = false;
    int64_t headEnd = 0;
    int64_t expectedTotal = 0;
    int64_t searchFrom = 0;  // where the next search for the blank line starts
    int64_t bodyLength = 0;
    std::string peerAddress;
    bool headRequest = false;  // HEAD: the answer carries no body
    // A file answer: the rest of the body is read from here as it is sent.
    FILE* file = nullptr;
    int64_t fileLeft = 0;
    int64_t fileOffset = 0;        // where the rest of the file starts
    int64_t fileSentThisPass = 0;  // of the file, by sendfile in the current pass
    bool copyFile = false;         // TLS: the file is read and written, not handed over
    int64_t lastProgressMs = 0;    // the last time any of the answer left
    int64_t queuedLast = 0;        // the socket layer's queue of it at the last look
    bool stalled = false;          // the socket took less than it was offered last time
};

extern std::map<std::string, HttpConnection> WebConnections;

void AdmitWebConnection(Connection connection, int listenerKind);
void ReadHttpRequest(Connection connection, const uint8_t* bytes, size_t count);
void PumpWebOutput();
void FreeWebConnection(Connection connection);
void FreeHttpBuffers(HttpConnection& http);
bool IsHttpConnection(Connection connection);
// The tick at which PumpWebOutput has something to do (an answer to send on, a time-out);
// INT64_MAX when nothing waits.
int64_t WebNextDueMs();

// The body bytes of the request (empty before it is whole).
std::string_view HttpBody(const HttpConnection& http);

void SendHttpResponse(HttpConnection& http, const std::string& status,
                      const std::string& contentType, std::string_view body,
                      const std::string& extraHeaders);
void SendHttpText(HttpConnection& http, const std::string& status, const std::string& contentType,
                  std::string_view text, const std::string& extraHeaders);
void SendJson(HttpConnection& http, std::string_view json);
// The head SendHttpResponse writes before a body of bodyLength bytes. Pure text: a worker may
// build a whole answer with it.
std::string HttpResponseHead(const std::string& status, const std::string& contentType,
                             int64_t bodyLength, const std::string& extraHeaders);
// Sends an answer built whole elsewhere: HttpResponseHead's head (headLength bytes), then the
// body. It is kept as it is, not copied; a HEAD request gets the head alone.
void SendHttpPrepared(HttpConnection& http, std::string answer, size_t headLength);
// "303 See Other" to the location, with the extra header lines (cookies) after it.
void SendSeeOther(HttpConnection& http, const std::string& location,
                  const std::string& extraHeaders);
// Whether the request came in on the HTTPS listener (its cookies are marked Secure).
bool IsHttpsConnection(const HttpConnection& http);
// Answers with the file's bytes, read as they are sent; false (nothing written) when it can't
// be opened.
bool SendHttpFile(HttpConnection& http, const std::string& path, const std::string& contentType,
                  const std::string& extraHeaders);
