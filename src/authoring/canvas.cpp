// Stub: does nothing until the real code lands.
#include "authoring/canvas.h"

void FreeDrawingCanvas(Node&) {}
