#pragma once

#include <QByteArrayView>
#include <QtGlobal>

class QAbstractSocket;

namespace tamsorel {

// Hands `bytes` to the system straight from the socket's descriptor, as much of them as it takes
// at once, and returns how many that was (0 when none, or when the socket is not a connected
// one with nothing of its own waiting to go). The rest is the caller's to write as usual.
//
// A socket's own write keeps the bytes and switches its write notifier on, and off again once
// they are out; on a desktop's event loop each switch wakes the loop for one more turn. For a
// short request on a connection that is up, the system takes it all at once and no switch
// happens. Not for an encrypted socket, whose bytes are not the ones that go out.
qsizetype sendNow(QAbstractSocket& socket, QByteArrayView bytes);

} // namespace tamsorel
