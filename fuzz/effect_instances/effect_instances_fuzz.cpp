// The effect catalogue's saved instance set: one section for each saved instance type, each a
// count and that many records. A failed read leaves no instance of the ones it made; what reads
// is updated, drawn and released, and a read that succeeded writes bytes that read back whole
// into a fresh catalogue and write the same bytes again.
#include <algorithm>

#include "effects/catalogue/effect_manager.h"
#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"
#include "scene/objects/node.h"

namespace {

int32_t FzLiveInstances(const EffectManager& catalogue) {
    int32_t live = 0;
    for (uint32_t type = 0; type < EffectInstance::kTypeCount; ++type) {
        if (const EffectInstanceType* instances = catalogue.GetInstanceType(type)) {
            live += instances->GetLiveCount();
        }
    }
    return live;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    // Particle effects carry their model's node tree, emitter and materials.
    InitFastSqrtTables();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
    KvNode::SetChildCopier(ParticleSystem::kTypeCode, &ParticleSystem::CopyNodeChild);
    EffectManager catalogue;
    FzCheck(catalogue.RegisterAll(), "the classes register");
    KvBinaryReader in(data, size, "fuzz.effects");
    const bool ok = catalogue.ReadInstances(in);
    FzCheck(ok == in.Ok(), "the reader fails exactly when the set does");
    FzCheck(ok || FzLiveInstances(catalogue) == 0, "a failed read leaves none of what it made");
    for (uint32_t type = 0; type < EffectInstance::kTypeCount; ++type) {
        const EffectInstanceType* instances = catalogue.GetInstanceType(type);
        for (const EffectInstance* at = instances ? instances->GetLive().Begin() : nullptr; at;
             at = at->mNextLive) {
            const EffectFamilyBase* family = catalogue.GetFamilyOfType(type);
            FzCheck(at->mType == type, "every instance read is of its section's type");
            // A family with no class has saved instances of index 0 only.
            FzCheck(family && at->mClassIndex < std::max<uint32_t>(family->GetClassCount(), 1),
                    "every instance read names a class of its family");
        }
    }
    catalogue.Update(1000.0f, nullptr);
    catalogue.DrawAll(nullptr);
    catalogue.ApplyProjectileLights(nullptr);
    catalogue.DrawLightHalos(nullptr);
    if (ok) {
        KvBinaryWriter out;
        catalogue.WriteInstances(out);
        KvBinaryReader back(out.Data(), out.Size(), "written.effects");
        EffectManager again;
        again.RegisterAll();
        FzCheck(again.ReadInstances(back) && back.AtEnd(), "a written instance set reads back whole");
        KvBinaryWriter outAgain;
        again.WriteInstances(outAgain);
        FzCheck(outAgain.Bytes() == out.Bytes(), "an instance set writes back to the same bytes");
    }
    catalogue.ReleaseAllInstances(true);
    catalogue.ReleaseAllInstances(false);
    // Colour fades are left by every release: they end themselves or go with the catalogue.
    FzCheck(FzLiveInstances(catalogue) == catalogue.GetPool<ColorFadeInstance>().GetLiveCount(),
            "a full release leaves none but the colour fades");
    return 0;
}
