#pragma once

#include <QByteArray>

namespace tamsorel {

// One complete HTTP answer: status, Content-Type and the whole body.
struct HttpResponse {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
    // The Content-Encoding (lowercased) of a body that is still packed: set only when the request
    // named the encodings it takes itself, so that the transport left the body as it came.
    // Empty when the body is plain.
    QByteArray contentEncoding;
};

} // namespace tamsorel
