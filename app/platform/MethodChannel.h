#pragma once

#include <QCoroTask>
#include <QString>
#include <QVariant>
#include <chrono>
#include <functional>

namespace tamsorel {

// The answer to one call on a method channel: a bool, an error, or "this channel does not
// know that call".
struct MethodReply {
    enum class Kind { Value, Error, NotImplemented };

    Kind kind = Kind::NotImplemented;
    bool value = false;
    QString error;

    static MethodReply of(bool result) { return {Kind::Value, result, {}}; }
    static MethodReply failure(QString message) { return {Kind::Error, false, std::move(message)}; }
    static MethodReply notImplemented() { return {}; }

    bool isTrue() const { return kind == Kind::Value && value; }
};

// Sends the reply of one call. Only the first reply counts; later ones are ignored.
using MethodResult = std::function<void(MethodReply)>;
// Serves the calls of one channel: the method name, its one argument, and where to send the
// reply. The handler may reply before it returns or at any later time on the UI thread.
using MethodHandler =
    std::function<void(const QString& method, const QVariant& argument, MethodResult reply)>;

// Named in-process method channels between the host and the app library. The host installs
// the handlers of the services it offers at start; the app calls them by name and never
// needs to know which platform answers.
class MethodChannel {
public:
    // Installs the handler of `channel`, replacing any earlier one; an empty handler removes it.
    static void setHandler(const QString& channel, MethodHandler handler);
    static bool hasHandler(const QString& channel);

    // Calls `method` on `channel`; `onReply` gets exactly one reply. A channel without a
    // handler answers with an error at once.
    static void send(const QString& channel, const QString& method, const QVariant& argument,
                     std::function<void(MethodReply)> onReply);

    // The same as a task. A handler that has not replied within `timeLimit` counts as an error.
    static QCoro::Task<MethodReply> invoke(QString channel, QString method, QVariant argument,
                                           std::chrono::milliseconds timeLimit);
};

} // namespace tamsorel
