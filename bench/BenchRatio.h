// The library beside its baseline in alternation: every iteration of a benchmark loop is one round in which
// both sides run once, the order swapped from round to round, so that both see the same state of the machine
// and a stall costs one round its ratio instead of tilting a sum. The figure is the median of the per-round
// ratios with its 10th and 90th percentiles.
#pragma once

#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <type_traits>
#include <utility>
#include <vector>

namespace bench {

enum class Clock { kWall, kCpu };

inline double Now(Clock clock) {
    timespec ts{};
    ::clock_gettime(clock == Clock::kCpu ? CLOCK_PROCESS_CPUTIME_ID : CLOCK_MONOTONIC, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// Lets a side time only part of its call (a per-round set-up or check stays out). Intervals add up.
class Stopwatch {
  public:
    explicit Stopwatch(Clock clock) : clock_(clock) {}
    void Start() {
        started_ = Now(clock_);
        used_ = true;
    }
    void Stop() { seconds_ += Now(clock_) - started_; }
    bool Used() const { return used_; }
    double Seconds() const { return seconds_; }

  private:
    Clock clock_;
    double started_ = 0;
    double seconds_ = 0;
    bool used_ = false;
};

// Ends the program with a message when a measured result is wrong: a benchmark must never time a failure.
inline void Require(bool ok, const char* what) {
    if (ok) return;
    std::fprintf(stderr, "benchmark result wrong: %s\n", what);
    std::fflush(stderr);
    std::abort();
}

namespace detail {

template <class Side>
double TimeSide(Side& side, Clock clock) {
    if constexpr (std::is_invocable_v<Side&, Stopwatch&>) {
        Stopwatch watch(clock);
        side(watch);
        Require(watch.Used(), "a timed side never started its stopwatch");
        return watch.Seconds();
    } else {
        const double start = Now(clock);
        side();
        return Now(clock) - start;
    }
}

// The q-quantile (0..1) of `values`, by the nearest rank; `values` is reordered.
inline double Quantile(std::vector<double>& values, double q) {
    if (values.empty()) return 0;
    const size_t rank = static_cast<size_t>(q * static_cast<double>(values.size() - 1) + 0.5);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(rank), values.end());
    return values[rank];
}

}  // namespace detail

// Runs the rounds of `state` (register the benchmark with ->UseManualTime()). A side is `void()`, timed
// whole, or `void(bench::Stopwatch&)`, timed over what it brackets. The iteration time is the library's; the
// counters are "ratio" (median of library/baseline per round), "ratio_p10", "ratio_p90", and "lib_ms" and
// "base_ms" (the medians of each side, in milliseconds).
template <class Library, class Baseline>
void Alternate(benchmark::State& state, Library&& library, Baseline&& baseline, Clock clock = Clock::kWall) {
    std::vector<double> ratios;
    std::vector<double> libs;
    std::vector<double> bases;
    bool libraryFirst = (state.thread_index() % 2) == 0;
    for (auto _ : state) {
        double lib = 0;
        double base = 0;
        if (libraryFirst) {
            lib = detail::TimeSide(library, clock);
            base = detail::TimeSide(baseline, clock);
        } else {
            base = detail::TimeSide(baseline, clock);
            lib = detail::TimeSide(library, clock);
        }
        libraryFirst = !libraryFirst;
        state.SetIterationTime(lib);
        libs.push_back(lib);
        bases.push_back(base);
        // A baseline too short for the clock to see gives no ratio rather than an infinite one.
        if (base > 0) ratios.push_back(lib / base);
    }
    state.counters["ratio"] = detail::Quantile(ratios, 0.5);
    state.counters["ratio_p10"] = detail::Quantile(ratios, 0.1);
    state.counters["ratio_p90"] = detail::Quantile(ratios, 0.9);
    state.counters["lib_ms"] = detail::Quantile(libs, 0.5) * 1e3;
    state.counters["base_ms"] = detail::Quantile(bases, 0.5) * 1e3;
}

}  // namespace bench
