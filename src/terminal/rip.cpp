// Stand-in RIPscrip primitives: they draw nothing until the RIPscrip code lands.
#include "terminal/rip.h"

void BeginRipCommands(Node&) {}
void QueueRipCommand(Node&, const std::string&) {}
void FlushRipCommands(Node&) {}
void DrawRipBar(Node&, int64_t, int64_t, int64_t, int64_t, int64_t) {}
void DrawRipText(Node&, int64_t, int64_t, int64_t, const std::string&, int64_t) {}
void AddRipMouseRegion(Node&, int64_t, int64_t, int64_t, int64_t, const std::string&) {}
void DrawRipButton(Node&, int64_t, int64_t, const std::string&, const std::string&) {}
void DrawRipFrame(Node&, const std::string&) {}
