// Gopher, finger and gemini: one request line in, one answer out, then the connection closes.
// A session per connection gathers the line (at most 1,024 characters, within 30 s of the
// accept), hands it to its service's answer function once, and the pump sends the answer
// 32 KB a pass. A file answer is sent from the open file after the bytes before it, never
// read whole into memory. Also the finger service and the who-is-on text all three serve.
// Main thread only.
#pragma once
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>

#include "platform/net.h"

constexpr int64_t kRequestGopher = 1;
constexpr int64_t kRequestFinger = 2;
constexpr int64_t kRequestGemini = 3;

struct RequestSession {
    Connection connection = 0;
    int64_t kind = 0;
    std::string request;
    std::string answer;  // the answer's bytes before any file
    int64_t sent = 0;
    int64_t answered = 0;
    int64_t startMs = 0;
    std::string peer;
    // A file to send after the answer bytes: open descriptor (-1: none), bytes of it sent.
    int fileFd = -1;
    int64_t fileSize = 0;
    int64_t fileSent = 0;
    bool stalled = false;  // the last offer was not all taken
};
// Keyed by connection.
extern std::map<Connection, RequestSession> RequestSessionMap;

int64_t OpenRequestSession(Connection connection, int64_t kind);
int64_t RequestSessionInput(Connection connection, const uint8_t* bytes, size_t count);
void CloseRequestSession(Connection connection);
void FreeRequestSession(Connection connection);
int64_t PumpRequestSessions();
// Now while an answer can go on; else when the oldest waiting request times out.
int64_t RequestSessionsNextDueMs();
bool IsSmallServerConnection(Connection connection);

// Line ends as CR LF (a CR LF counts once, a lone CR stays), UTF-8.
void SendTextAnswer(RequestSession& session, const std::string& text);
// Sends the file at path after what the answer holds; false (nothing added) when it can't be
// opened.
bool AppendAnswerFile(RequestSession& session, const std::string& path);

void AnswerFinger(RequestSession& session, const std::string& line);
// Who is on, in columns, lines ending LF.
std::string WhoIsOnText();

// Forgets every session, closing their files (tests).
void ResetRequestSessions();
