// The real-time games Zazi Rarirav and Daruvived; not built yet, so every call does nothing.
#pragma once

// Fills the Daruvived piece shapes at process start.
void InitDaruvivedPieces();
// Step the running rounds each pass.
void TickGridRunners();
void TickDaruvived();
