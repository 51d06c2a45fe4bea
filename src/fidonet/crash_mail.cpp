// Crash mail calls. Until the BinkP mailer lands nothing calls a crash destination: its
// bundles wait in outbound/direct/.
#include "fidonet/crash_mail.h"

void PumpCrashMail() {}
