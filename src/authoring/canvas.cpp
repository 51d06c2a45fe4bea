// The per-node ANSI art records and their release when a node closes.
#include "authoring/canvas.h"

ArtCanvas ArtCanvases[kNodeSlots];

ArtCanvas& NodeArtCanvas(const Node& node) {
    if (node.number <= 0 || node.number >= kNodeSlots) return ArtCanvases[0];
    return ArtCanvases[node.number];
}

void FreeDrawingCanvas(Node& node) {
    // swap() gives the memory back; a plain clear() would keep the 32 KB for the next caller.
    ArtCanvas fresh;
    std::swap(NodeArtCanvas(node), fresh);
}
