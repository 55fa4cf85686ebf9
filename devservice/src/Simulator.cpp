#include "Simulator.h"

#include "Chance.h"
#include "DemoData.h"
#include "Security.h"
#include "Store.h"

#include <chrono>
#include <cmath>
#include <iostream>

namespace devsvc {

namespace {

// A uniform number in (0, 1].
double unitRandom() {
    return (static_cast<double>(chance::below(1'000'000)) + 1.0) / 1'000'000.0;
}

bool withPercent(std::uint32_t percent) {
    return chance::below(100) < percent;
}

} // namespace

Simulator::Simulator(Store& store, double meanSeconds)
    : store_(store)
    , meanSeconds_(meanSeconds) {}

Simulator::~Simulator() {
    stop();
}

void Simulator::start() {
    thread_ = std::thread([this] { run(); });
}

void Simulator::stop() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable())
        thread_.join();
}

void Simulator::run() {
    std::unique_lock lock(mutex_);
    while (!stopping_) {
        // Exponential waits give events that arrive at random with the requested mean.
        const double wait = -std::log(unitRandom()) * meanSeconds_;
        const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(wait);
        if (wake_.wait_until(lock, until, [this] { return stopping_; }))
            break;
        lock.unlock();
        try {
            act();
        } catch (const std::exception& error) {
            std::cerr << "simulator: " << error.what() << std::endl;
        }
        lock.lock();
    }
}

void Simulator::act() {
    const auto open = store_.openConversationIds();
    if (open.empty() || withPercent(30)) {
        const auto visitor = DemoData::randomVisitor(store_.websiteIds());
        // Now and then the chat is opened before the visitor has typed anything.
        const bool silent = withPercent(30);
        const auto id = store_.startConversation(
            visitor, silent ? std::nullopt : std::optional(DemoData::randomOpeningLine()));
        std::cout << "simulator: visitor " << (visitor.name ? *visitor.name : std::string("(no name)"))
                  << " started conversation " << id << (silent ? " without text" : "") << std::endl;
        return;
    }
    // Mostly the recent conversations get the new messages, as in a real inbox.
    const auto pickFrom = std::min<std::size_t>(open.size(), 6);
    const auto id = open[chance::below(static_cast<std::uint32_t>(pickFrom))];
    const int count = withPercent(20) ? 2 : 1;
    for (int i = 0; i < count; ++i)
        store_.addVisitorMessage(id, DemoData::randomFollowUpLine());
    std::cout << "simulator: visitor wrote " << count << (count == 1 ? " message" : " messages")
              << " in conversation " << id << std::endl;
}

} // namespace devsvc
