// The best-of-N wall-clock timer of the native halves of the benchmarks.
#pragma once

#include <algorithm>
#include <chrono>

namespace plenwick::testkit {

// The fastest of `repeats` runs of f(), in seconds.
template <class F>
double best_of(int repeats, F&& f) {
    double best = 1e300;
    for (int i = 0; i < repeats; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        f();
        const auto t1 = std::chrono::steady_clock::now();
        best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    return best;
}

}  // namespace plenwick::testkit
