// The effect state of a scene-node tree in a saved game (its bullet holes, run-time sub-meshes
// and owner ids), read into a fixed tree: a room with a model, a door below it with its own model
// and a marked effect node below the door, over a manager whose ring of holes is built. A damaged
// record fails the reader; one that read whole writes bytes that read back whole into a fresh tree
// and write the same bytes again.
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "fuzz/node_effect_state/node_effect_tree.h"
#include "render/materials/layered_material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    FzNodeEffectState state;
    IOruStateMgr* previous = gIOruStateMgr;
    gIOruStateMgr = &state;
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    {
        OruEffectsMgr effects;
        effects.LoadResources();
        std::unique_ptr<KvNode> tree = FzNodeEffectTree();
        KvBinaryReader in(data, size, "fuzz.node_effect_state");
        effects.ReadNodeEffectState(in, tree.get());
        if (in.Ok()) {
            KvBinaryWriter out;
            effects.WriteNodeEffectState(out, tree.get());
            OruEffectsMgr again;
            again.LoadResources();
            std::unique_ptr<KvNode> fresh = FzNodeEffectTree();
            KvBinaryReader back(out.Data(), out.Size(), "written.node_effect_state");
            again.ReadNodeEffectState(back, fresh.get());
            FzCheck(back.Ok() && back.AtEnd(), "a written node record reads back whole");
            KvBinaryWriter outAgain;
            again.WriteNodeEffectState(outAgain, fresh.get());
            FzCheck(outAgain.Bytes() == out.Bytes(), "a node record writes back to the same bytes");
            again.ClearNodeEffects(fresh.get());
            again.Reset(false, true);
        }
        effects.ClearNodeEffects(tree.get());
        // The tree goes first: the ring lets go of it.
        tree.reset();
        effects.Reset(false, true);
    }
    gKvMakeSceneMaterial = nullptr;
    gIOruStateMgr = previous;
    return 0;
}
