// An animated node in one of its three stream forms, chosen by the first byte: the node's own
// form, or the model files' form with or without its placement record. What reads is written
// in the node's own form, read again and written again, and the two writings must match (the
// model files' forms are never written); then the node is moved along its tracks. The node's
// own form carries its children, particle systems and morph geometries among them, as the game
// reads them.
#include <cmath>

#include "animation/nodes/animated_node.h"
#include "effects/particles/morph_geometry.h"
#include "effects/particles/particle_system.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "render/materials/layered_material.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    // The node part of the stream carries a material.
    gKvMakeSceneMaterial = &KvLayeredMaterial::MakeEmpty;
    if (size < 1) {
        return 0;
    }
    KvNode::SetChildReader(KvMorphGeometryObject::kTypeCode, &KvMorphGeometryObject::ReadNodeChild);
    KvNode::SetChildReader(ParticleSystem::kTypeCode, &ParticleSystem::ReadNodeChild);
    KvBinaryReader in(data + 1, size - 1, "fuzz.node");
    AnimatedNode node;
    bool read = false;
    switch (data[0] % 3) {
    case 0:
        read = node.Read(in);
        break;
    case 1:
        read = node.ReadPlacement(in, 0, 0);
        break;
    default:
        read = node.ReadAnimation(in);
        break;
    }
    if (!read) {
        FzCheck(node.GetPositionKeyCount() == 0 && node.GetRotationKeyCount() == 0,
                "a refused node keeps no keys");
        return 0;
    }
    KvBinaryWriter out;
    node.Write(out);
    KvBinaryReader back(out.Data(), out.Size(), "written.node");
    AnimatedNode again;
    FzCheck(again.Read(back) && back.AtEnd(), "a written node reads back whole");
    KvBinaryWriter outAgain;
    again.Write(outAgain);
    FzCheck(outAgain.Bytes() == out.Bytes(), "a node writes back to the same bytes");

    for (float time : {0.0f, 0.5f, -3.0f, 17.25f, 1.0e6f, NAN}) {
        node.controller.Apply(time);
    }
    node.RestartControllers(1);
    node.controller.Apply(1.0f);
    return 0;
}
