#include "platform/Platform.h"

#include "platform/MemoryPreferences.h"
#include "platform/MemorySecretStore.h"

namespace tamsorel {
namespace {

struct Installed {
    std::unique_ptr<Preferences> preferences = std::make_unique<MemoryPreferences>();
    std::unique_ptr<SecretStore> secrets = std::make_unique<MemorySecretStore>();
    std::unique_ptr<FilePicker> filePicker = std::make_unique<DialogFilePicker>();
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

FilePicker& Platform::filePicker() {
    return *installed().filePicker;
}

void Platform::installPreferences(std::unique_ptr<Preferences> preferences) {
    installed().preferences = std::move(preferences);
}

void Platform::installSecrets(std::unique_ptr<SecretStore> secrets) {
    installed().secrets = std::move(secrets);
}

void Platform::installFilePicker(std::unique_ptr<FilePicker> picker) {
    installed().filePicker = std::move(picker);
}

} // namespace tamsorel
