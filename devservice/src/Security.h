#pragma once

#include <string>
#include <string_view>

namespace devsvc::security {

// Must run once before any other function here; throws when libsodium cannot start.
void initialise();

// A salted, deliberately slow hash in libsodium's self-describing text form.
std::string hashPassword(std::string_view password);
bool verifyPassword(const std::string& storedHash, std::string_view password);
// True when the stored hash was made with weaker settings than the current ones.
bool needsRehash(const std::string& storedHash);

// A fresh bearer token: 32 random bytes, hex-encoded.
std::string newToken();
// What is stored for a token: an unkeyed BLAKE2b digest, hex-encoded. Tokens carry 256 bits of
// randomness, so a fast hash is enough; it keeps a leaked database from yielding usable tokens.
std::string tokenDigest(std::string_view token);

// Random hex text of the given number of bytes, for generated file names.
std::string randomHex(std::size_t bytes);
// Uniform random number in [0, bound).
std::uint32_t randomBelow(std::uint32_t bound);

} // namespace devsvc::security
