/*
 * Times the stepping of 10,000 particles and the writing of their vertices, setting the engine's
 * path for each beside a plain loop over as many points. Fountain builds the emitter and runs it
 * past its short emission window; three of the four benchmarks start from that system, while the
 * plain Euler step fills arrays of its own. All four report points handled per second, so a path
 * and its yardstick compare directly.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <memory>
#include <vector>

#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "render/materials/layered_material.h"
#include "render/objects/color_vertex.h"
#include "render/objects/point_list.h"

namespace {

constexpr uint32_t kParticles = 10000;
constexpr float kFrame = 1.0f / 30.0f;

// 10,000 sprites alive for the whole run, rising under gravity towards a sphere far above that
// they never reach, so that every step takes each one through the force and the whole sphere
// test.
std::unique_ptr<ParticleSystem> Fountain() {
    InitFastSqrtTables();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    auto system = std::make_unique<ParticleSystem>();
    system->mDrawableKind = ParticleSystem::kKindPointList;
    system->mController.minimum = 0.0f;
    system->mController.maximum = 1.0e6f;
    system->mController.restartPending = 0;
    system->mWindowEnd = 1.0e6f;
    // Emission runs from 0.05 s to about 0.0533 s, between the applied frames at 0.0333 s and
    // 0.0667 s. The whole burst thus falls inside one warm-up step, and no measured step overlaps
    // the window.
    system->mEmissionStart = 1.5f * kFrame;
    system->mEmissionEnd = 1.6f * kFrame;
    // A life of 100,000 s is three million steps of a 30th of a second; the controller's maximum
    // and the window's end lie ten times further off.
    system->mBaseLife = 1.0e5f;
    system->mBaseSize = 0.1f;
    system->mBaseSpeed = 1.0f;
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->mJitterEnabled = 1;
    system->mEmitterWidth = 2.0f;
    system->mEmitterHeight = 2.0f;
    system->SetDirection(0.0f, 0.0f, 1.0f);
    system->SetCapacity(kParticles);
    auto points = std::make_unique<KvPointList>();
    points->SetPointCount(kParticles);
    system->SetPointList(std::move(points));
    auto* gravity = new ParticleConstantForce;
    gravity->mStrength = 9.8f;
    gravity->mDirection = kVector3UnitZ;
    system->AddForce(gravity);
    auto* sphere = new ParticleSphereCollider;
    sphere->mCenter = KvVector3(0.0f, 0.0f, 1.0e4f);
    sphere->mRadiusSquared = 1.0f;
    sphere->mBounce = 0.5f;
    system->AddCollider(sphere);
    for (int frame = 0; frame <= 2; ++frame) {
        system->mController.Apply(static_cast<float>(frame) * kFrame);
    }
    return system;
}

void BM_ParticleStep(benchmark::State& state) {
    auto system = Fountain();
    // Fountain last applied frame 2, so the clock carries on at frame 3 without a gap or a repeat.
    float t = 3.0f * kFrame;
    for (auto _ : state) {
        system->mController.Apply(t);
        t += kFrame;
        benchmark::DoNotOptimize(system->GetPointList()->mPoints.data());
    }
    // The item count below assumes 10,000 live particles in every iteration; with fewer, the
    // reported rate would be too high.
    if (system->mLiveCount != kParticles) {
        state.SkipWithError("the particles did not all live");
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_ParticleStep);

// The yardstick: a plain Euler step over the same arrays (the positions inside the point list's
// records, which the step moves in place), with the same force and the same sphere test written
// inline.
void BM_PlainEulerStep(benchmark::State& state) {
    std::vector<KvPointRecord> points(kParticles);
    for (KvPointRecord& point : points) {
        point.mVertex.mPosition = KvVector3(1.0f, 2.0f, 3.0f);
    }
    std::vector<KvVector3> velocities(kParticles, KvVector3(0.05f, 0.025f, 1.0f));
    std::vector<KvVector3> starts(kParticles);
    std::vector<float> ages(kParticles, 0.0f);
    const std::vector<float> lives(kParticles, 1.0e5f);
    const KvVector3 center(0.0f, 0.0f, 1.0e4f);
    uint32_t hits = 0;
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            KvVector3& p = points[i].mVertex.mPosition;
            KvVector3& v = velocities[i];
            p = p + KvVector3::Scale(kFrame, v);
            // The force is scaled by 6 / life: with a life of 1.0e5 a step takes only 9.8 / 30 *
            // 0.00006, about 0.00002, off v.z, so the points go on rising for some 51,000 steps.
            v.z -= 9.8f * kFrame * (6.0f / lives[i]);
            const KvVector3 to = center - p;
            const float l = FastSqrt(KvVector3::Dot(to, to));
            const KvVector3 rel = KvVector3::Scale(kFrame, v);
            // b is the part of this step's movement that points at the centre, and l the distance
            // to it. A hit needs movement towards the sphere and 1 - l * l + b * b, with 1 the
            // squared radius, not below zero. At first l is near 9,997 and b near 0.033, so the
            // sum is hugely negative.
            const float b = KvVector3::Dot(rel, to) / l;
            hits += b >= 0.0f && 1.0f - l * l + b * b >= 0.0f ? 1 : 0;
            starts[i] = p;
            ages[i] += kFrame;
        }
        benchmark::DoNotOptimize(hits);
        benchmark::DoNotOptimize(points.data());
        benchmark::DoNotOptimize(velocities.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainEulerStep);

void BM_PointListFill(benchmark::State& state) {
    auto system = Fountain();
    KvPointList& points = *system->GetPointList();
    for (auto _ : state) {
        // Nothing steps the points between iterations, so every fill starts from the same records.
        points.BuildVertices();
        benchmark::DoNotOptimize(points.GetDeviceVertices().data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PointListFill);

// The yardstick: the same three vertices a point, written by a plain loop.
void BM_PlainVertexFill(benchmark::State& state) {
    auto system = Fountain();
    // Borrowed from the system's point list, so system has to stay alive through the loop.
    const std::vector<KvPointRecord>& records = system->GetPointList()->mPoints;
    std::vector<uint8_t> out(size_t{kParticles} * KvPointList::kBytesPerPoint);
    const KvVector3 u(0.0f, 0.0f, 1.0f);
    const KvVector3 e(0.0f, 0.7f, -0.7f);
    const KvVector3 f(0.0f, -0.7f, -0.7f);
    // A vertex is 24 bytes: position at 0, packed colour at 12, texture coordinates at 16 and 20.
    // Copying through memcpy puts no alignment demand on the byte buffer.
    const auto put = [](uint8_t* at, const KvVector3& p, uint32_t argb, float s, float t) {
        const float head[3] = {p.x, p.y, p.z};
        std::memcpy(at, head, 12);
        std::memcpy(at + 12, &argb, 4);
        std::memcpy(at + 16, &s, 4);
        std::memcpy(at + 20, &t, 4);
    };
    for (auto _ : state) {
        for (uint32_t i = 0; i < kParticles; ++i) {
            const KvPointRecord& p = records[i];
            const float r = 2.0f * p.mSize;
            const float c = p.mCosine;
            const float s = p.mSine;
            uint8_t* at = out.data() + size_t{i} * KvPointList::kBytesPerPoint;
            // The sine and cosine turn the texture coordinates about (0.5, 0.5) and leave the
            // corners where they are. With c = 1 and s = 0 the three pairs are (0.5, -0.5), (-0.5,
            // 1.5) and (1.5, 1.5).
            put(at, p.mVertex.mPosition - u * r, p.mVertex.mPackedColor, 0.5f + s, 0.5f - c);
            put(at + 24, p.mVertex.mPosition + e * r, p.mVertex.mPackedColor, 0.5f - c - s, 0.5f + c - s);
            put(at + 48, p.mVertex.mPosition + f * r, p.mVertex.mPackedColor, 0.5f + c - s, 0.5f + c + s);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * kParticles);
}
BENCHMARK(BM_PlainVertexFill);

} // namespace
