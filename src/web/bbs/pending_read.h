// Applying a QWK packet's pending list once the packet has gone out, by the terminal's
// transfer or the web link: "mail ids;area:message,…" marks those mails read and raises the
// area marks (never lowering one).
#pragma once
#include <cstdint>
#include <string>

void MarkPendingRead(int64_t userId, const std::string& pendingList);
