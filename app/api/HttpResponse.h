#pragma once

#include <QByteArray>

namespace tamsorel {

// One complete HTTP answer: status, Content-Type and the whole body.
struct HttpResponse {
    int status = 0;
    QByteArray contentType;
    QByteArray body;
};

} // namespace tamsorel
