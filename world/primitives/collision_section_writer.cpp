/*
 * Writes a collision section to a binary stream in one pass: vertices, planes, two mesh counts,
 * the heads of the meshes without faces, one loose word, then each stream mesh as a head followed
 * by its face list. Both kinds of mesh share one head layout, whose material index depends on the
 * version.
 */
#include "world/primitives/collision_section_writer.h"

#include "foundation/streams/binary_writer.h"

namespace {

void WriteCollisionMeshHead(KvBinaryWriter& out, const KvString& name, uint32_t flags, int32_t material,
                            uint32_t version) {
    out.WriteU32(name.Length());
    // A name may have no character buffer; the fallback still hands WriteBytes a non-null pointer.
    out.WriteBytes(name.Chars() ? name.Chars() : "", name.Length());
    out.WriteU32(flags);
    if (version >= 8) {
        out.WriteI32(material);
    }
}

} // namespace

void KvCollisionSectionWriter::Write(KvBinaryWriter& out, const KvCollisionSection& section,
                                     uint32_t version) {
    out.WriteU32(static_cast<uint32_t>(section.mVertices.size()));
    for (const auto& v : section.mVertices) {
        out.WriteF32(v[0]);
        out.WriteF32(v[1]);
        out.WriteF32(v[2]);
    }
    out.WriteU32(static_cast<uint32_t>(section.mPlanes.size()));
    for (const auto& p : section.mPlanes) {
        for (const float f : p) {
            out.WriteF32(f);
        }
    }
    // The number of stream meshes is not written itself but follows from these two counts: 5 and 2
    // mean 3 stream meshes.
    out.WriteU32(static_cast<uint32_t>(section.mWorldMeshes.size() + section.mStreamMeshes.size()));
    out.WriteU32(static_cast<uint32_t>(section.mWorldMeshes.size()));
    for (const KvCollisionSection::WorldMesh& mesh : section.mWorldMeshes) {
        WriteCollisionMeshHead(out, mesh.mName, mesh.mFlags, mesh.mMaterial, version);
    }
    out.WriteU32(section.mUnused);
    for (const KvCollisionSection::StreamMesh& mesh : section.mStreamMeshes) {
        WriteCollisionMeshHead(out, mesh.mName, mesh.mFlags, mesh.mMaterial, version);
        out.WriteU32(static_cast<uint32_t>(mesh.mFaces.size()));
        for (const auto& f : mesh.mFaces) {
            for (const uint16_t index : f) {
                out.WriteU16(index);
            }
        }
    }
}
