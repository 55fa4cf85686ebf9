#pragma once

#include <chrono>

namespace tamsorel {

// Every period, delay and time limit of the program passes through `scaled`, so that tests can
// shorten them all with one hook instead of sleeping through them. The program never changes
// the scale; it is 1.
class Timing {
public:
    template <typename Rep, typename Period>
    static std::chrono::milliseconds scaled(std::chrono::duration<Rep, Period> duration) {
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(duration);
        if (factor == 1.0)
            return ms;
        return std::chrono::milliseconds(static_cast<long long>(static_cast<double>(ms.count()) * factor));
    }

    // Test hook: multiplies every named time constant by `scale`.
    static void setScaleForTests(double scale) { factor = scale; }
    static double scale() { return factor; }

private:
    static inline double factor = 1.0;
};

} // namespace tamsorel
