#include "platform/MethodChannel.h"

#include <QCoroSignal>
#include <QHash>
#include <QObject>
#include <memory>

namespace tamsorel {
namespace {

QHash<QString, MethodHandler>& handlers() {
    static QHash<QString, MethodHandler> installed;
    return installed;
}

// The reply of one pending `invoke`, kept alive by the handler's reply function for as long
// as the handler holds on to it, which may be longer than the caller waits.
class PendingReply : public QObject {
    Q_OBJECT
public:
    void settle(MethodReply reply) {
        if (answer)
            return;
        answer = std::move(reply);
        emit settled();
    }
    const std::optional<MethodReply>& reply() const { return answer; }

signals:
    void settled();

private:
    std::optional<MethodReply> answer;
};

} // namespace

void MethodChannel::setHandler(const QString& channel, MethodHandler handler) {
    if (handler)
        handlers()[channel] = std::move(handler);
    else
        handlers().remove(channel);
}

bool MethodChannel::hasHandler(const QString& channel) {
    return handlers().contains(channel);
}

void MethodChannel::send(const QString& channel, const QString& method, const QVariant& argument,
                         std::function<void(MethodReply)> onReply) {
    // A handler that answers twice must not reach the caller twice.
    auto once = std::make_shared<std::function<void(MethodReply)>>(std::move(onReply));
    MethodResult reply = [once](MethodReply answer) {
        if (!*once)
            return;
        auto deliver = std::move(*once);
        *once = nullptr;
        deliver(std::move(answer));
    };
    const auto found = handlers().constFind(channel);
    if (found == handlers().constEnd()) {
        reply(MethodReply::failure(QStringLiteral("No handler on channel %1").arg(channel)));
        return;
    }
    // A copy: the handler may replace itself while it runs.
    const MethodHandler handler = found.value();
    handler(method, argument, std::move(reply));
}

QCoro::Task<MethodReply> MethodChannel::invoke(QString channel, QString method, QVariant argument,
                                               std::chrono::milliseconds timeLimit) {
    auto pending = std::make_shared<PendingReply>();
    send(channel, method, argument, [pending](MethodReply reply) { pending->settle(std::move(reply)); });
    if (!pending->reply())
        co_await qCoro(pending.get(), &PendingReply::settled, timeLimit);
    if (!pending->reply())
        co_return MethodReply::failure(QStringLiteral("No reply on channel %1 in time").arg(channel));
    MethodReply answer = *pending->reply();
    co_return answer;
}

} // namespace tamsorel

#include "MethodChannel.moc"
