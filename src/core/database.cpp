// Placeholder until the database layer lands.
#include "core/database.h"

bool FtsAvailable = false;
int64_t SqlRow::Int(size_t) const { return 0; }
int64_t SqlRow::Int(std::string_view) const { return 0; }
std::string SqlRow::Text(size_t) const { return {}; }
std::string SqlRow::Text(std::string_view) const { return {}; }
bool SqlRow::IsNull(size_t) const { return true; }
bool OpenDatabase() { return true; }
bool OpenDatabaseAt(const std::string&) { return true; }
void CloseDatabase() {}
bool DatabaseIsOpen() { return false; }
bool ExecSql(std::string_view, const SqlParams&) { return false; }
std::vector<SqlRow> QueryRows(std::string_view, const SqlParams&) { return {}; }
std::optional<SqlRow> QueryRow(std::string_view, const SqlParams&) { return std::nullopt; }
int64_t QueryInt(std::string_view, const SqlParams&, int64_t def) { return def; }
std::string QueryText(std::string_view, const SqlParams&, const std::string& def) { return def; }
int64_t LastInsertId() { return 0; }
int64_t ChangedRows() { return 0; }
int64_t UserIdByHandle(const std::string&) { return 0; }
std::string HandleByUserId(int64_t) { return "?"; }
bool SetUserInt(int64_t, const std::string&, int64_t) { return false; }
bool AddToUserInt(int64_t, const std::string&, int64_t) { return false; }
std::string StatValue(const std::string&, const std::string& def) { return def; }
bool SetStat(const std::string&, const std::string&) { return false; }
bool AddToStat(const std::string&, int64_t) { return false; }
bool AddUserStat(int64_t, const std::string&, int64_t) { return false; }
int64_t CountUnseenAlerts(int64_t) { return 0; }
bool LoadUserRow(int64_t, UserRow&) { return false; }
