#include "testsupport/foundation/failing_allocation.h"

#include <atomic>
#include <cstddef>
#include <new>

namespace {

// Below zero: nothing fails.
std::atomic<int> gTsNothrowSuccessesLeft{-1};

} // namespace

void TsFailNothrowAllocationAfter(int successes) {
    gTsNothrowSuccessesLeft.store(successes);
}

// Forwards to the throwing form, so the memory comes from (and goes back to) the same
// allocator as every other new; only the armed countdown changes an answer.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    int left = gTsNothrowSuccessesLeft.load();
    while (left >= 0) {
        if (gTsNothrowSuccessesLeft.compare_exchange_weak(left, left - 1)) {
            if (left == 0) {
                return nullptr;
            }
            break;
        }
    }
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
