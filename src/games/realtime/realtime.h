// The real-time games Zazi Rarirav and Daruvived: InitDaruvivedPieces fills the piece shapes at
// process start; TickGridRunners and TickDaruvived step the running rounds each pass. Not built
// yet: all do nothing.
#pragma once

void InitDaruvivedPieces();
void TickGridRunners();
void TickDaruvived();
