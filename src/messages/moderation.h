// Moderation of posts: ReadModerationConfig reads [moderation] (words, action, trusted level).
// Not built yet: does nothing.
#pragma once

void ReadModerationConfig();
