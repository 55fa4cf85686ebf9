#pragma once

#include <QJsonObject>
#include <atomic>
#include <cstdint>
#include <deque>
#include <httplib.h>
#include <mutex>
#include <optional>
#include <string>

namespace devsvc {

class Routes;
class Store;

// The log of the requests the service received, as the end-to-end tests read it back. The
// Authorization header itself is never kept, only whether it was there and whether its token
// was one the service issued and had not revoked.
class RequestLog {
public:
    explicit RequestLog(Store& store)
        : store_(store) {}

    // Called before routing: notes the token's validity as it is when the request arrives,
    // before the request itself can change it (a sign-out revokes its own token).
    void noteArrival(const httplib::Request& req);
    // Called once the answer is ready.
    void record(const httplib::Request& req, const httplib::Response& res);

    QJsonObject entries(std::int64_t afterId);
    void clear();
    // What the service has sent since it started, for the benchmarks: the answers to requests
    // outside /dev/, the 304s among them, and their bytes (head and body).
    QJsonObject traffic() const;

private:
    void countAnswer(const httplib::Response& res);

    Store& store_;
    std::atomic<std::int64_t> answers_{0};
    std::atomic<std::int64_t> notModified_{0};
    std::atomic<std::int64_t> bytesSent_{0};
    std::mutex mutex_;
    std::deque<QJsonObject> entries_;
    std::int64_t nextId_ = 1;
};

// Faults the service puts into its /api/ answers (sign-in excepted) while a test asks for them:
// the share of requests, in percent, answered with a 500, cut off mid-answer, or held back.
class FaultInjection {
public:
    enum class Fault { None, Error, Drop, Slow };

    void set(int errorPercent, int dropPercent, int slowPercent, int slowMs);
    // The fault for one request to `path`; all zero by default, so nothing changes.
    Fault pick(const std::string& path) const;
    int slowMs() const { return slowMs_; }
    QJsonObject json() const;

private:
    std::atomic<int> errorPercent_{0};
    std::atomic<int> dropPercent_{0};
    std::atomic<int> slowPercent_{0};
    std::atomic<int> slowMs_{0};
};

// The /dev/... endpoints of --dev-control.
void addDevControlRoutes(Routes& routes, Store& store, RequestLog& log, FaultInjection& faults);

} // namespace devsvc
