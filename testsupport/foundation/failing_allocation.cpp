#include "testsupport/foundation/failing_allocation.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

// Below zero: nothing fails.
std::atomic<int> gTsNothrowSuccessesLeft{-1};

// Counts the armed countdown down: false for the one allocation that must fail.
bool TsNothrowAllocationAllowed() {
    int left = gTsNothrowSuccessesLeft.load();
    while (left >= 0) {
        if (gTsNothrowSuccessesLeft.compare_exchange_weak(left, left - 1)) {
            return left != 0;
        }
    }
    return true;
}

} // namespace

void TsFailNothrowAllocationAfter(int successes) {
    gTsNothrowSuccessesLeft.store(successes);
}

// Forwards to the throwing form, so the memory comes from (and goes back to) the same
// allocator as every other new; only the armed countdown changes an answer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (!TsNothrowAllocationAllowed()) {
        return nullptr;
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

// The array form, which KvArray grows by, counts down with the single form.
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    if (!TsNothrowAllocationAllowed()) {
        return nullptr;
    }
    try {
        return ::operator new[](size);
    } catch (...) {
        return nullptr;
    }
}
