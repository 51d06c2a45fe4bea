// File transfers (XMODEM, YMODEM, ZMODEM); not built yet, so the call does nothing.
#pragma once
#include "core/node.h"

// The per-pass time-outs of a running transfer.
void CheckTransferProgress(Node& node);
