/*
 * Writes an animated node's bytes in a fixed order: the controller, the position track, then the
 * rotation track. The placement form puts its own record in front and then calls the plain one, so
 * both share the same tail.
 */
#include "testsupport/animation/legacy_node_bytes.h"

#include "foundation/strings/string.h"

namespace {
void WriteTrack(KvBinaryWriter& out, const AnimatedNode::KeyList& keys) {
    out.WriteU32(static_cast<uint32_t>(keys.size()));
    for (const auto& key : keys) {
        // The kind goes ahead of the key's own bytes, so it is known before they are read.
        out.WriteU32(key->keyKind);
        key->Write(out);
    }
}
} // namespace

void TsWriteAnimationLegacy(KvBinaryWriter& out, const AnimatedNode& node) {
    node.controller.WriteCompact(out);
    WriteTrack(out, node.GetPositionKeys());
    WriteTrack(out, node.GetRotationKeys());
}

void TsWritePlacementLegacy(KvBinaryWriter& out, const AnimatedNode& node, const char* modelName) {
    WriteKvString(out, KvString(modelName));
    // Ones at places 0, 4 and 8 make the identity matrix.
    const float rows[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    for (float f : rows) {
        out.WriteF32(f);
    }
    WriteVector3(out, node.GetLocalPosition());
    TsWriteAnimationLegacy(out, node);
}
