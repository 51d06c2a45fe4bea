// The live links between boards (Orvlink): LoadBoardLinkConfig reads [orvlink]; PumpBoardLinks
// runs the links; PumpLinkInfoAndFiles sends info events, ends dead visits and sends files.
// Not built yet: all do nothing.
#pragma once

void LoadBoardLinkConfig();
void PumpBoardLinks();
void PumpLinkInfoAndFiles();
