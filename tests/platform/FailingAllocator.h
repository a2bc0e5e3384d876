// Allocation failures on request. This test binary replaces the global
// operator new (and the libraries it loads bind to it): while an
// AllocationFailure is armed on a thread, that thread's allocations fail
// with std::bad_alloc from a chosen one on.
//
//     HRESULT hr;
//     for (long n = 0;; ++n) {
//         tstest::AllocationFailure failing(n);
//         hr = Call();                  // allocations n, n + 1, ... fail
//         if (!failing.Fired())
//             break;                    // Call made no more than n allocations
//         ...                           // a failed run: check what Call reported
//     }
#pragma once

namespace tstest {

class AllocationFailure {
public:
    // The calling thread's allocation number `first` (0: the next) and every
    // later one fail until this object goes.
    explicit AllocationFailure(long first);
    ~AllocationFailure();
    AllocationFailure(const AllocationFailure&) = delete;
    AllocationFailure& operator=(const AllocationFailure&) = delete;

    // Whether an allocation has failed since arming.
    bool Fired() const;
};

} // namespace tstest
