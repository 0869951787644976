/*
 * Rate limiter: the bucket starts full at `burst` tokens, gains `rate` tokens per second of
 * steady-clock time up to `burst`, and each Take that succeeds spends one.
 */
#pragma once

#include <algorithm>
#include <chrono>

namespace trawlet {

// At most `rate` takes a second on average, `burst` at once.
class TokenBucket final {
public:
    using Clock = std::chrono::steady_clock;

    TokenBucket(double rate, double burst, Clock::time_point now) : rate(rate), burst(burst), tokens(burst), last(now)
    {
    }

    bool Take(Clock::time_point now)
    {
        Refill(now);
        if (tokens < 1.0)
            return false;
        tokens -= 1.0;
        return true;
    }

    double Available(Clock::time_point now)
    {
        Refill(now);
        return tokens;
    }

private:
    void Refill(Clock::time_point now)
    {
        const std::chrono::duration<double> passed = now - last;
        // A `now` that is not later than `last` adds nothing and leaves `last` alone. Example:
        // rate 2, empty bucket, 0.75 s later holds 1.5 tokens, so one Take succeeds and leaves
        // 0.5.
        if (passed.count() > 0) {
            tokens = std::min(burst, tokens + passed.count() * rate);
            last = now;
        }
    }

    double rate;
    double burst;
    double tokens;
    Clock::time_point last;
};

}  // namespace trawlet
