#include "platform/KeychainSecretStore.h"

#include "platform/Timing.h"

#include <QCoroSignal>
#include <QLibrary>
#include <QThreadPool>
#include <memory>
#include <qt6keychain/keychain.h>

namespace tamsorel {
namespace {

using Outcome = KeychainBackend::Outcome;

// The keychain through QtKeychain.
class QtKeychain final : public KeychainBackend {
public:
    explicit QtKeychain(QString service)
        : service(std::move(service)) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_DARWIN)
        // QtKeychain loads the Secret Service client library the first time it is asked, on the
        // asking thread: 15-30 ms of the UI thread just as the first screen is on show. Loaded
        // here on a worker, in parallel with building that screen, the keychain's own load
        // finds it in memory. A library that is not there is QtKeychain's to report.
        QThreadPool::globalInstance()->start([] { QLibrary(QStringLiteral("secret-1"), 0).load(); });
#endif
    }

    QCoro::Task<ReadResult> read(QString key) override {
        auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
        job->setKey(key);
        const Outcome outcome = co_await finish(job.get());
        co_return ReadResult{outcome, outcome == Outcome::Done ? job->textData() : QString()};
    }

    QCoro::Task<Outcome> write(QString key, QString value) override {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
        job->setKey(key);
        job->setTextData(value);
        co_return co_await finish(job.get());
    }

    QCoro::Task<Outcome> remove(QString key) override {
        auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
        job->setKey(key);
        co_return co_await finish(job.get());
    }

private:
    // Runs one job to its end or to the time limit.
    static QCoro::Task<Outcome> finish(QKeychain::Job* job) {
        job->setAutoDelete(false);
        job->start();
        const auto finished =
            co_await qCoro(job, &QKeychain::Job::finished, Timing::scaled(KeychainSecretStore::kAnswerLimit));
        if (!finished.has_value())
            co_return Outcome::TimedOut;
        switch (job->error()) {
        case QKeychain::NoError:
            co_return Outcome::Done;
        case QKeychain::EntryNotFound:
            co_return Outcome::NotFound;
        case QKeychain::NoBackendAvailable:
        case QKeychain::NotImplemented:
            co_return Outcome::NoKeychain;
        default:
            co_return Outcome::Failed;
        }
    }

    QString service;
};

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service, std::unique_ptr<KeychainBackend> backend)
    : keychain(backend ? std::move(backend) : std::make_unique<QtKeychain>(std::move(service))) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    if (fallback.contains(key))
        co_return co_await fallback.read(key);
    if (!available)
        co_return std::nullopt;
    const KeychainBackend::ReadResult result = co_await keychain->read(key);
    switch (result.outcome) {
    case Outcome::Done:
        co_return result.value;
    case Outcome::NoKeychain:
        available = false;
        co_return std::nullopt;
    case Outcome::NotFound:
    case Outcome::Failed:
    case Outcome::TimedOut:
        // A keychain that is locked or slow now may answer later: it stays in use.
        break;
    }
    co_return std::nullopt;
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value) {
    if (available) {
        const Outcome outcome = co_await keychain->write(key, value);
        if (outcome == Outcome::Done) {
            co_await fallback.remove(key);
            co_return;
        }
        if (outcome == Outcome::NoKeychain)
            available = false;
    }
    co_await fallback.write(key, value);
    // What the keychain still holds is older than this value (another agent's token, say):
    // it must not be what the next start reads.
    if (available)
        co_await keychain->remove(key);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key) {
    co_await fallback.remove(key);
    // Always asked, even after a failure: a stored token left behind would sign the agent in
    // again at the next start.
    co_await keychain->remove(key);
}

} // namespace tamsorel
