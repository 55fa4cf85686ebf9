#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

namespace tamsorel {

// Where secrets (the bearer token) are kept: the OS keychain in the program, memory in tests.
// Every operation completes without raising; a store that cannot be reached reads as empty.
class SecretStore {
public:
    virtual ~SecretStore() = default;

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<void> write(QString key, QString value) = 0;
    virtual QCoro::Task<void> remove(QString key) = 0;
};

} // namespace tamsorel
