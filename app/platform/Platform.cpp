/*
 * Keeps one program-wide set of services that the static accessors hand out by reference. Each
 * slot starts with a default, so the accessors work before anything is installed. An install call
 * destroys the object it replaces, so a reference obtained earlier must not be used after it.
 */
#include "platform/Platform.h"

#include "platform/MemoryPreferences.h"
#include "platform/MemorySecretStore.h"

namespace tamsorel {
namespace {

struct Installed {
    std::unique_ptr<Preferences> preferences = std::make_unique<MemoryPreferences>();
    std::unique_ptr<SecretStore> secrets = std::make_unique<MemorySecretStore>();
    std::unique_ptr<FilePicker> filePicker = std::make_unique<DialogFilePicker>();
    std::unique_ptr<LauncherBadge> launcherBadge = std::make_unique<MemoryLauncherBadge>();
    std::unique_ptr<SystemEvents> systemEvents = std::make_unique<SystemEvents>();
    std::unique_ptr<SystemAppearance> systemAppearance = std::make_unique<SystemAppearance>();
    // Stays 0 while the default store is in use; a changed number tells a caller that the store
    // was replaced.
    quint64 secretsInstalled = 0;
};

Installed& installed() {
    // Built at the first call, whichever accessor or installer makes it.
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

quint64 Platform::secretsInstalled() {
    return installed().secretsInstalled;
}

FilePicker& Platform::filePicker() {
    return *installed().filePicker;
}

LauncherBadge& Platform::launcherBadge() {
    return *installed().launcherBadge;
}

void Platform::installLauncherBadge(std::unique_ptr<LauncherBadge> badge) {
    // Null brings back a fresh in-memory badge, so launcherBadge() always has an object to
    // dereference.
    installed().launcherBadge = badge ? std::move(badge) : std::make_unique<MemoryLauncherBadge>();
}

SystemEvents& Platform::systemEvents() {
    return *installed().systemEvents;
}

void Platform::installSystemEvents(std::unique_ptr<SystemEvents> events) {
    installed().systemEvents = events ? std::move(events) : std::make_unique<SystemEvents>();
}

SystemAppearance& Platform::systemAppearance() {
    return *installed().systemAppearance;
}

void Platform::installSystemAppearance(std::unique_ptr<SystemAppearance> appearance) {
    installed().systemAppearance = appearance ? std::move(appearance) : std::make_unique<SystemAppearance>();
}

void Platform::installPreferences(std::unique_ptr<Preferences> preferences) {
    // Must not be null: no default steps in here, and preferences() dereferences the pointer.
    // Values in the replaced object are not carried over.
    installed().preferences = std::move(preferences);
}

void Platform::installSecrets(std::unique_ptr<SecretStore> secrets) {
    installed().secrets = std::move(secrets);
    ++installed().secretsInstalled;
}

void Platform::installFilePicker(std::unique_ptr<FilePicker> picker) {
    installed().filePicker = std::move(picker);
}

} // namespace tamsorel
