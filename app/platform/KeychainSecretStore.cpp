#include "platform/KeychainSecretStore.h"

#include <QCoroSignal>
#include <memory>
#include <qt6keychain/keychain.h>

namespace tamsorel {
namespace {

constexpr auto kKeychainAnswerLimit = std::chrono::seconds(20);

// Runs one keychain job to its end; false when it did not answer in time.
QCoro::Task<bool> finish(QKeychain::Job* job) {
    job->start();
    const auto finished = co_await qCoro(job, &QKeychain::Job::finished, kKeychainAnswerLimit);
    co_return finished.has_value();
}

} // namespace

KeychainSecretStore::KeychainSecretStore(QString serviceName)
    : service(std::move(serviceName)) {}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key) {
    if (fallback.contains(key))
        co_return co_await fallback.read(key);
    if (!available)
        co_return std::nullopt;
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service);
    job->setAutoDelete(false);
    job->setKey(key);
    if (!co_await finish(job.get())) {
        available = false;
        co_return std::nullopt;
    }
    switch (job->error()) {
    case QKeychain::NoError:
        co_return job->textData();
    case QKeychain::EntryNotFound:
        co_return std::nullopt;
    default:
        available = false;
        co_return std::nullopt;
    }
}

QCoro::Task<void> KeychainSecretStore::write(QString key, QString value) {
    if (available) {
        auto job = std::make_unique<QKeychain::WritePasswordJob>(service);
        job->setAutoDelete(false);
        job->setKey(key);
        job->setTextData(value);
        if (co_await finish(job.get()) && job->error() == QKeychain::NoError) {
            co_await fallback.remove(key);
            co_return;
        }
        available = false;
    }
    co_await fallback.write(key, value);
}

QCoro::Task<void> KeychainSecretStore::remove(QString key) {
    co_await fallback.remove(key);
    if (!available)
        co_return;
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service);
    job->setAutoDelete(false);
    job->setKey(key);
    if (!co_await finish(job.get()))
        available = false;
}

} // namespace tamsorel
