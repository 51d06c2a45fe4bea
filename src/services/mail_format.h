// Internet message text shared by the news and mail servers: header fields, RFC 2047 encoded
// words, MIME bodies reduced to one plain text, format=flowed, and the From, Subject and Date
// of what is served. Pure functions of their arguments and the settings; nothing fails:
// malformed input gives the nearest reading.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

// Bytes read as UTF-8: the text ends at the first NUL and invalid sequences become U+FFFD.
std::string Utf8TextOf(std::string_view bytes);
// The text with every CR dropped.
std::string WithoutCr(std::string_view text);

// The header block (before the first CR LF CR LF) as text, CRs removed, with one LF added;
// the whole input the same way (no LF added) when there is no blank line.
std::string SplitHeaderBlock(std::string_view raw);
// The first field of that name (no case), unfolded and trimmed; "" when absent.
std::string HeaderValue(const std::string& headers, const std::string& name);
std::string DecodeHeaderWords(const std::string& value);
// A parameter of a header value such as a Content-Type ("" when absent).
std::string HeaderParameter(const std::string& value, const std::string& name);
// The plain text of a message: the first text part of its MIME structure, decoded, ending in
// one LF; "" when there is none. Callers pass depth 0.
std::string MessageBodyText(std::string_view raw, int depth = 0);
std::string QuotedPrintableDecode(std::string_view bytes);
// UTF-8 for an empty, "utf-8", "utf8" or "us-ascii" charset; Windows-1252 for every other.
std::string BytesToText(std::string_view bytes, const std::string& charset);
std::string UnflowText(const std::string& text, bool delsp);
// The number before the "@" of a message-id ("<123@host>", "123@host", "123"); 0 otherwise.
int64_t MessageNumberFromId(const std::string& id, const std::string& prefix = "");
// The text as it is, or one "=?UTF-8?B?...?=" word when any character is above 126.
std::string EncodeHeaderWord(const std::string& text);
// Spaces to "_", only letters, digits, ".", "-" and "_" kept; "user" when nothing is left.
std::string LocalPartFromName(const std::string& name);
// EncodeHeaderWord(name) + " <" + local part + "@" + hostname + ">".
std::string MailFromAddress(const std::string& name);
// "Thu, 17 Dec 2026 18:15:49 +0100" of a stored (local) time, with the zone's offset then.
std::string MailDate(int64_t storedSeconds);
// The base64 reader of bodies and encoded words: "-" and "_" also read as 62 and 63; false
// on a stray character.
bool Base64Body(std::string_view text, std::string& out);
// C0 controls and DEL as spaces: stored names and subjects can hold CR or LF, which would add
// header lines to what is served.
std::string HeaderSafeText(const std::string& text);
