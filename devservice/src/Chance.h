#pragma once

#include <cstdint>

// The dev service's simulated chance: which visitor comes and what they write, when the
// simulator acts next, which request gets an injected fault. It is seeded, so that a soak run
// that found a fault can be replayed with the same draws. Never used for secrets: tokens and
// stored file names come from security::, which stays unpredictable.
namespace devsvc::chance {

// Starts the draws from `value`; the same seed gives the same sequence of draws.
void seed(std::uint64_t value);

// A seed from the system's random source, for a run that was given none.
std::uint64_t freshSeed();

// A uniform number in [0, bound); 0 when bound is 0. Safe from any thread.
std::uint32_t below(std::uint32_t bound);

} // namespace devsvc::chance
