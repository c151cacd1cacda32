// The particle effects: class i plays a copy of the particle model "particle_effect<i + 1>.pob".
#include <cstdio>

#include "effects/catalogue/effect_classes.h"
#include "effects/particles/particle_affectors.h"
#include "effects/particles/particle_system.h"
#include "foundation/diagnostics/log_stream.h"
#include "render/materials/material.h"
#include "render/objects/point_list.h"
#include "scene/objects/node.h"

namespace {

// Affectors is applied once in Create and Restore after a record has been read, and the two are
// chosen separately for each class. Number 32, for example, gets gravity when created and wind
// when restored, so one value cannot be derived from the other.
enum class Affectors : uint8_t { kNone, kWind, kGravity, kGravityAndLift };
enum class Restore : uint8_t { kRelink, kWind, kGravity, kStopOnDetach };
// With kGivenOrPrototype the caller's lifetime counts unless lifetime, fade-in and fade-out are
// all zero. kControllerMilliseconds changes only that all-zero case, while kAlwaysPrototype
// ignores the given lifetime altogether.
enum class Lifetime : uint8_t { kGivenOrPrototype, kControllerMilliseconds, kAlwaysPrototype };
enum class Extra : uint8_t { kNone, kTrail, kEndlessArea, kRoomCollider };

struct ParticleClassRow {
    Affectors mAffectors = Affectors::kNone;
    Restore mRestore = Restore::kRelink;
    Lifetime mLifetime = Lifetime::kGivenOrPrototype;
    Extra mExtra = Extra::kNone;
    // Ticks a second of the prototype's controller when its length is the lifetime.
    float mTicksPerSecond = 4800.0f;
};

// The one table of the 59 classes, by the number of their file (class index + 1).
constexpr ParticleClassRow ClassRow(unsigned number) {
    // Numbers that no branch names, such as 19, 24 to 27 and 39 to 48, keep these defaults: no
    // shared force, no extra, and 4800 ticks a second.
    ParticleClassRow row;
    if (number == 1) {
        row.mRestore = Restore::kWind;
    } else if (number >= 2 && number <= 18) {
        row.mAffectors = Affectors::kWind;
        row.mRestore = Restore::kWind;
    } else if (number == 20) {
        row.mAffectors = Affectors::kWind;
        row.mRestore = Restore::kStopOnDetach;
        row.mExtra = Extra::kTrail;
    } else if (number == 21) {
        row.mExtra = Extra::kEndlessArea;
    } else if (number == 22) {
        row.mLifetime = Lifetime::kControllerMilliseconds;
    } else if (number == 23 || number == 49 || number == 54) {
        row.mLifetime = Lifetime::kAlwaysPrototype;
    } else if (number == 28 || number == 34 || number == 36 || number == 37) {
        row.mAffectors = Affectors::kGravity;
        row.mRestore = Restore::kGravity;
    } else if (number == 32) {
        row.mAffectors = Affectors::kGravity;
        row.mRestore = Restore::kWind;
    } else if (number == 33) {
        row.mAffectors = Affectors::kGravityAndLift;
        row.mRestore = Restore::kGravity;
    } else if (number == 38) {
        row.mExtra = Extra::kRoomCollider;
    } else if (number >= 50 && number <= 59 && number != 54) {
        // Number 50 runs at 5000 ticks a second and number 59 at 5900, so a controller maximum of
        // 10000 lasts 2000 ms in class number 50. Number 54 was taken by an earlier branch and
        // keeps 4800.
        row.mTicksPerSecond = 100.0f * static_cast<float>(number);
    }
    return row;
}

// Lets an endless effect run out instead of cutting it off: the emission range becomes empty and
// the end is set six seconds ahead. Stopped at 4000 ms elapsed, the total becomes 10000 ms, and
// Update releases the instance once that and its delay have passed. Update looks at the total only
// when mEndless is 0, so both fields must change together.
void StopParticleEffect20(ParticleEffectInstance& instance) {
    instance.mTotalLength = instance.mElapsed + 6000.0f;
    instance.mEndless = 0;
    if (ParticleSystem* system = instance.GetSystem()) {
        system->mEmissionStart = 0.0f;
        system->mEmissionEnd = 0.0f;
    }
}

// Sizes both the point list and the particle system's capacity, which have to stay equal.
constexpr uint32_t kTrailCapacity = 1200;

// The tracer trail: an endless wrapping emitter of up to 1200 sprites in a list of its own.
void MakeTrail(ParticleSystem& system) {
    // Both sizes are read before the assignments further down replace mBaseSize and
    // mSizeVariation, so the points and the radius margin come from the model's own values and not
    // from 1.5 and 0.5.
    const float baseSize = system.mBaseSize;
    const float sizeBound = system.mBaseSize + system.mSizeVariation;
    auto list = std::make_unique<KvPointList>();
    // A point for every particle the trail may hold: a shorter list would be written past its end.
    list->SetPointCount(kTrailCapacity);
    for (KvPointRecord& point : list->mPoints) {
        point.mSize = baseSize;
    }
    list->mRadiusMargin = sizeBound;
    // The new list takes over the layers of these types from the old list's material. This has to
    // happen before SetPointList puts the new list in the old one's place. A type the old material
    // lacks is skipped.
    if (KvPointList* old = system.GetPointList(); old && old->GetMaterial() && list->GetMaterial()) {
        for (uint32_t type : {6u, 0u, 8u}) {
            if (KvRenderLayer* layer = old->GetMaterial()->FindLayer(type)) {
                list->GetMaterial()->AddLayer(layer);
            }
        }
    }
    list->SetSorted(1, 0);
    list->UpdateTransform();
    system.SetCapacity(kTrailCapacity);
    system.SetPointList(std::move(list));
    // From here on the model's own controller range and emitter values are overwritten. Create
    // works out the prototype length before it calls MakeTrail, so that length still comes from
    // the model's own maximum.
    system.mController.kind = FloatController::kKindWrap;
    system.mController.minimum = 0.0f;
    system.mController.maximum = 48000.0f;
    system.mSpeedVariation = 0.25f;
    system.mReserved456[1] = 0.25f;
    system.mReserved2 = 1200.0f;
    system.mBaseLife = 5.0f;
    system.mLifeVariation = 1.0f;
    system.mBaseSpeed = 0.5f;
    system.mPolarSpread = 2.0f;
    system.mAzimuthSpread = 180.0f;
    system.mBaseSize = 1.5f;
    system.mSizeVariation = 0.5f;
    system.mReserved456[0] = 0.15f;
    system.mEmissionStart = 0.0f;
    system.mEmissionEnd = 10.0f;
    system.mWindowStart = 0.0f;
    system.mWindowEnd = 10.0f;
}

// Turns the class index into a template argument, so that each class has plain functions of its
// own to register while all share one body. Load must have run for a class before its Create or
// Restore, because both find the model through sBases.
struct ParticleEffectClasses {
    static constexpr size_t kCount = 59;
    // Static, so one array serves the whole process: a second manager that loads the classes
    // writes its bases over the first one's.
    static inline EffectClassBases sBases[kCount];

