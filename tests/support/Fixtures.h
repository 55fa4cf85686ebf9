#pragma once

#include "platform/MemoryPreferences.h"
#include "platform/MemorySecretStore.h"
#include "platform/Platform.h"
#include "platform/Timing.h"

#include <QCoroTask>

#include <exception>
#include <memory>

namespace tamsorel::test {

// Fresh in-memory preferences and secrets for one test; returns the preferences for checks.
inline MemoryPreferences& installMemoryPlatform() {
    auto preferences = std::make_unique<MemoryPreferences>();
    MemoryPreferences& handle = *preferences;
    Platform::installPreferences(std::move(preferences));
    Platform::installSecrets(std::make_unique<MemorySecretStore>());
    return handle;
}

// Runs a task to its end on a nested event loop and hands back what it raised, if anything.
template <typename T>
std::exception_ptr failureOf(QCoro::Task<T> task) {
    try {
        QCoro::waitFor(std::move(task));
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// Shortens every time limit of the program for the life of a scope.
class ScaledTime {
public:
    explicit ScaledTime(double scale) : previous(Timing::scale()) { Timing::setScaleForTests(scale); }
    ~ScaledTime() { Timing::setScaleForTests(previous); }
    ScaledTime(const ScaledTime&) = delete;
    ScaledTime& operator=(const ScaledTime&) = delete;

private:
    double previous;
};

} // namespace tamsorel::test
