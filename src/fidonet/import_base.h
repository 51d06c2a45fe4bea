// The importers' shared parts: the message record read from a base, the area it goes into,
// decoding and cleaning imported text, and storing a base's messages in one transaction.
// Console tools: they print, they don't log.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

struct ImportedMessage {
    int64_t number = 0;
    int64_t replyTo = 0;
    std::string fromName, toName, subject, body;
    int64_t written = 0;
    std::string msgId;
};

// An area by its id (a plain positive number) or its name (any case); an area of that name is
// made when there is none. 0 when there is no such area.
int64_t FindOrMakeImportArea(const std::string& argument);
// Bytes as text: charset 1 UTF-8, -1 detect (UTF-8 when well formed, else CP437).
std::string DecodeImportedText(const uint8_t* bytes, int64_t length, int charset);
// Kludge and SEEN-BY lines dropped, trailing blanks cut, LF line ends, exactly one final LF.
std::string CleanImportedBody(const std::string& text);
// Stores the messages (sorted by number) in the area; replies linked; duplicates by msgid
// counted and printed. The number stored.
int64_t InsertImportedMessages(int64_t areaId, const std::string& label,
                               std::vector<ImportedMessage>& list);

// The message-base readers: the number inserted, or -1 after printing why nothing was read.
int64_t ReadJamBase(const std::string& base, int64_t areaId);
int64_t ReadSmbBase(const std::string& base, int64_t areaId);
// The Synchronet header's date and time written (local fields, or a plain time).
int64_t SmbWhenWritten(const uint8_t* header);

// The user-list readers: the number of users made, or -1 after "Can't read " + file.
int64_t ImportCsvUsers(const std::string& file);
int64_t ImportSbbsUsers(const std::string& file);
void SplitCsvLine(const std::string& line, std::vector<std::string>& out);
// "yyyymmddThhmmss" as local clock seconds; 0 for text under 8 characters.
int64_t SbbsDateTime(const std::string& text);
// Makes one user; the new id, or 0 when left out.
int64_t ImportUser(const std::string& handle, const std::string& password, bool upperCase,
                   const std::string& location, int64_t level, const std::string& realName,
                   const std::string& email, int64_t created, int64_t lastCall, int64_t calls,
                   int64_t posts, int64_t uploads, int64_t downloads);
