#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>

namespace devsvc {

class Store;

// Plays the visitors: on average every `meanSeconds` a visitor starts a conversation or writes
// into an open one. Runs on its own thread; the Store's lock keeps it apart from the requests.
class Simulator {
public:
    Simulator(Store& store, double meanSeconds);
    ~Simulator();
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    void start();
    void stop();

private:
    void run();
    void act();

    Store& store_;
    double meanSeconds_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    std::thread thread_;
};

} // namespace devsvc
