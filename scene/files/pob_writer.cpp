/*
 * Writes a node tree and the parts kept by the POB loader as a POB file, in the order the loader
 * reads them. Write puts down the markers, header values, shader list, geometries and node list,
 * and WriteNodeTree and PobWriteChild call each other to go down the tree. Each record is a chunk
 * opened before its content and ended after it, so that its size covers all that lies inside. A
 * parent states its child count ahead of its children, so PobWritten and PobWriteChild must agree
 * on which children are stored.
 */
#include "scene/files/pob_writer.h"

#include "foundation/streams/binary_writer.h"
#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "render/models/chunk.h"
#include "render/objects/geometry_object.h"
#include "scene/files/qob_writer.h"
#include "scene/files/rob_writer.h"
#include "scene/objects/node.h"

namespace {

// The mTypeCode by which a particle system is known here; there is no class of its own to cast to,
// as its writer is installed from outside.
constexpr uint32_t kPobParticleCode = 5;

KvPOBWriter::ObjectWriter sParticleSystemWriter = nullptr;

// Gives chunk tags a string whose text is not null, even when the object has no name.
KvString PobPlain(const KvString& text) {
    return KvString(text.Chars() ? text.Chars() : "");
}

// Writes a child as the first kind that fits. A new kind must be added here and in PobWritten
// together, or the count in the parent's record no longer matches the records after it.
void PobWriteChild(KvBinaryWriter& out, const KvTransformObject& child, uint32_t listVersion) {
    const bool versioned = listVersion > 0;
    if (const auto* node = dynamic_cast<const KvNode*>(&child)) {
        KvPOBWriter::WriteNodeTree(out, *node, listVersion);
    } else if (const auto* geometry = dynamic_cast<const KvGeometryObject*>(&child)) {
        KvChunkWriter record(out, POBLoader::kModelReference, PobPlain(geometry->mName), versioned,
                             listVersion);
        // The loader reads this byte to choose between the shared model and an instance.
        out.WriteU8(geometry->mShared);
        record.End();
    } else if (const auto* light = dynamic_cast<const KvLight*>(&child)) {
        // A projector light is a KvLight too, so the narrower class is asked for before the id is
        // chosen.
        const uint32_t id = dynamic_cast<const KvProjectorLight*>(light) ? POBLoader::kProjectorRecord
                                                                         : POBLoader::kLightRecord;
        KvChunkWriter record(out, id, PobPlain(light->mName), versioned, listVersion);
        light->WriteModelLight(out);
        record.End();
    } else if (child.mTypeCode == kPobParticleCode && sParticleSystemWriter) {
        KvChunkWriter record(out, POBLoader::kParticleRecord, PobPlain(child.mName), versioned, listVersion);
        // The loader reads one byte before it hands the record to the particle reader, and this is
        // that byte.
        out.WriteU8(0);
        sParticleSystemWriter(out, child, listVersion);
        record.End();
    }
}

bool PobWritten(const KvTransformObject& child) {
    return dynamic_cast<const KvNode*>(&child) || dynamic_cast<const KvGeometryObject*>(&child) ||
           dynamic_cast<const KvLight*>(&child) ||
           (child.mTypeCode == kPobParticleCode && sParticleSystemWriter);
}

} // namespace

void KvPOBWriter::SetParticleSystemWriter(ObjectWriter writer) {
    sParticleSystemWriter = writer;
}

KvPOBWriter::ObjectWriter KvPOBWriter::GetParticleSystemWriter() {
    return sParticleSystemWriter;
}

void KvPOBWriter::WriteNodeTree(KvBinaryWriter& out, const KvNode& node, uint32_t listVersion) {
    const uint32_t version = node.GetRecordVersion(listVersion);
    KvChunkWriter record(out, node.GetModelRecordId(), PobPlain(node.mName), version > 0, version);
    node.WritePlacement(out);
    // Counted in a pass of its own, because the count stands before the children. Of three
    // children with one that cannot be stored, the count is 2 and two records follow.
    uint32_t count = 0;
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        count += PobWritten(*node.GetChild(i)) ? 1 : 0;
    }
    out.WriteU32(count);
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        // Children get the list version, not this node's record version, since each node works out
        // its own from it.
        PobWriteChild(out, *node.GetChild(i), listVersion);
    }
    // Ended after the children, so the size takes them in and a reader can skip the node with all
    // below it.
    record.End();
}

void KvPOBWriter::Write(KvBinaryWriter& out, const KvPOBParts& parts, const KvNode& root) {
    WriteMarker(out, "BeginPOB");
    out.WriteU32(parts.mHeaderValue1);
    out.WriteU32(parts.mHeaderValue2);
    WriteMarker(out, "BeginModel");
    KvQOBWriter::WriteShaderList(out, parts.mShaders);
    {
        KvChunkWriter list(out, 7, KvString(""), false, 0);
        out.WriteU32(static_cast<uint32_t>(parts.mGeometries.size()));
        for (const KvPOBGeometryEntry& entry : parts.mGeometries) {
            // Each geometry goes out under the id and version it was read with.
            KvChunkWriter chunk(out, entry.mEntryId, PobPlain(entry.mName), entry.mEntryVersion > 0,
                                entry.mEntryVersion);
            if (entry.mGeometry) {
                // The shared shader parts carry no sub-mesh headers after loading, so each
                // geometry is written from a copy holding its own.
                KvQOBParts headers = parts.mShaders;
                headers.mSubMeshHeaders = entry.mSubMeshHeaders;
                KvROBWriter::WriteModelChunkContent(out, headers, entry.mChunk, *entry.mGeometry);
            }
            chunk.End();
        }
        list.End();
    }
    WriteMarker(out, "EndModel");
    const uint32_t w = parts.mNodeListVersion;
    KvChunkWriter nodes(out, POBLoader::kNodeListChunk, PobPlain(parts.mNodeListTag), w > 0, w);
    // The number of roots; the loader takes no other value than 1.
    out.WriteU32(1);
    // The loader expects this chunk from version 5 on. It is ended before the tree is written, so
    // the root record follows it and does not lie inside it.
    if (w >= 5) {
        // Only its header is read.
        KvChunkWriter extra(out, parts.mExtraId, PobPlain(parts.mExtraTag), parts.mExtraVersion > 0,
                            parts.mExtraVersion);
        extra.End();
    }
    WriteNodeTree(out, root, w);
    nodes.End();
}
