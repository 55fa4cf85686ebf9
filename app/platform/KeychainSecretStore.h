#pragma once

#include "platform/KeychainBackend.h"
#include "platform/MemorySecretStore.h"

#include <chrono>
#include <memory>

namespace tamsorel {

// Secrets in the OS keychain (macOS Keychain, the Secret Service on Linux) through QtKeychain.
// When the keychain cannot take a secret, it is kept in memory for this run only: the agent
// stays signed in until the program quits, and nothing is written in clear text. A removal
// always reaches the keychain too, so that a signed-out token never comes back at the next
// start.
class KeychainSecretStore final : public SecretStore {
public:
    // Each keychain operation may take this long (unlocking may wait for the user).
    static constexpr std::chrono::seconds kAnswerLimit{20};

    explicit KeychainSecretStore(QString service = QStringLiteral("Tamsorel"),
                                 std::unique_ptr<KeychainBackend> backend = nullptr);

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // False once the system turned out to have no keychain at all; tests read it.
    bool keychainAvailable() const { return available; }

private:
    std::unique_ptr<KeychainBackend> keychain;
    MemorySecretStore fallback;
    bool available = true;
};

} // namespace tamsorel
