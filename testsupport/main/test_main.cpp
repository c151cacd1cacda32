// The main of the test executables. Every test starts the game's shared random draws from the
// same seed, so what a test draws depends neither on the clock nor on the tests that ran before
// it in its shard: a test that passes, passes every time.
#include <gtest/gtest.h>

#include "foundation/maths/random.h"

namespace {

constexpr uint32_t kTsTestSeed = 20261217u;

class TsSeedEachTest final : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        (void)test;
        GetGlobalRandom().Seed(kTsTestSeed);
    }
};

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new TsSeedEachTest);
    return RUN_ALL_TESTS();
}
