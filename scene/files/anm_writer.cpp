/*
 * Writes an animation file: a marker, two header values and a record count, then one chunk for
 * each animated node, the count being filled in last.
 */
#include "scene/files/anm_writer.h"

#include "foundation/streams/binary_writer.h"
#include "render/models/chunk.h"
#include "scene/objects/node.h"

void KvANMWriter::Write(KvBinaryWriter& out, uint32_t headerValue1, uint32_t headerValue2,
                        const std::vector<const KvNode*>& nodes, uint32_t recordVersion) {
    WriteMarker(out, "BeginANM");
    out.WriteU32(headerValue1);
    out.WriteU32(headerValue2);
    // The count goes in once the animated nodes are known.
    const size_t countAt = out.Size();
    out.WriteU32(0);
    uint32_t count = 0;
    for (const KvNode* node : nodes) {
        // Each body goes to a scratch writer first, so a node that declines leaves neither header
        // nor bytes in the output and is not counted.
        KvBinaryWriter body;
        if (!node || !node->WriteAnimationRecord(body)) {
            continue;
        }
        KvChunkWriter record(out, node->GetModelRecordId(),
                             KvString(node->mName.Chars() ? node->mName.Chars() : ""), recordVersion > 0,
                             recordVersion);
        out.WriteBytes(body.Data(), body.Size());
        record.End();
        ++count;
    }
    out.PatchU32(countAt, count);
}
