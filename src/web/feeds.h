// The RSS 2.0 and Atom feeds of the public messages (all public areas, or one) and of the new
// files of the guest-visible file areas. Stored times are written from their own fields and
// labelled UTC. Every text from data is cleaned of what XML 1.0 forbids and escaped, so no
// stored text can make a reader reject a feed. Nothing is cached.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

std::string BuildRssFeed(int64_t area);
std::string BuildAtomFeed(int64_t area);
std::string BuildFilesFeed(bool atom);

// "2025-03-05T19:30:00Z".
std::string IsoUtcText(int64_t t);
// "Wed, 05 Mar 2025 19:30:00 +0000".
std::string Rfc822DateText(int64_t t);
// The text as XML character data or a quoted attribute value: invalid UTF-8 and the controls
// XML 1.0 forbids (below U+0020 but tab, LF and CR) dropped, then HTML-escaped.
std::string XmlText(std::string_view text);
