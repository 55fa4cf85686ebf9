#pragma once

// Inside the request layer only: the reads that poll (the counters, the list, the open
// conversation) go over kept-alive connections of the layer's own, on the window's thread.
//
// They come every half second or so for as long as the program runs, and almost every answer
// is a short 304. Qt's client hands each request to its own thread and back (about seven thread
// switches and a dozen queued calls a request) and reads a plain answer's head a byte per system
// call; here a poll is one write and, mostly, one read on the thread that asked, about a third
// of the CPU. Anything out of the ordinary is left to the shared client, which then gives its
// usual answer or error: a proxy, a redirect, an interim protocol, a connection that cannot be
// made or breaks, an answer that is not HTTP/1.x as this reader takes it.

#include "api/Api.h"
#include "api/HttpResponse.h"

#include <QByteArray>
#include <QCoroTask>
#include <QNetworkProxy>
#include <QUrl>
#include <optional>

namespace tamsorel {

class Attempt;

class PollChannel {
public:
    struct Answer {
        HttpResponse response;
        QByteArray entityTag;
    };

    // Connections kept per service address: the list's and the open conversation's polls, and
    // a spare for when they meet.
    static constexpr int kConnectionsPerOrigin = 3;

    // One GET of `url`. Nothing when it was not sent here; the caller then sends it through the
    // shared client. An answer too large fails as any too large answer does; an attempt that is
    // abandoned, or a read given up by `abortAll`, fails as an aborted reply does.
    static QCoro::Task<std::optional<Answer>> get(QUrl url, Api::Headers headers, Attempt& attempt);

    // Whether a GET of `url` with `headers` goes here when the system names `proxy` for it.
    static bool takes(const QUrl& url, const QNetworkProxy& proxy, const Api::Headers& headers);

    // Every connection closes; reads still waiting fail at once.
    static void abortAll();

    // Tests compare both ways; the program always has it on.
    static void setEnabled(bool on);
    static bool isEnabled();
    // Connections open now, idle or carrying a request (for tests).
    static int openConnections();
};

} // namespace tamsorel
