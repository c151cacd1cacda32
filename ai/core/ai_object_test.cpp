/*
 * Checks IsInWatchCone with a table of points around one apex, covering the cone's edge, its back
 * and the near zone.
 */
#include "ai/core/ai_object.h"

#include <gtest/gtest.h>

namespace {

TEST(AIWatchConeTest, APointIsWatchedWithinTheHalfAngleOfTheFacingWithHeightsIgnored) {
    const KvVector3 apex(10.0f, 10.0f, 0.0f);
    const KvVector3 east(1.0f, 0.0f, 0.0f);
    const float quarter = 0.7853982f;
    struct Case {
        KvVector3 point;
        KvVector3 facing;
        float halfAngle;
        bool watched;
    };
    // The offset (10, 1) lies at about 0.0997, outside 0.05. A point straight behind lies at
    // 3.1416, outside even 3.0. The offset (0.2, 0) is beyond the near zone, so its right angle to
    // the facing counts.
    const Case cases[] = {
        {{20.0f, 10.0f, 0.0f}, east, 0.1f, true},
        // The height of the point makes no difference.
        {{20.0f, 10.0f, 50.0f}, east, 0.1f, true},
        {{20.0f, 14.0f, 0.0f}, east, quarter, true},
        {{20.0f, 11.0f, 0.0f}, east, 0.05f, false},
        {{0.0f, 10.0f, 0.0f}, east, 3.0f, false},
        {{0.0f, 10.0f, 0.0f}, KvVector3(-1.0f, 0.0f, 0.0f), 0.01f, true},
        {{10.0f, 20.0f, 0.0f}, east, quarter, false},
        // Within 0.1 m of the apex even a zero half angle watches it.
        {{10.05f, 10.05f, 9.0f}, east, 0.0f, true},
        {{10.2f, 10.0f, 0.0f}, KvVector3(0.0f, 1.0f, 0.0f), 0.5f, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(IsInWatchCone(c.point, apex, c.facing, c.halfAngle), c.watched)
            << c.point.x << " " << c.point.y << " " << c.halfAngle;
    }
}

} // namespace
