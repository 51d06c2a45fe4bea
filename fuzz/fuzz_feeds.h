// The feed targets' common run: the bytes as the body of a finished fetch in the first feed
// slot, turned into pages by the same step the main loop takes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "authoring/feeds.h"
#include "fuzz_board.h"

inline void FuzzFeedBody(FeedKind kind, const uint8_t* data, size_t size) {
    Board();
    FeedDefinition& feed = FeedSlots[0];
    {
        std::lock_guard<std::mutex> hold(FeedsLock);
        feed.active = true;
        feed.kind = kind;
        feed.page = 0x350;
        feed.url = "https://feeds.example/fuzz";
        feed.title = "Fuzz";
        feed.body.assign(reinterpret_cast<const char*>(data), size);
        feed.status = 200;
        feed.done = true;
    }
    ApplyFeedResult(0);
}
