// The gemini server: one gemini:// URL in, one status line (and for 20 a page or a file) out;
// anonymous and read-only like gopher, what a guest may see. Main thread only.
#pragma once
#include <string>

#include "services/request_sessions.h"

void AnswerGemini(RequestSession& session, const std::string& line);
// SendTextAnswer of a whole response.
void SendGeminiAnswer(RequestSession& session, const std::string& text);
// Every line of the text ended LF, a line beginning "```" given a leading space, so nothing
// inside a preformatted block can close it.
std::string GuardPreformatted(const std::string& text);
// %XX to its byte (the links are made with PercentEncodeLink), "+" to a space, then read as UTF-8.
std::string GeminiPercentDecode(const std::string& text);
// The MIME type served for a file name, by its extension.
std::string GeminiMimeType(const std::string& name);
std::string GeminiLeagueText();