    // Index 0 gives "particle_effect01.pob" and index 58 "particle_effect59.pob". The buffer is
    // passed as an array reference so that sizeof yields 32 and not the size of a pointer.
    static void FileName(size_t index, char (&name)[32]) {
        std::snprintf(name, sizeof name, "particle_effect%02u.pob", static_cast<unsigned>(index + 1));
    }

    template <size_t I> static void Load(EffectManager& manager, int32_t surfaceBase, int32_t modelBase) {
        // The class adds exactly one shared model, so modelBase itself is the index of that model,
        // and no offset is needed when it is looked up.
        sBases[I] = {surfaceBase, modelBase};
        char name[32];
        FileName(I, name);
        manager.AddSharedModel(KvString(name));
        // A model without an emitter is only logged here. The class stays in place, and its Create
        // returns null.
        if (!FindParticleSystem(manager.GetSharedModel(modelBase))) {
            KvLog("ParticleEffectClasses: [", name, "] has no particle system; particle effect class ", I,
                  " makes no effect");
        }
    }

    template <size_t I>
    static EffectInstance* Create(EffectManager& manager, const ParticleEffectArgs& args) {
        constexpr ParticleClassRow row = ClassRow(I + 1);
        // The effect works on a copy because Create, Start and Update change the emitter's values,
        // which would otherwise spoil the shared model for later effects.
        std::unique_ptr<KvNode> node = manager.CloneSharedModel(sBases[I].mModelBase);
        ParticleSystem* system = FindParticleSystem(node.get());
        // Checked before an instance is taken from the pool, so this exit has nothing to give
        // back.
        if (!system) {
            return nullptr;
        }
        ParticleEffectInstance* instance = manager.GetPool<ParticleEffectInstance>().Create();
        instance->Begin(manager, args);
        // Moving the pointer does not move the node, so `system` stays valid.
        instance->mNode = std::move(node);
        // Needs the position and owner from Begin and the node set just above. It must also come
        // before the shared forces are attached: it transforms each affector the system holds, and
        // would otherwise move the manager's shared wind or gravity to this effect's place.
        instance->PlaceAffectors();
        switch (row.mAffectors) {
        case Affectors::kNone:
            break;
        case Affectors::kWind:
            AttachSharedParticleAffector(*system, manager.GetSharedWindForce());
            instance->mWindFlag = 1;
            break;
        case Affectors::kGravity:
            AttachSharedParticleAffector(*system, manager.GetSharedGravityForce());
            instance->mGravityFlag = 1;
            break;
        case Affectors::kGravityAndLift:
            AttachSharedParticleAffector(*system, manager.GetSharedGravityForce());
            AttachSharedParticleAffector(*system, manager.GetSharedLiftForce());
            break;
        }
        // The prototype's own length, its controller counted in ticks.
        const float prototypeLength = system->mController.maximum / row.mTicksPerSecond * 1000.0f;
        // A maximum of 9600 at 4800 ticks a second makes a prototype length of 2000 ms. That is
        // used only when no time at all was given: a fade-out of 500 with a zero lifetime keeps
        // the lifetime at 0 and plays for 500 ms.
        float lifetime = args.mLifetime;
        if (row.mLifetime == Lifetime::kAlwaysPrototype) {
            lifetime = prototypeLength;
        } else if (args.mLifetime == 0.0f && args.mFadeIn == 0.0f && args.mFadeOut == 0.0f) {
            lifetime = row.mLifetime == Lifetime::kControllerMilliseconds ? system->mController.maximum
                                                                          : prototypeLength;
        }
        const float total = lifetime + args.mFadeIn + args.mFadeOut;
        instance->mTotalLength = total;
        // The fades are kept as fractions of the total. A lifetime of 1500 with fades of 250 each
        // gives a total of 2000, a fade-in end of 0.125 and a fade-out start of 0.875. A zero
        // total would divide by zero, so it gets 0 and 1, which mean no fade.
        instance->mFadeInEnd = total != 0.0f ? args.mFadeIn / total : 0.0f;
        instance->mFadeOutStart = total != 0.0f ? 1.0f - args.mFadeOut / total : 1.0f;
        switch (row.mExtra) {
        case Extra::kNone:
            break;
        case Extra::kTrail:
            instance->mEndless = 1;
            MakeTrail(*system);
            // The record does not hold this function pointer, so Restore has to set it again.
            instance->mStopCallback = &StopParticleEffect20;
            break;
        case Extra::kEndlessArea:
            system->mEmitterWidth = args.mValueJ;
            system->mEmitterHeight = args.mValueK;
            instance->mEndless = 1;
            // Lasting scenery the map makes again: never saved.
            instance->SetEnabled(0);
            break;
        case Extra::kRoomCollider:
            if (args.mRoom) {
                auto collider = std::make_unique<ParticleWorldCollider>();
                collider->mStreamed = 1;
                // The system receives the raw pointer, and the unique_ptr gives up its hold. The
                // declared count is raised along with the list because PlaceAffectors decides by
                // the counts whether there is anything to place.
                system->AddCollider(collider.release());
                ++system->mDeclaredColliderCount;
            }
            break;
        }
        return instance;
    }

