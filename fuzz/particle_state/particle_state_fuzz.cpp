// A particle system's save stream, as node streams, saved games and copies carry it. What reads
// keeps its counts within their capacities and its drawable sized for them; it writes, and that
// writing reads back to the same bytes (the first writing may differ from the input: a system
// without a drawable kind holds no particles, a string's slack goes out as zeros). Then it runs
// twenty frames with its counts and drawable in step, and a copy of it starts as a copy should.
#include <vector>

#include "effects/particles/particle_system.h"
#include "foundation/maths/maths.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/layers/render_state_defaults.h"
#include "render/materials/layered_material.h"
#include "render/objects/effect_mesh.h"
#include "render/objects/point_list.h"
#include "scene/objects/node.h"

namespace {

std::vector<uint8_t> Saved(const ParticleSystem& system) {
    KvBinaryWriter out;
    system.Write(out);
    return out.Take();
}

void CheckCounts(const ParticleSystem& system) {
    FzCheck(system.mLiveCount <= system.mCapacity, "the live count stays within the capacity");
    FzCheck(system.mTrailCount <= system.mTrailCapacity, "the trail count stays within the trail");
    if (const KvPointList* points = system.GetPointList()) {
        const uint32_t shown = system.IsTrailMode() ? system.mTrailCount : system.mLiveCount;
        FzCheck(points->mPoints.size() >= shown, "the point list holds what it shows");
    } else if (const KvEffectMesh* mesh = system.GetEffectMesh()) {
        FzCheck(mesh->mTriangles.size() >= system.mLiveCount, "the mesh holds what it shows");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    InitFastSqrtTables();
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
    {
        KvBinaryReader in(data, size, "fuzz.particles");
        ParticleSystem system;
        if (system.Read(in)) {
            CheckCounts(system);
            const std::vector<uint8_t> first = Saved(system);
            KvBinaryReader back(first.data(), first.size(), "written.particles");
            ParticleSystem again;
            FzCheck(again.Read(back) && back.AtEnd(), "a saved system reads back");
            FzCheck(Saved(again) == first, "a system saves back to the same bytes");
            system.UpdateWorld();
            for (int frame = 1; frame <= 20; ++frame) {
                system.mController.Apply(static_cast<float>(frame) / 15.0f);
                CheckCounts(system);
            }
            ParticleSystem copy;
            copy.CopyFrom(system);
            CheckCounts(copy);
        } else {
            FzCheck(system.mCapacity == 0 && system.GetPointList() == nullptr,
                    "a save that fails leaves nothing");
        }
    }
    KvNode::SetChildReader(ParticleSystem::kTypeCode, nullptr);
    gKvRenderStateDefaults.Reset();
    gKvMakeSceneMaterial = nullptr;
    return 0;
}
