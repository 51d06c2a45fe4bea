// The drawing canvas of a node (ANSI art and page drawing).
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

// Frees the node's drawing canvas and resets it.
void FreeDrawingCanvas(Node& node);
