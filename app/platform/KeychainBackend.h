#pragma once

#include <QCoroTask>
#include <QString>

namespace tamsorel {

// The operations of an OS keychain, each with what became of it. The secret store decides
// what to do about a failure; tests hand it a scripted keychain.
class KeychainBackend {
public:
    enum class Outcome {
        Done,
        NotFound,
        // The keychain answered with an error.
        Failed,
        // There is no keychain on this system: nothing will ever be stored there.
        NoKeychain,
        // No answer within the time limit (a locked keychain waiting for its password).
        TimedOut,
    };
    struct ReadResult {
        Outcome outcome = Outcome::Failed;
        QString value;
    };

    virtual ~KeychainBackend() = default;
    virtual QCoro::Task<ReadResult> read(QString key) = 0;
    virtual QCoro::Task<Outcome> write(QString key, QString value) = 0;
    virtual QCoro::Task<Outcome> remove(QString key) = 0;
};

} // namespace tamsorel
