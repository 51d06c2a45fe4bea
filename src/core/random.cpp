// The game random source of random.h over a 64-bit Mersenne Twister.
#include "core/random.h"

#include <random>

namespace {
std::mt19937_64& Engine() {
    static std::mt19937_64 engine{std::random_device{}()};
    return engine;
}
}  // namespace

int64_t Random(int64_t a, int64_t b) {
    if (b <= a) return a;
    return std::uniform_int_distribution<int64_t>(a, b)(Engine());
}

void SeedRandom(uint64_t seed) {
    Engine().seed(seed);
}
