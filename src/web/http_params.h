// The readers every web handler uses: values of "&"-separated name=value lists (query strings
// and URL-encoded forms), cookies, and JSON string literals. Pure functions.
#pragma once
#include <string>
#include <string_view>

struct HttpConnection;

// Plus signs become spaces, %XX its byte; a "%" without two hex digits ends the value there.
std::string PercentDecode(std::string_view text);
// Every byte but A-Z, a-z, 0-9 and the bytes of kept as %XX (upper-case hex).
std::string PercentEncode(std::string_view text, std::string_view kept);
// The first value of the name (compared without regard to case); "" when absent.
std::string QueryParam(std::string_view text, std::string_view name);
// QueryParam over the request body (up to its first zero byte).
std::string FormField(const HttpConnection& http, std::string_view name);
// One cookie of a Cookie header's value, the name compared exactly; "" when absent.
std::string CookieValue(std::string_view header, std::string_view name);
// The text as a quoted JSON string.
std::string JsonString(std::string_view text);
