#pragma once

#include "platform/MemorySecretStore.h"

namespace tamsorel {

// Secrets in the OS keychain (macOS Keychain, the Secret Service on Linux) through QtKeychain.
// When no keychain answers, a secret is kept in memory for this run only: the agent stays
// signed in until the program quits, and nothing is written in clear text.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Tamsorel"));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<void> write(QString key, QString value) override;
    QCoro::Task<void> remove(QString key) override;

    // False once a keychain operation failed for want of a backend; tests read it.
    bool keychainAvailable() const { return available; }

private:
    QString service;
    MemorySecretStore fallback;
    bool available = true;
};

} // namespace tamsorel
