// Answers of the request servers that are built from the database and the settings alone,
// kept by kind and request line while neither changes: a client or crawler asking the same
// menu again costs a lookup instead of the queries and the rendering. Main thread only.
#pragma once
#include <cstdint>
#include <string>

// The kept bytes of that request, or null when there are none or they may be out of date.
const std::string* KeptAnswer(int64_t kind, const std::string& request);
// Keeps bytes as the answer of that request (not while a transaction is open, nor very large
// answers); what is kept is bounded and dropped whole when the bound is reached.
void KeepAnswer(int64_t kind, const std::string& request, const std::string& bytes);
void ForgetKeptAnswers();
