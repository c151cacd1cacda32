/*
 * Checks the angle functions with tables of vector pairs and of steps. The unit forms must return
 * exact values, while the any-length forms are given a tolerance. A flag splits the step cases
 * into those that must land on the target and those checked for direction, for staying short of it
 * and for step size.
 */
#include "foundation/maths/angles.h"

#include <gtest/gtest.h>

#include <cmath>

TEST(Angles, BetweenVectors) {
    // Two unit vectors whose dot product rounds above 1.
    const KvVector3 nearlyUnit(0.600000441f, 0.799999714f, 0.0f);
    // Guards the case itself: if the product did not exceed 1, the upper clamp would go untested.
    ASSERT_GT(KvVector3::Dot(nearlyUnit, nearlyUnit), 1.0f);
    struct Case {
        KvVector3 a, b;
        float angle;
    } cases[] = {
        {nearlyUnit, nearlyUnit, 0.0f},
        {{1, 0, 0}, {-1, 0, 0}, kPi},
        {{0, 1, 0}, {0, 0, 1}, kHalfPi},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(AngleBetweenUnitVectors(c.a, c.b), c.angle);
    }
    struct AnyLengthCase {
        KvVector3 a, b;
        float angle;
    } anyLength[] = {
        {{5, 0, 0}, {0, 0, 0}, kHalfPi}, // the zero vector stays zero: dot 0
        {{3, 0, 0}, {1, 1, 0}, kPi / 4},
        {{0, 2, 0}, {0, -7, 0}, kPi},
        {{2, 2, 2}, {1, 1, 1}, 0.0f},
    };
    for (const AnyLengthCase& c : anyLength) {
        const float angle = AngleBetweenVectors(c.a, c.b);
        EXPECT_FALSE(std::isnan(angle));
        // The arc cosine is steep near 1: a dot product short by 5e-7 already gives an angle of
        // 1e-3.
        EXPECT_NEAR(angle, c.angle, 1e-3f);
    }
}

TEST(Angles, BetweenVectors2D) {
    struct Case {
        KvVector2 a, b;
        float angle;
    } cases[] = {
        {{1, 0}, {0, 3}, kHalfPi}, {{1, 0}, {-2, 0}, kPi},     {{4, 4}, {1, 1}, 0.0f},
        {{1, 0}, {0, 0}, kHalfPi}, {{1, 0}, {1, -1}, kPi / 4},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(AngleBetweenVectors2D(c.a, c.b), c.angle, 1e-3f);
    }
    EXPECT_EQ(AngleBetweenUnitVectors2D({1, 0}, {-1, 0}), kPi);
}

TEST(Angles, StepTowardsByHalfTangentReachesWithoutOvershoot) {
    struct Case {
        float current, target, rate, dt;
        bool reaches;
    } cases[] = {
        {0.5f, 0.5f, 1.0f, 0.1f, true},  {0.0f, 1.0f, 100.0f, 1.0f, true}, {1.0f, -1.0f, 100.0f, 1.0f, true},
        {0.0f, 1.0f, 0.1f, 1.0f, false}, {1.0f, -1.0f, 0.1f, 1.0f, false}, {-2.0f, 2.0f, 0.5f, 0.5f, false},
    };
    for (const Case& c : cases) {
        const float next = StepAngleTowardsByHalfTangent(c.current, c.target, c.rate, c.dt);
        if (c.reaches) {
            // The clamped value still passes through tan and atan, so it may differ from the
            // target in the last bits.
            EXPECT_FLOAT_EQ(next, c.target) << c.current << " -> " << c.target;
            continue;
        }
        // Moves toward the target by the step measured on tan(angle / 2).
        const float dir = c.target > c.current ? 1.0f : -1.0f;
        // Multiplying by dir lets one pair of checks serve both directions. For -2 to 2 at 0.5 x
        // 0.5, the half tangent goes from -1.557 to -1.307 and next is about -1.836.
        EXPECT_GT((next - c.current) * dir, 0.0f);
        EXPECT_LT((next - c.target) * dir, 0.0f);
        EXPECT_NEAR(std::tan(next / 2) - std::tan(c.current / 2), dir * c.rate * c.dt, 1e-5f);
    }
}
