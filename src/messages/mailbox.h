// The private mailbox screens: state 24 Mail (the list), 25 MailRead (one mail, with answer
// and delete) and 27 MailSubject; state 26 MailTo is in send_to.h. The list's numbers stand
// for the mail ids stored in NodeVars "mail1".."mailN" with the count in "mails"; the mail
// shown is "mailId", and an answer is prepared in "mailFrom", "mailNet" and "mailSubj".
// Main thread only.
#pragma once
#include <cstdint>
#include <string>

#include "core/node.h"
#include "messages/send_to.h"
// The newest this many mails are listed (and can be opened here).
constexpr int64_t kMailboxRows = 40;

void ShowMailbox(Node& node);
void HandleMailboxInput(Node& node, const std::string& line);
void ShowMail(Node& node);
void HandleMailInput(Node& node, const std::string& key);
void HandleMailSubjectInput(Node& node, const std::string& line);
