// The first-run setup at /setup: the sysop's account and the board's name, from a browser on
// this machine or its local network.
#pragma once

struct HttpConnection;
struct HttpRequest;

void ServeFirstRunSetup(HttpConnection& http, const HttpRequest& req);
