// The teletext page store: ReloadPages reads every .tti file of the pages folder;
// CheckPagesFolder reloads when the folder changed. Not built yet: both do nothing.
#pragma once

void ReloadPages();
void CheckPagesFolder();
