// Calls per second of the geometric tests on the simulation's hot paths.
#include <benchmark/benchmark.h>

#include <vector>

#include "foundation/maths/intersection.h"
#include "foundation/maths/random.h"

namespace {

// Times four geometric routines: oriented box overlap, triangle against unit cube, ray against
// triangle, and fast inverse square root. The first three draw 1024 random cases from a fixed seed
// before timing starts, then cycle through them, so the random generator costs nothing in the loop
// and repeated runs see the same inputs. The last one steps a single number upwards instead.
constexpr int kMathsBenchCases = 1024;

KvVector3 MathsBenchVector(KvRandom& r, float extent) {
    // A braced list is evaluated left to right, so x, y and z take consecutive draws in that
    // order.
    return {r.RangeFloat(-extent, extent), r.RangeFloat(-extent, extent), r.RangeFloat(-extent, extent)};
}

KvQuaternion MathsBenchRotation(KvRandom& r) {
    // The axis is passed at the length it was drawn, not normalised; the angle covers a full turn.
    return KvQuaternion(MathsBenchVector(r, 1), r.RangeFloat(-kPi, kPi));
}

struct MathsBenchBoxPair {
    KvBoundingBox a, b;
    KvQuaternion qA, qB;
    KvVector3 pA, pB;
};

void BM_OverlapsOriented(benchmark::State& state) {
    KvRandom r(11);
    std::vector<MathsBenchBoxPair> pairs(kMathsBenchCases);
    for (MathsBenchBoxPair& p : pairs) {
        // Shifting draws of -1 to 1 by one puts the first corner in -2 to 0 and the second in 0 to
        // 2 on each axis, so the corners cannot cross and the box contains its local origin.
        p.a = KvBoundingBox(MathsBenchVector(r, 1) - KvVector3(1, 1, 1),
                            MathsBenchVector(r, 1) + KvVector3(1, 1, 1));
        p.b = KvBoundingBox(MathsBenchVector(r, 1) - KvVector3(1, 1, 1),
                            MathsBenchVector(r, 1) + KvVector3(1, 1, 1));
        p.qA = MathsBenchRotation(r);
        p.qB = MathsBenchRotation(r);
        // Positions within 3 of the origin on each axis allow both near and distant pairs.
        p.pA = MathsBenchVector(r, 3);
        p.pB = MathsBenchVector(r, 3);
    }
    size_t i = 0;
    for (auto _ : state) {
        const MathsBenchBoxPair& p = pairs[i++ % pairs.size()];
        benchmark::DoNotOptimize(p.a.OverlapsOriented(p.qA, p.pA, p.b, p.qB, p.pB));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_OverlapsOriented);

void BM_TriangleIntersectsUnitCube(benchmark::State& state) {
    KvRandom r(22);
    std::vector<KvVector3> corners(3 * kMathsBenchCases);
    for (KvVector3& v : corners) {
        v = MathsBenchVector(r, 2);
    }
    size_t i = 0;
    for (auto _ : state) {
        // Each case owns three consecutive corners: when i is 1025 the remainder is 1, so k is 3
        // and corners 3, 4 and 5 are used.
        const size_t k = 3 * (i++ % kMathsBenchCases);
        benchmark::DoNotOptimize(TriangleIntersectsUnitCube(corners[k], corners[k + 1], corners[k + 2]));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TriangleIntersectsUnitCube);

// A ray against a triangle: its plane, then the point in the triangle.
void BM_RayAgainstTriangle(benchmark::State& state) {
    KvRandom r(33);
    struct Case {
        KvVector3 a, b, c;
        KvPlane plane;
        KvRay ray;
    };
    std::vector<Case> cases(kMathsBenchCases);
    for (Case& c : cases) {
        c.a = MathsBenchVector(r, 5);
        c.b = MathsBenchVector(r, 5);
        c.c = MathsBenchVector(r, 5);
        // The plane is prepared here, so the loop measures only the queries against it.
        c.plane.SetFromPoints(c.a, c.b, c.c);
        c.ray = KvRay(MathsBenchVector(r, 20), MathsBenchVector(r, 1));
    }
    size_t i = 0;
    for (auto _ : state) {
        const Case& c = cases[i++ % cases.size()];
        KvVector3 point;
        float t = 0;
        // The order matters: point and t are used only after the plane test succeeds, and a hit
        // behind the origin skips the triangle test. The time is thus an average over early exits
        // and full tests.
        const bool hit = IntersectRayPlane(c.ray, c.plane, point, t) && t >= 0 &&
                         PointInTriangle(point, c.a, c.b, c.c, c.plane.Normal());
        benchmark::DoNotOptimize(hit);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_RayAgainstTriangle);

void BM_FastInvSqrt(benchmark::State& state) {
    float x = 1.0f;
    for (auto _ : state) {
        benchmark::DoNotOptimize(FastInvSqrt(x));
        // A new input each call, until x reaches 8388608, where adding a half rounds back to the
        // same float. It stays positive and finite however long the run.
        x += 0.5f;
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FastInvSqrt);

} // namespace
