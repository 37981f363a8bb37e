#pragma once

#include <chrono>
#include <cstdlib>
#include <string>

#include <time.h>

// Waits of the tests on an event (an answer, an end, a line of output) are bounded only so that a
// program that never answers or never ends cannot hang the test run; the bound says nothing about
// speed. Each bound is written for the optimised build on a busy machine and multiplied by
// TestTimeScale(): the sanitizer builds run the same work several times slower (ThreadSanitizer
// most), and OMBRIX_TEST_TIME_SCALE in the environment (a number, 1 if not set) stretches every
// bound further on a machine slower still. A test that passes returns at the event, so a long
// bound costs time only when the program is at fault.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define OMBRIX_TESTS_UNDER_TSAN 1
#endif
#if __has_feature(address_sanitizer)
#define OMBRIX_TESTS_UNDER_ASAN 1
#endif
#endif
#if defined(__SANITIZE_THREAD__)
#define OMBRIX_TESTS_UNDER_TSAN 1
#endif
#if defined(__SANITIZE_ADDRESS__)
#define OMBRIX_TESTS_UNDER_ASAN 1
#endif

// The factor of this build: 10 under ThreadSanitizer, 4 under AddressSanitizer (with
// UndefinedBehaviorSanitizer), 1 otherwise.
constexpr double kBuildTimeScale =
#if defined(OMBRIX_TESTS_UNDER_TSAN)
    10.0;
#elif defined(OMBRIX_TESTS_UNDER_ASAN)
    4.0;
#else
    1.0;
#endif

// kBuildTimeScale times OMBRIX_TEST_TIME_SCALE (ignored unless a number of at least 1).
inline double TestTimeScale()
{
    static const double scale = [] {
        double machine = 1.0;
        if (const char* text = std::getenv("OMBRIX_TEST_TIME_SCALE")) {
            char* end = nullptr;
            const double value = std::strtod(text, &end);
            if (end != text && *end == '\0' && value >= 1.0 && value <= 1000.0)
                machine = value;
        }
        return kBuildTimeScale * machine;
    }();
    return scale;
}

// `bound` times TestTimeScale(), in milliseconds.
template <class Rep, class Period>
std::chrono::milliseconds ScaledBound(std::chrono::duration<Rep, Period> bound)
{
    return std::chrono::milliseconds(static_cast<long long>(
        std::chrono::duration<double, std::milli>(bound).count() * TestTimeScale()));
}

// `seconds` times TestTimeScale(), in whole seconds (rounded up).
inline int ScaledSeconds(int seconds)
{
    const double scaled = seconds * TestTimeScale();
    const int whole = static_cast<int>(scaled);
    return whole < scaled ? whole + 1 : whole;
}

// The processor time that this process has used so far, all its threads together. A program that
// spins where it should have stopped uses it up at the pace the machine gives it, while a busy
// machine stretches a wall-clock wait for an honest program's work: a guard counted in processor
// time holds on a busy machine as on an idle one.
inline std::chrono::nanoseconds ProcessorTimeUsed()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// The shell words that run a command under `timeout` with a bound of `seconds`, scaled.
inline std::string ScaledTimeout(int seconds)
{
    return "timeout " + std::to_string(ScaledSeconds(seconds));
}