    // Supplies what ReadFields cannot get from a record: the manager, the drawable's layers, the
    // shared forces, the owner pointer and the stop callback. The fields must already have been
    // read, as the emitter and the owner id come from them.
    template <size_t I> static void Restore(EffectManager& manager, EffectInstance& instance) {
        constexpr ParticleClassRow row = ClassRow(I + 1);
        auto& particles = static_cast<ParticleEffectInstance&>(instance);
        particles.mManager = &manager;
        ParticleSystem* system = particles.GetSystem();
        if (!system) {
            // Nothing to play: a record whose node lost its emitter goes back.
            manager.Release(&instance);
            return;
        }
        // The saved stream keeps the particles but not their material: the class's model has it.
        const ParticleSystem* prototype = FindParticleSystem(manager.GetSharedModel(sBases[I].mModelBase));
        system->RestoreDrawableLayers(prototype ? prototype->mTextureName : std::string());
        if (row.mRestore == Restore::kWind || row.mRestore == Restore::kStopOnDetach) {
            AttachSharedParticleAffector(*system, manager.GetSharedWindForce());
        } else if (row.mRestore == Restore::kGravity) {
            AttachSharedParticleAffector(*system, manager.GetSharedGravityForce());
        }
        // An owner that is gone leaves the effect playing where it stands.
        particles.mOwner =
            particles.mOwnerId != kNoEffectOwner ? manager.FindOwner(particles.mOwnerId) : nullptr;
        // Forgetting the id as well means the next save writes an effect without an owner. The
        // stop callback is not run here, so an endless effect goes on.
        if (!particles.mOwner) {
            particles.mOwnerId = kNoEffectOwner;
        }
        if (row.mRestore == Restore::kStopOnDetach) {
            particles.mStopCallback = &StopParticleEffect20;
        }
    }
};

template <size_t... I> bool RegisterParticleClasses(EffectManager& manager, std::index_sequence<I...>) {
    // The fold registers the classes in index order and stops at the first failure, leaving the
    // earlier ones registered.
    return (manager.RegisterClass(manager.GetParticleEffects(), &ParticleEffectClasses::Load<I>,
                                  &ParticleEffectClasses::Create<I>, &ParticleEffectClasses::Restore<I>) &&
            ...);
}

} // namespace

int32_t ParticleEffectModelIndex(uint32_t classIndex) {
    // An index of 59 or more gives -1. The other values are meaningful only once Load has filled
    // sBases.
    return classIndex < ParticleEffectClasses::kCount ? ParticleEffectClasses::sBases[classIndex].mModelBase
                                                      : -1;
}

bool RegisterParticleEffectClasses(EffectManager& manager) {
    return RegisterParticleClasses(manager, std::make_index_sequence<ParticleEffectClasses::kCount>());
}
