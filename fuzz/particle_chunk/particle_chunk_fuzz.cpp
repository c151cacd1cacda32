// A particle system's authored values: the drawable kind and velocity mode (u32 each), ten
// floats (emission start and end, base speed and its variation, base life and its variation,
// size grow and shrink times, spin period, emitter width), the frame step (float), then the
// parameter text to the end. The text's keys are applied and the system runs twenty frames:
// the live count never passes the capacity, the drawable shows exactly the live particles, and a
// system without a drawable holds none.
#include <string>

#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"
#include "scene/objects/effect_mesh.h"
#include "scene/objects/point_list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    InitFastSqrtTables();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    constexpr uint32_t kCapacity = 40;
    KvBinaryReader in(data, size, "fuzz.particles");
    ParticleSystem system;
    system.mDrawableKind = in.ReadU32() % 4;
    system.mVelocityMode = in.ReadU32() % 4;
    float* fields[] = {&system.mEmissionStart,  &system.mEmissionEnd,    &system.mBaseSpeed,
                       &system.mSpeedVariation, &system.mBaseLife,       &system.mLifeVariation,
                       &system.mSizeGrowTime,   &system.mSizeShrinkTime, &system.mSpinPeriod,
                       &system.mEmitterWidth};
    for (float* field : fields) {
        *field = in.ReadF32();
    }
    const float frame = in.ReadF32();
    if (!in.Ok()) {
        return 0;
    }
    const size_t at = in.Position();
    system.mParameterText.assign(reinterpret_cast<const char*>(data) + at, size - at);
    system.ApplyParameterText(system.mParameterText);
    system.mController.minimum = 0.0f;
    system.mController.maximum = 10.0f;
    system.mController.restartPending = 0;
    system.mWindowEnd = 10.0f;
    system.SetDirection(0.0f, 1.0f, 1.0f);
    system.SetCapacity(kCapacity);
    if (system.mDrawableKind == ParticleSystem::kKindPointList) {
        auto points = std::make_unique<KvPointList>();
        points->SetPointCount(kCapacity);
        system.SetPointList(std::move(points));
    } else if (system.mDrawableKind == ParticleSystem::kKindMesh) {
        auto mesh = std::make_unique<KvEffectMesh>();
        mesh->SetTriangleCount(kCapacity);
        system.SetEffectMesh(std::move(mesh));
    }
    auto* gravity = new ParticleConstantForce;
    gravity->mStrength = 9.8f;
    gravity->mDirection = kVector3UnitZ;
    system.AddForce(gravity);
    auto* sphere = new ParticleSphereCollider;
    sphere->mRadiusSquared = 1.0f;
    sphere->mBounce = 0.5f;
    system.AddCollider(sphere);
    for (int i = 0; i <= 20; ++i) {
        system.mController.Apply(static_cast<float>(i) * frame);
        FzCheck(system.mLiveCount <= kCapacity, "the live count stays within the capacity");
        if (system.GetPointList()) {
            FzCheck(system.GetPointList()->GetLiveCount() == system.mLiveCount,
                    "the point list shows the live ones");
        } else if (system.GetEffectMesh()) {
            FzCheck(system.GetEffectMesh()->GetLiveCount() == system.mLiveCount,
                    "the mesh shows the live ones");
        } else if (system.mDrawableKind != ParticleSystem::kKindModel) {
            FzCheck(system.mLiveCount == 0, "a system without a drawable holds no particles");
        }
    }
    ParticleSystem copy;
    copy.CopyFrom(system);
    FzCheck(copy.mLiveCount == 0 || system.mDrawableKind == ParticleSystem::kKindModel,
            "a copy of a drawn kind starts empty");
    return 0;
}
