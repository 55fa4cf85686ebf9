#pragma once

#include "platform/SecretStore.h"

#include <QHash>

namespace tamsorel {

// Secrets kept for this run only: the stand-in for tests, and what the keychain store falls
// back to when no keychain can be reached.
class MemorySecretStore final : public SecretStore {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override {
        const auto it = values.constFind(key);
        co_return it == values.constEnd() ? std::nullopt : std::optional<QString>(*it);
    }
    QCoro::Task<void> write(QString key, QString value) override {
        values.insert(key, value);
        co_return;
    }
    QCoro::Task<void> remove(QString key) override {
        values.remove(key);
        co_return;
    }

    bool contains(const QString& key) const { return values.contains(key); }

private:
    QHash<QString, QString> values;
};

} // namespace tamsorel
