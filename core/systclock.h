// A monotonic microsecond clock, independent of changes of the wall clock.
#pragma once

#include <cstdint>

class SystClock {
public:
    // Reads the counter's frequency; offset 0; not started.
    SystClock();
    virtual ~SystClock();

    // Stores the offset (µs) and the current counter; 0.
    int Start(int64_t offsetUs);
    // Microseconds since Start, plus the offset; truncated toward zero.
    int64_t Now() const;
    bool IsStarted() const { return started_; }

protected:
    // For clocks over another counter (tests): counts per second.
    explicit SystClock(int64_t frequency);
    // The counter; the default is std::chrono::steady_clock.
    virtual int64_t ReadCounter() const;

private:
    int64_t frequency_;
    int64_t startCount_ = 0;
    int64_t offset_ = 0;
    bool started_ = false;
};
