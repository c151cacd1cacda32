/*
 * Checks the volume law in both directions, from linear volume to level and from level to gain, at
 * its limits and between.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "sound/device/volume_law.h"

namespace {

TEST(KvVolumeLaw, HalvingAVolumeTakesTenDecibelsOff) {
    struct Case {
        float volume;
        int32_t millibels;
    };
    // For 0.3, log2 is about -1.73697, so 1000 times it truncates to -1736; flooring would give
    // -1737.
    const Case cases[] = {{1.0f, 0},       {2.0f, 0},      {0.5f, -1000},   {0.25f, -2000}, {0.3f, -1736},
                          {0.01f, -10000}, {0.0f, -10000}, {-1.0f, -10000}, {NAN, -10000},  {0.0101f, -6629}};
    for (const Case& c : cases) {
        EXPECT_EQ(KvVolumeToMillibels(c.volume), c.millibels) << c.volume;
    }
    EXPECT_FLOAT_EQ(KvMillibelsToGain(0), 1.0f);
    EXPECT_NEAR(KvMillibelsToGain(-1000), 0.31623f, 1e-5f) << "10 dB down";
    EXPECT_EQ(KvMillibelsToGain(-10000), 0.0f) << "silent";
}

} // namespace
