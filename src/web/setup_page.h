// The first-run setup at /setup: while no local account exists, a browser on this machine or
// its local network names the board and makes its level-100 sysop; the name and the sysop's
// handle are written into the ini (and the settings in memory) at once. Each form it shows
// carries a token of its own, kept an hour, and a POST needs a live one and, when the browser
// names an Origin, the request's own host and port there, so no other page can post it.
// Main thread only.
#pragma once
#include <string>

struct HttpConnection;
struct HttpRequest;

void ServeFirstRunSetup(HttpConnection& http, const HttpRequest& req);
// The whole setup page (a fresh form token in it); values go into single-quoted attributes.
std::string SetupForm(const std::string& message, const std::string& name,
                      const std::string& handle, const std::string& location);
// Forgets the form tokens handed out (tests).
void ResetSetupTokens();
