/*
 * Turns the ticks of a monotonic counter into microseconds since Start, shifted by a chosen
 * offset.
 */
#include "core/systclock.h"

#include <chrono>

namespace {

using Counter = std::chrono::steady_clock;

int64_t CounterFrequency() { return static_cast<int64_t>(Counter::period::den / Counter::period::num); }

}  // namespace

SystClock::SystClock() : frequency_(CounterFrequency()) { }

// Now divides by the frequency, so zero or less is replaced by 1.
SystClock::SystClock(int64_t frequency) : frequency_(frequency > 0 ? frequency : 1) { }

SystClock::~SystClock() = default;

int SystClock::Start(int64_t offsetUs)
{
    offset_ = offsetUs;
    startCount_ = ReadCounter();
    started_ = true;
    return 0;
}

int64_t SystClock::Now() const
{
    // With frequency 3, a delta of 10 gives 3 * 1000000 + 1 * 1000000 / 3 = 3333333.
    int64_t delta = ReadCounter() - startCount_;
    // Whole seconds and the rest apart, so that the product cannot overflow.
    int64_t us = delta / frequency_ * 1000000 + delta % frequency_ * 1000000 / frequency_;
    return us + offset_;
}

int64_t SystClock::ReadCounter() const { return static_cast<int64_t>(Counter::now().time_since_epoch().count()); }
