// The live links between boards (Orvlink); not built yet, so every call does nothing.
#pragma once

// Reads [orvlink].
void LoadBoardLinkConfig();
// Runs the links.
void PumpBoardLinks();
// Sends info events, ends dead visits and sends files.
void PumpLinkInfoAndFiles();
