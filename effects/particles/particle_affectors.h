#pragma once

#include <cstdint>

#include "animation/controllers/particle_affector.h"
#include "foundation/maths/vector.h"
#include "framework/interfaces/simulation_mgr_interface.h"

// The affector kinds by their fields. How each moves particles comes with the particle step.

// A force along a direction (mode 0) or from a point (mode 1), weakening with its falloff.
class ParticleFieldForce : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 0;

    ParticleFieldForce() : ParticleAffector(kTypeCode) {}

    uint32_t mMode = 0;
    float mStrength = 0.0f;
    float mFalloff = 0.0f;
    KvVector3 mPoint;
    KvVector3 mDirection;
};

// A steady push along a direction: the wind.
class ParticleConstantForce : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 1;

    ParticleConstantForce() : ParticleAffector(kTypeCode) {}

    float mStrength = 0.0f;
    KvVector3 mDirection;
};

// The field force under a second name; it is saved under the field force's code.
class ParticleFieldForce2 : public ParticleFieldForce {};

// Particles bouncing off the world. It reaches the simulation through three hooks, which the
// effects manager installs from the simulation manager when its resources load.
class ParticleWorldCollider : public ParticleAffector {
public:
    static constexpr uint32_t kTypeCode = 6;

    ParticleWorldCollider() : ParticleAffector(kTypeCode) { mStreamed = 1; }

    static void InstallHooks(IOruSimulationMgr::RoomRayFunction collide,
                             IOruSimulationMgr::RoomReaderFunction readContext,
                             IOruSimulationMgr::RoomWriterFunction writeContext);
    static IOruSimulationMgr::RoomRayFunction sCollide;
    static IOruSimulationMgr::RoomReaderFunction sReadContext;
    static IOruSimulationMgr::RoomWriterFunction sWriteContext;

    float mDeflection = 0.0f;
    float mBounce = 0.5f;
    // The room whose world it tests against; not owned.
    KvSimRoom* mContext = nullptr;
};
