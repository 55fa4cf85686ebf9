// tamsorel-devservice: the local stand-in for the chat service, for the demo and the tests.
#include "Chance.h"
#include "Security.h"
#include "Service.h"

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <optional>
#include <pthread.h>
#include <string>
#include <thread>
#include <time.h>

namespace {

constexpr const char* kUsage =
    "Usage: tamsorel-devservice [--port N] [--data DIR] [--simulate SECONDS] [--dev-control]\n"
    "                           [--demo-password PASSWORD] [--no-entity-tags] [--seed N]\n"
    "                           [--without-visitor-message-ids]\n"
    "\n"
    "  --port N                 port on 127.0.0.1 (default 8787; 0 picks a free port)\n"
    "  --data DIR               data folder (default: 'data' beside this program)\n"
    "  --simulate SECONDS       a visitor starts a chat or writes about every SECONDS\n"
    "  --dev-control            add the /dev/... endpoints used by the end-to-end tests\n"
    "  --demo-password PASSWORD password of the demo agent (default tamsorel-demo)\n"
    "  --no-entity-tags         answer polls whole every time, without ETag or 304\n"
    "  --without-visitor-message-ids  conversation records leave out last_visitor_message_id\n"
    "  --seed N                 replay the visitors, their timing and the injected faults of the\n"
    "                           run that printed this seed (default: a fresh seed)\n";

[[noreturn]] void usageError(const std::string& message) {
    std::cerr << "tamsorel-devservice: " << message << "\n\n" << kUsage;
    std::exit(2);
}

std::filesystem::path defaultDataDir(const char* argv0) {
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        self = std::filesystem::absolute(argv0, error);
    return self.parent_path() / "data";
}

devsvc::Options parseOptions(int argc, char** argv) {
    devsvc::Options options;
    std::optional<std::filesystem::path> data;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::optional<std::string> inlineValue;
        if (const auto eq = arg.find('='); arg.starts_with("--") && eq != std::string::npos) {
            inlineValue = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
        }
        auto value = [&]() -> std::string {
            if (inlineValue)
                return *inlineValue;
            if (i + 1 >= argc)
                usageError(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            std::exit(0);
        } else if (arg == "--port") {
            const std::string text = value();
            char* end = nullptr;
            const long port = std::strtol(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || port < 0 || port > 65535)
                usageError("--port must be a number from 0 to 65535");
            options.port = static_cast<int>(port);
        } else if (arg == "--data") {
            const std::string text = value();
            if (text.empty())
                usageError("--data needs a folder");
            data = text;
        } else if (arg == "--simulate") {
            const std::string text = value();
            char* end = nullptr;
            const double seconds = std::strtod(text.c_str(), &end);
            if (text.empty() || *end != '\0' || !(seconds > 0) || seconds > 86400)
                usageError("--simulate must be a number of seconds above 0");
            options.simulateSeconds = seconds;
        } else if (arg == "--dev-control" && !inlineValue) {
            options.devControl = true;
        } else if (arg == "--no-entity-tags" && !inlineValue) {
            options.entityTags = false;
        } else if (arg == "--without-visitor-message-ids" && !inlineValue) {
            options.withoutVisitorMessageIds = true;
        } else if (arg == "--demo-password") {
            options.demoPassword = value();
            if (options.demoPassword.empty())
                usageError("--demo-password must not be empty");
        } else if (arg == "--seed") {
            const std::string text = value();
            char* end = nullptr;
            const unsigned long long seed = std::strtoull(text.c_str(), &end, 10);
            if (text.empty() || *end != '\0' || text.front() == '-')
                usageError("--seed must be a whole number of at least 0");
            options.seed = seed;
        } else {
            usageError("unknown option " + arg);
        }
    }
    options.dataDir = std::filesystem::absolute(data ? *data : defaultDataDir(argv[0]));
    return options;
}

} // namespace

int main(int argc, char** argv) {
    const devsvc::Options options = parseOptions(argc, argv);

    // Ctrl+C and SIGTERM are taken by a watcher thread rather than a handler, so the stop runs as
    // ordinary code. Blocking them first makes every thread started later inherit the mask.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up mid-answer must not end the process.
    std::signal(SIGPIPE, SIG_IGN);

    try {
        devsvc::security::initialise();
        // Before the service: the demo data drawn on a first start comes from the seed too.
        const std::uint64_t seed = options.seed.value_or(devsvc::chance::freshSeed());
        devsvc::chance::seed(seed);
        devsvc::Service service(options);
        service.bind();

        std::cout << "Tamsorel dev service\n"
                  << "Base URL: " << service.baseUrl() << "\n"
                  << "Data: " << options.dataDir.string()
                  << (service.createdDemoData() ? " (demo data created)" : "") << "\n"
                  << "Demo sign-in: " << devsvc::kDemoEmail << " / " << options.demoPassword << "\n"
                  << "Seed: " << seed << " (--seed " << seed
                  << " replays the simulated visitors and faults)\n";
        if (options.simulateSeconds > 0)
            std::cout << "Simulator: a visitor event about every " << options.simulateSeconds << " s\n";
        if (options.devControl)
            std::cout << "Dev control: /dev/conversations, /dev/conversations/{id}/visitor-messages, "
                         "/dev/requests\n";
        std::cout << "Press Ctrl+C to stop." << std::endl;

        std::atomic<bool> finished{false};
        std::thread watcher([&] {
            bool stopRequested = false;
            while (!finished.load()) {
                timespec interval{0, 200'000'000};
                const int signal = sigtimedwait(&stopSignals, nullptr, &interval);
                if (signal == SIGINT || signal == SIGTERM)
                    stopRequested = true;
                // Repeated until serving ends: a stop that lands before listening has begun is lost.
                if (stopRequested)
                    service.stop();
            }
        });
        const bool ok = service.serve();
        finished = true;
        watcher.join();
        if (!ok) {
            std::cerr << "tamsorel-devservice: the server stopped with an error" << std::endl;
            return 1;
        }
        std::cout << "Stopped." << std::endl;
        return 0;
    } catch (const std::exception& error) {
        std::cerr << "tamsorel-devservice: " << error.what() << std::endl;
        return 1;
    }
}
