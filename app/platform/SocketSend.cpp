#include "platform/SocketSend.h"

#include <QAbstractSocket>
#include <cerrno>
#include <sys/socket.h>
#include <sys/types.h>

namespace tamsorel {
namespace {

// Never a signal for a connection the service closed: the socket's own write reports it. (Where
// there is no such flag, Qt has set the socket itself not to raise one.)
#ifdef MSG_NOSIGNAL
constexpr int kFlags = MSG_NOSIGNAL | MSG_DONTWAIT;
#else
constexpr int kFlags = MSG_DONTWAIT;
#endif

} // namespace

qsizetype sendNow(QAbstractSocket& socket, QByteArrayView bytes) {
    if (bytes.isEmpty() || socket.state() != QAbstractSocket::ConnectedState || socket.bytesToWrite() > 0)
        return 0;
    const qintptr descriptor = socket.socketDescriptor();
    if (descriptor < 0)
        return 0;
    ssize_t sent = 0;
    do {
        sent = ::send(static_cast<int>(descriptor), bytes.data(), static_cast<size_t>(bytes.size()), kFlags);
    } while (sent < 0 && errno == EINTR);
    return sent > 0 ? static_cast<qsizetype>(sent) : 0;
}

} // namespace tamsorel
