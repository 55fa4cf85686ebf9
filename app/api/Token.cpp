// Where the bearer token lives: the secret store, read once per run and then kept in step
// with every save. An older install kept it in the plain preferences; it moves on first read.
// A plain "a token is stored" note beside the switches lets a start without one skip the
// keychain, which takes a few hundred milliseconds to answer.
#include "api/Api.h"
#include "api/Conditional.h"
#include "platform/KeychainSecretStore.h"
#include "platform/Platform.h"
#include "platform/Timing.h"

#include <QCoroSignal>

namespace tamsorel {
namespace {

const QString kTokenKey = QStringLiteral("token");
// A reader that finds the token being loaded waits this long for it: longer than the keychain
// may take to answer, so that it normally gets the loaded token.
constexpr auto kLoadWaitLimit = KeychainSecretStore::kAnswerLimit + std::chrono::seconds(5);
// A held read goes ahead after this long all the same (a window that never paints).
constexpr std::chrono::seconds kHoldLimit{3};

class TokenVault final : public QObject {
    Q_OBJECT
public:
    static TokenVault& instance() {
        static TokenVault vault;
        return vault;
    }

    QCoro::Task<std::optional<QString>> read() {
        // Installing another secret store (tests do) starts from what that store holds.
        if (loadedFrom != Platform::secretsInstalled()) {
            loaded = false;
            loadedFrom = Platform::secretsInstalled();
        }
        if (!loaded) {
            if (loading) {
                co_await qCoro(this, &TokenVault::ready, Timing::scaled(kLoadWaitLimit));
            } else {
                co_await load();
            }
        }
        co_return std::optional<QString>(current); // a copy: QCoro moves from what co_return names
    }

    QCoro::Task<void> save(std::optional<QString> token) {
        ++generation;
        current = token;
        loaded = true;
        loadedFrom = Platform::secretsInstalled();
        Platform::preferences().remove(kTokenKey);
        // The note goes first: a run that ends before the keychain answers then at worst reads
        // the keychain once for nothing, never keeps a signed-out token out of sight.
        if (token && !token->isEmpty())
            Platform::preferences().setBoolean(Api::kTokenStoredKey, true);
        else
            Platform::preferences().remove(Api::kTokenStoredKey);
        if (token)
            co_await Platform::secrets().write(kTokenKey, *token);
        else
            co_await Platform::secrets().remove(kTokenKey);
    }

    void hold() { held = true; }
    void release() {
        held = false;
        // A load that waits for this asks the keychain now rather than a turn of the event loop
        // later, when the first frame's other work has gone first: the inbox waits for the answer.
        if (waitingForRelease && !earlyRead)
            earlyRead = Platform::secrets().read(kTokenKey);
        emit released();
    }

signals:
    void ready();
    void released();

private:
    QCoro::Task<void> load() {
        loading = true;
        const quint64 startedAt = generation;
        std::optional<QString> found;
        if (const std::optional<QString> legacy = Platform::preferences().text(kTokenKey)) {
            // Never leave a secret in the plain preferences.
            Platform::preferences().remove(kTokenKey);
            co_await Platform::secrets().write(kTokenKey, *legacy);
            found = legacy;
            Platform::preferences().setBoolean(Api::kTokenStoredKey, true);
        } else if (Api::tokenMayBeStored()) {
            if (held) {
                waitingForRelease = true;
                co_await qCoro(this, &TokenVault::released, Timing::scaled(kHoldLimit));
                waitingForRelease = false;
            }
            if (earlyRead) {
                QCoro::Task<std::optional<QString>> reading = std::move(*earlyRead);
                earlyRead.reset();
                found = co_await std::move(reading);
            } else {
                found = co_await Platform::secrets().read(kTokenKey);
            }
        }
        // A save while we were reading wins over what we read.
        if (generation == startedAt) {
            current = found;
            loaded = true;
            if (!found || found->isEmpty())
                Platform::preferences().remove(Api::kTokenStoredKey);
        }
        loading = false;
        emit ready();
    }

    std::optional<QString> current;
    bool held = false;
    bool waitingForRelease = false;
    // The keychain read that the release started for a waiting load.
    std::optional<QCoro::Task<std::optional<QString>>> earlyRead;
    bool loaded = false;
    bool loading = false;
    quint64 generation = 0;
    // The secret store installed when the token was last loaded or saved.
    quint64 loadedFrom = 0;
};

} // namespace

bool Api::tokenMayBeStored() {
    const Preferences& preferences = Platform::preferences();
    return preferences.boolean(kTokenStoredKey).value_or(false) || preferences.contains(kTokenKey);
}

void Api::holdTokenReads() {
    TokenVault::instance().hold();
}

void Api::releaseTokenReads() {
    TokenVault::instance().release();
}

QCoro::Task<std::optional<QString>> Api::token() {
    co_return co_await TokenVault::instance().read();
}

QCoro::Task<void> Api::saveToken(std::optional<QString> token) {
    // The tags and answers kept for conditional polls were the last agent's; a sign-out or a
    // new sign-in starts without them.
    conditional::tags().forgetAll();
    co_await TokenVault::instance().save(std::move(token));
}

} // namespace tamsorel

#include "Token.moc"
