#pragma once

#include "platform/FilePicker.h"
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
    // The native dialog unless something else is installed.
    static FilePicker& filePicker();

    static void installPreferences(std::unique_ptr<Preferences> preferences);
    static void installSecrets(std::unique_ptr<SecretStore> secrets);
    static void installFilePicker(std::unique_ptr<FilePicker> picker);
};

} // namespace tamsorel
