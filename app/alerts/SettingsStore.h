#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>

namespace tamsorel {

// The account-wide sound switch an answer of "/api/me" or "/api/me/settings" carries: present
// when the answer's `user` is an object holding `sounds_enabled`, and then off only for JSON
// false (null, 0 and any text count as on). Absent means the local switch stays as it is.
std::optional<bool> serverSoundSwitchOf(const QJsonObject& answer);

// The agent's two alert switches, one instance per process. The sound switch (`beepEnabled`)
// mutes every sound of the program and follows the account's setting on the service; the
// notification switch (`pushEnabled`) belongs to this device only. Both survive restarts in
// the preferences, and no operation raises.
class SettingsStore {
public:
    static inline const QString kBeepKey = QStringLiteral("beep_enabled");
    static inline const QString kPushKey = QStringLiteral("push_enabled");
    // A sound switch the agent set that the service has not confirmed yet: sent again at the next
    // load, and until then the service's value does not replace it.
    static inline const QString kBeepPendingKey = QStringLiteral("beep_enabled_pending");

    static SettingsStore& instance();

    bool beepEnabled() const { return beep; }
    bool pushEnabled() const { return push; }
    // The "new visitor" and "incoming chat" sounds ask this; it is the same master switch.
    bool allowVisitor() const { return beep; }
    // Set when the last server sync of the sound switch failed: the error's text form.
    const std::optional<QString>& lastSyncError() const { return syncError; }

    // Both switches from the preferences, then the sound switch from the service; a change the
    // service has not confirmed is sent to it instead, and the service's value waits until it has.
    QCoro::Task<void> load();
    QCoro::Task<void> setPush(bool value);
    // Saves locally first, then tells the service; the service's answer wins unless the agent
    // changed the switch again meanwhile.
    QCoro::Task<void> setBeep(bool value);

private:
    SettingsStore() = default;
    void takeServerValue(const QJsonObject& answer);
    // Sends `value` for the change numbered `change`; raises what the request raised.
    QCoro::Task<void> sendBeep(bool value, quint64 change);

    // Counts the agent's changes of the sound switch. A server answer to a request that began
    // before the latest change is not applied: it would undo a change made after it left.
    quint64 beepChanges = 0;

    bool beep = true;
    bool push = true;
    std::optional<QString> syncError;
};

} // namespace tamsorel
