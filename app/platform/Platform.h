#pragma once

#include "platform/Preferences.h"
#include "platform/SecretStore.h"

#include <memory>

namespace tamsorel {

// The platform services the app library runs on. The host installs the real ones at start;
// tests install fakes. Until something is installed, in-memory stand-ins answer.
class Platform {
public:
    static Preferences& preferences();
    static SecretStore& secrets();

    static void installPreferences(std::unique_ptr<Preferences> preferences);
    static void installSecrets(std::unique_ptr<SecretStore> secrets);
};

} // namespace tamsorel
