// The pipe-code renderer's state, so that a long text (a display file) can be rendered a piece
// at a time with exactly the bytes one RenderPipeText call would give.
#pragma once
#include <cstdint>
#include <optional>
#include <string_view>

#include "core/node.h"

struct PipeGradient {
    uint32_t stops[16];
    int64_t count = 0;
    int64_t first = 0, width = 0, counter = 0;
    std::optional<uint32_t> lastSent;
    bool active = false;
};

// Where rendering stands: the next byte, the colours the two-digit codes remember, the gradient.
struct PipeRenderState {
    size_t pos = 0;
    int64_t fg = 7, bg = 0;
    PipeGradient gradient;
};

// Renders valid UTF-8 pipe text from state.pos. Returns true at the end of the text; with a
// budget (not 0) it may stop earlier, between two characters or codes, once the node's pending
// output has grown by that many bytes, and returns false.
bool RenderPipeRun(Node& node, std::string_view text, PipeRenderState& state, size_t budget);
