#include "alerts/SettingsStore.h"

#include "api/Api.h"
#include "api/Endpoints.h"
#include "api/Errors.h"
#include "api/Records.h"
#include "platform/Platform.h"

namespace tamsorel {
namespace {

const QString kSoundsEnabled = QStringLiteral("sounds_enabled");

QString textFormOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError& e) {
        return e.text();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

} // namespace

std::optional<bool> serverSoundSwitchOf(const QJsonObject& answer) {
    const std::optional<QJsonObject> user = records::objectOf(answer.value(QStringLiteral("user")));
    if (!user)
        return std::nullopt;
    return records::soundsEnabledOf(*user);
}

SettingsStore& SettingsStore::instance() {
    static SettingsStore store;
    return store;
}

void SettingsStore::takeServerValue(const QJsonObject& answer) {
    if (const std::optional<bool> server = serverSoundSwitchOf(answer)) {
        beep = *server;
        Platform::preferences().setBoolean(kBeepKey, beep);
    }
}

QCoro::Task<void> SettingsStore::load() {
    Preferences& preferences = Platform::preferences();
    push = preferences.boolean(kPushKey).value_or(true);
    const std::optional<bool> pending = preferences.boolean(kBeepPendingKey);
    beep = pending ? *pending : preferences.boolean(kBeepKey).value_or(true);
    try {
        // Without a token the service can only refuse; the local values stand.
        const std::optional<QString> token = co_await Api::token();
        if (!token || token->isEmpty())
            co_return;
        const quint64 changesBefore = beepChanges;
        if (pending) {
            // The agent's change comes first; the service's answer to it then counts as usual.
            co_await sendBeep(*pending, changesBefore);
            co_return;
        }
        const QJsonObject answer = co_await Api::get(endpoints::me());
        if (beepChanges == changesBefore && !Platform::preferences().contains(kBeepPendingKey))
            takeServerValue(answer);
    } catch (...) {
    }
}

QCoro::Task<void> SettingsStore::sendBeep(bool value, quint64 change) {
    QJsonObject body;
    body.insert(kSoundsEnabled, value);
    PostOptions options;
    options.auth = true;
    const QJsonObject answer = co_await Api::post(endpoints::meSettings(), body, options);
    // A later change has its own request, which confirms (or keeps) it.
    if (change != beepChanges)
        co_return;
    Platform::preferences().remove(kBeepPendingKey);
    takeServerValue(answer);
}

QCoro::Task<void> SettingsStore::setPush(bool value) {
    push = value;
    Platform::preferences().setBoolean(kPushKey, value);
    co_return;
}

QCoro::Task<void> SettingsStore::setBeep(bool value) {
    beep = value;
    syncError.reset();
    const quint64 change = ++beepChanges;
    Platform::preferences().setBoolean(kBeepKey, value);
    Platform::preferences().setBoolean(kBeepPendingKey, value);
    try {
        co_await sendBeep(value, change);
    } catch (...) {
        if (change == beepChanges)
            syncError = textFormOf(std::current_exception());
    }
}

} // namespace tamsorel
