// The drawing canvas of a node: the ANSI art picture (two 16,000-byte planes of CP437
// characters and PC text attributes, 80 x 200) with the drawing screen's editing fields.
// Invariants: one record per node slot, indexed by node number; the planes are empty until the
// node first enters the drawing screen in a call, then exactly kArtCells bytes each; CloseNode
// frees them through FreeDrawingCanvas. Main thread only.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/node.h"

inline constexpr int kArtColumns = 80;
inline constexpr int kArtRows = 200;
inline constexpr int kArtCells = kArtColumns * kArtRows;

struct ArtCanvas {
    std::vector<uint8_t> characters;  // kArtCells once made
    std::vector<uint8_t> attributes;  // kArtCells once made
    int64_t top = 0, column = 0, row = 0;
    int64_t foreground = 15, background = 1, set = 4;
    bool drawMode = false, caretPending = false, changed = false, menuOpen = false;
    uint8_t drawChar = 0;
    std::string name;
};

extern ArtCanvas ArtCanvases[kNodeSlots];

// The node's record (slot 0 for a number out of range).
ArtCanvas& NodeArtCanvas(const Node& node);
// Frees the node's drawing canvas and resets it.
void FreeDrawingCanvas(Node& node);
