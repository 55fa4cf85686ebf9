#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace devsvc {

struct Options {
    int port = 8787;
    std::filesystem::path dataDir;
    double simulateSeconds = 0; // 0: no simulator
    bool devControl = false;
    std::string demoPassword = "tamsorel-demo";
    // Entity tags and 304 answers on the polled reads.
    bool entityTags = true;
    // Conversation records leave out `last_visitor_message_id`, as a service may.
    bool withoutVisitorMessageIds = false;
    std::optional<std::uint64_t> seed; // of the simulated visitors and faults; none: a fresh one
};

inline constexpr const char* kDemoEmail = "demo@tamsorel.test";
inline constexpr const char* kHost = "127.0.0.1";

// The HTTP service: routes, error answers, the request log and the simulator around one Store.
class Service {
public:
    explicit Service(const Options& options);
    ~Service();
    Service(const Service&) = delete;
    Service& operator=(const Service&) = delete;

    // Binds the loopback port (0 picks a free one) and returns the port; throws when it cannot.
    int bind();
    [[nodiscard]] std::string baseUrl() const;
    [[nodiscard]] bool createdDemoData() const;
    // Serves until stop(); returns false when serving failed.
    bool serve();
    // Ends serve(); safe to call from another thread. Does nothing before serve() listens, so a
    // caller that must stop the service calls it until serve() has returned.
    void stop();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

} // namespace devsvc
