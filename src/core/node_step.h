// One step of a node each main-loop pass (output flush and pacing, time limits, the hang-up
// drain) and CloseNode, which ends a call and frees its slot.
#pragma once
#include "core/node.h"

void StepNode(Node& node);
void FlushNodeOutput(Node& node);
void CloseNode(Node& node);
