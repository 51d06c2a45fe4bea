// Placeholder: nothing to do until this part of the server is built.
#include "messages/moderation.h"

void ReadModerationConfig() {}
