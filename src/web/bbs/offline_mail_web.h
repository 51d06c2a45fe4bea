// Offline mail over the web: the QWK packet behind /qwk/TOKEN, the REP upload page and the
// upload itself behind /rep/TOKEN.
#pragma once
#include <string>

struct HttpConnection;

void ServeQwkDownload(HttpConnection& http, const std::string& token);
void ServeRepUploadPage(HttpConnection& http, const std::string& token);
void ReceiveRepUpload(HttpConnection& http, const std::string& token);
// The reply upload page of the token, with the line naming whose mail it is.
std::string RepUploadPageHtml(const std::string& token, const std::string& line);
// Whether /qwk/ and /rep/ are answered yet; the offline-mail screen's W choices stay hidden
// until they are.
bool WebOfflineMailLinksServed();
