#pragma once

#include "alerts/SoundOutput.h"

#include <QCoroTimer>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace tamsorel::test {

// A sound output that plays nothing and writes down each request by its kind: "new",
// "incoming" or "beep" (from the first candidate's file name), or the name itself otherwise.
class RecordingSoundOutput final : public SoundOutput {
public:
    QCoro::Task<void> init() override { co_return; }
    QCoro::Task<void> playCandidates(QStringList names, bool ignoreReadyAt) override {
        Q_UNUSED(ignoreReadyAt);
        played.append(kindOf(names.value(0)));
        if (duration.count() > 0) {
            QTimer timer;
            timer.setSingleShot(true);
            timer.start(duration);
            co_await timer;
        }
    }
    QCoro::Task<QString> playTestSound() override { co_return QStringLiteral("Played OK"); }

    static QString kindOf(const QString& name) {
        if (name.contains(QLatin1String("newvisitor")))
            return QStringLiteral("new");
        if (name.contains(QLatin1String("incomingchat")))
            return QStringLiteral("incoming");
        if (name.contains(QLatin1String("message-beep")))
            return QStringLiteral("beep");
        return name;
    }

    // How long each sound "plays"; none by default.
    void setDuration(std::chrono::milliseconds length) { duration = length; }

    // Everything requested since the last call, in order.
    QStringList take() { return std::exchange(played, {}); }

private:
    QStringList played;
    std::chrono::milliseconds duration{0};
};

} // namespace tamsorel::test
