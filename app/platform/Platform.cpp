#include "platform/Platform.h"

#include "platform/MemoryPreferences.h"
#include "platform/MemorySecretStore.h"

namespace tamsorel {
namespace {

struct Installed {
    std::unique_ptr<Preferences> preferences = std::make_unique<MemoryPreferences>();
    std::unique_ptr<SecretStore> secrets = std::make_unique<MemorySecretStore>();
};

Installed& installed() {
    static Installed services;
    return services;
}

} // namespace

Preferences& Platform::preferences() {
    return *installed().preferences;
}

SecretStore& Platform::secrets() {
    return *installed().secrets;
}

void Platform::installPreferences(std::unique_ptr<Preferences> preferences) {
    installed().preferences = std::move(preferences);
}

void Platform::installSecrets(std::unique_ptr<SecretStore> secrets) {
    installed().secrets = std::move(secrets);
}

} // namespace tamsorel
