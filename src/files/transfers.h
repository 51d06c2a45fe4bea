// File transfers (XMODEM, YMODEM, ZMODEM) of a node.
// Stub until its own screens and services land: every function here does nothing yet.
#pragma once
#include "core/node.h"

// The per-pass time-outs of a running transfer.
void CheckTransferProgress(Node& node);
