#pragma once

#include "api/HttpResponse.h"

#include <QNetworkReply>
#include <QObject>
#include <QSet>
#include <exception>
#include <optional>

namespace tamsorel {

// One attempt of a request. Its replies are its children; abandoning it aborts them, so a late
// answer of an attempt that hit its limit is never read.
class Attempt final : public QObject {
    Q_OBJECT
public:
    Attempt() { running().insert(this); }
    ~Attempt() override { running().remove(this); }
    Attempt(const Attempt&) = delete;
    Attempt& operator=(const Attempt&) = delete;

    // Every attempt that has not ended yet.
    static QSet<Attempt*>& running() {
        static QSet<Attempt*> attempts;
        return attempts;
    }

    void adopt(QNetworkReply* reply) {
        reply->setParent(this);
        if (abandoned)
            reply->abort();
    }
    void abandon() {
        abandoned = true;
        const auto replies = findChildren<QNetworkReply*>();
        for (QNetworkReply* reply : replies)
            reply->abort();
        emit abandonedNow();
    }
    bool isAbandoned() const { return abandoned; }

    void settle() {
        settledFlag = true;
        emit settled();
    }
    bool isSettled() const { return settledFlag; }

    std::optional<HttpResponse> response;
    std::exception_ptr error;

signals:
    void settled();
    // For exchanges that are not replies of the shared client (see `PollChannel`).
    void abandonedNow();

private:
    bool abandoned = false;
    bool settledFlag = false;
};

// Fires when any of the signals connected to it fires.
class Latch final : public QObject {
    Q_OBJECT
public:
    void fire() { emit fired(); }
signals:
    void fired();
};

} // namespace tamsorel
