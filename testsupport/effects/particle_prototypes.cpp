/*
 * Builds a small particle emitter in code and hands copies of it to an effect catalogue, so that
 * particle effects have a model without any files being read for it. The catalogue is registered
 * and loaded first if needed, and then each particle class gets its own clone.
 */
#include "testsupport/effects/particle_prototypes.h"

#include "effects/catalogue/effect_classes.h"
#include "effects/catalogue/effect_manager.h"
#include "effects/particles/particle_system.h"
#include "render/objects/point_list.h"
#include "scene/objects/node.h"

std::unique_ptr<KvNode> TsParticlePrototype(float controllerMaximum) {
    auto system = std::make_unique<ParticleSystem>();
    system->mName = "test_emitter";
    system->mDrawableKind = ParticleSystem::kKindPointList;
    system->mController.kind = FloatController::kKindWrap;
    system->mController.minimum = 0.0f;
    // Only the wrap point follows the argument: 4800 would wrap after one second, while the window
    // and emission ends stay at 2.
    system->mController.maximum = controllerMaximum;
    system->mController.rate = 4800.0f;
    system->mWindowEnd = 2.0f;
    system->mEmissionEnd = 2.0f;
    system->mBaseLife = 1.0f;
    system->mLifeVariation = 0.1f;
    system->mBaseSize = 0.1f;
    system->mSizeVariation = 0.02f;
    system->mBaseSpeed = 1.0f;
    system->mSpeedVariation = 0.2f;
    system->mVelocityMode = ParticleSystem::kVelocityDirected;
    system->SetDirection(0.0f, 0.0f, 1.0f);
    system->SetCapacity(30);
    auto points = std::make_unique<KvPointList>();
    // The point list is sized to match the system's capacity of 30; change the two together.
    points->SetPointCount(30);
    system->SetPointList(std::move(points));
    auto root = std::make_unique<KvNode>();
    root->mName = "test_prototype";
    root->AddChild(std::move(system));
    root->UpdateTransform();
    return root;
}

void TsGiveParticlePrototypes(EffectManager& catalogue, const KvNode& prototype) {
    // The reader and copier go in before the Clone calls below, as the prototype's child is a
    // ParticleSystem.
    KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
    KvNode::SetChildCopier(ParticleSystem::kTypeCode, &ParticleSystem::CopyNodeChild);
    if (catalogue.GetLoaderCount() == 0) {
        catalogue.RegisterAll();
    }
    // Loading comes before the models are set, and is skipped for a catalogue that already has
    // shared models.
    if (catalogue.GetSharedModelCount() == 0) {
        catalogue.LoadSharedResources();
    }
    for (uint32_t i = 0; i < catalogue.GetParticleEffects().GetClassCount(); ++i) {
        catalogue.SetSharedModel(ParticleEffectModelIndex(i), prototype.Clone());
    }
}

void TsGiveParticlePrototypes(EffectManager& catalogue) {
    // The temporary prototype lives until the call returns, which is long enough because only
    // clones are handed over.
    TsGiveParticlePrototypes(catalogue, *TsParticlePrototype());
}
