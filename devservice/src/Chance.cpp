#include "Chance.h"

#include <limits>
#include <mutex>
#include <random>
#include <sodium.h>

namespace devsvc::chance {

namespace {

std::mutex mutex;
// Written out rather than left to a standard distribution, whose algorithm differs between
// standard libraries: a seed replays the same run wherever the service is built.
std::mt19937_64 engine{0};

} // namespace

void seed(std::uint64_t value) {
    std::lock_guard lock(mutex);
    engine.seed(value);
}

std::uint64_t freshSeed() {
    std::uint64_t value = 0;
    randombytes_buf(&value, sizeof value);
    // Short enough to type back in.
    return value % 1'000'000'000;
}

std::uint32_t below(std::uint32_t bound) {
    if (bound == 0)
        return 0;
    std::lock_guard lock(mutex);
    // Rejection keeps every value equally likely.
    const std::uint64_t limit =
        std::numeric_limits<std::uint64_t>::max() - std::numeric_limits<std::uint64_t>::max() % bound;
    std::uint64_t draw = engine();
    while (draw >= limit)
        draw = engine();
    return static_cast<std::uint32_t>(draw % bound);
}

} // namespace devsvc::chance
