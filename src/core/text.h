// The small text functions every subsystem shares: cleaning typed text, "time ago" and minute
// words, word wrapping, slugs, byte sizes, reading a text file into lines, JSON members and
// string quoting, HTML escaping and ISO 8601 date-times. Texts are UTF-8 and every length or
// position counts code points. No state: any thread may call them.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// Drops every character below 32, 127 and the C1 controls U+0080..U+009F (TAB, CR, LF too).
std::string StripControlChars(std::string_view text);

// The text without the spaces (U+0020 only) at both ends.
std::string TrimSpaces(std::string_view text);
// ASCII letters changed in case; every other byte kept, so lengths and positions don't move.
std::string UpperAscii(std::string_view text);
std::string LowerAscii(std::string_view text);
// The value of a hexadecimal digit in either case; -1 for any other character.
int HexDigitValue(char c);
// Every occurrence of from (not empty) replaced by to, left to right; what to brings in is
// not searched again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to);
// The pieces of a text between its line feeds, in order; an empty text or a final line feed
// gives an empty last piece, so joining the pieces with "\n" gives the text back.
std::vector<std::string> SplitLines(std::string_view text);
// The pieces of a text between its separators, in order, empty ones kept: n separators give
// n + 1 pieces, so joining them with sep gives the text back.
std::vector<std::string> SplitAt(std::string_view text, char sep);
// The pieces that are not empty: runs of sep, and sep at either end, part nothing.
std::vector<std::string> SplitWords(std::string_view text, char sep);
// The day of the week (0 Sunday .. 6 Saturday) that a text of at least three letters begins
// the English name of, in either case ("wed", "Wednes", "wednesday"); -1 for anything else.
int WeekdayNumber(std::string_view text);
// The word for a count: one for 1, else many (one + "s" when many is empty).
std::string PluralWord(int64_t n, std::string_view one, std::string_view many = {});
// The count and its word: "1 link", "2 links", "0 echoes".
std::string CountedText(int64_t n, std::string_view one, std::string_view many = {});
// The integer at the start of a text: spaces skipped, an optional sign, then decimal digits up
// to the first other character; 0 when there are none. Digits past what 64 bits hold are
// ignored, so an absurd number stays large instead of wrapping.
int64_t LeadingInteger(std::string_view text);
// The same for a number a caller types: "$" before the digits reads them as hexadecimal and
// "%" as binary.
int64_t TypedNumber(std::string_view text);
// The lower-case form of an upper-case letter of ASCII, Latin-1, Latin Extended-A, Greek or
// Cyrillic (and a few look-alike signs), one code point for one so positions don't move;
// anything else as it is.
char32_t LowerCodePoint(char32_t c);

// "never" for 0, "now" under a minute (or in the future), else "5m", "3h", "12d".
// t is in local seconds, compared with NowSeconds().
std::string TimeAgoText(int64_t localSeconds);

// "45m" under an hour (negative as "-5m"), else "1h 05m".
std::string MinutesText(int64_t minutes);

// Wraps each LF-separated paragraph (CR LF counts as LF) to width characters, joining lines
// with lineBreak; runs of spaces become one, words longer than the width are cut.
std::string WrapText(std::string_view text, int width, std::string_view lineBreak);

// Lower-case slug of a-z, 0-9 and single dashes; Latin accents fold to their base letters.
std::string MakeSlug(std::string_view text);

// "512B", "1.5K", "2.0M", "1.0G": to the nearest tenth, no space before the unit.
std::string ByteSizeText(int64_t bytes);

// The encoding assumed for a file without a byte-order mark.
enum class TextEncoding { Utf8, Utf16Le, Utf16Be, Utf32Le, Utf32Be };

// A text file's bytes as UTF-8: a byte-order mark, when present, picks the encoding (and is
// dropped), else the given one; what the encoding can't hold is dropped.
std::string DecodeTextBytes(std::string_view bytes, TextEncoding defaultEncoding);

// Empties lines and fills it with the file's lines as UTF-8 (ends LF, CR or CR LF; a mark,
// when present, picks the encoding). The number of lines, or -1 when the file can't be read.
int ReadTextLines(const std::string& path, std::vector<std::string>& lines,
                  TextEncoding defaultEncoding = TextEncoding::Utf8);
// ReadTextLines' lines handed in turn to each, as views of the decoded text; false when the
// file can't be read.
// The lines of a text handed in turn to each: cut at LF, CR or CR LF; a last line without an
// end is still a line, and a final end adds no empty one.
void ForEachLineOf(std::string_view text, const std::function<void(std::string_view)>& each);
bool ForEachTextLine(const std::string& path, const std::function<void(std::string_view)>& each,
                     TextEncoding defaultEncoding = TextEncoding::Utf8);

// The text as a quoted JSON string: quote, backslash and controls escaped, "</" as "<\/"
// (so a JSON text inside an HTML script element can't close it); non-ASCII stays as it is.
std::string QuoteJson(std::string_view text);
// "\"key\":" + QuoteJson(text); the key is the system's own and is not escaped.
std::string JsonTextMember(std::string_view key, std::string_view text);
// "\"key\":" + n in decimal.
std::string JsonNumberMember(std::string_view key, int64_t n);

// & < > " and ' as &amp; &lt; &gt; &quot; &#39;.
std::string HtmlEscape(std::string_view text);
// HtmlEscape's text appended to out.
void AppendHtmlEscape(std::string& out, std::string_view text);

// The zone offset that means "no zone": the date-time gets no suffix.
constexpr int kNoZoneOffset = -65535;
// "yyyy-mm-ddThh:ii:ss" of seconds + 60 x offset, then "Z", "+01:00", "-05:30" (nothing for
// kNoZoneOffset). Seconds are UTC unless the offset is kNoZoneOffset.
std::string IsoDateTime(int64_t seconds, int offsetMinutes);
