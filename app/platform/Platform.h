#pragma once

#include "platform/FilePicker.h"
#include "platform/LauncherBadge.h"
#include "platform/Preferences.h"
#include "platform/SecretStore.h"
#include "platform/SystemAppearance.h"
#include "platform/SystemEvents.h"

#include <memory>

namespace tamsorel {

// The platform services the app library runs on. The host installs the real ones at start;
// tests install fakes. Until something is installed, in-memory stand-ins answer.
class Platform {
public:
    static Preferences& preferences();
    static SecretStore& secrets();
    // Changes with every secret store installed: a store that comes to sit where a removed one
    // was is still another store.
    static quint64 secretsInstalled();
    // The native dialog unless something else is installed.
    static FilePicker& filePicker();
    // The number on the dock or task bar icon; a stand-in that shows nothing until installed.
    static LauncherBadge& launcherBadge();
    // The network's comings and goings and the wakes from sleep; a stand-in that reports
    // nothing until installed.
    static SystemEvents& systemEvents();
    // Whether the desktop prefers dark colours; a stand-in that says light until installed.
    static SystemAppearance& systemAppearance();

    static void installPreferences(std::unique_ptr<Preferences> preferences);
    static void installSecrets(std::unique_ptr<SecretStore> secrets);
    static void installFilePicker(std::unique_ptr<FilePicker> picker);
    static void installLauncherBadge(std::unique_ptr<LauncherBadge> badge);
    static void installSystemEvents(std::unique_ptr<SystemEvents> events);
    static void installSystemAppearance(std::unique_ptr<SystemAppearance> appearance);
};

} // namespace tamsorel
