/*
 * Streams and copies what a primitive adds to its transform part, and refreshes its material's
 * snapshot.
 */
#include "render/objects/primitive_object.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/materials/material.h"

bool KvPrimitiveObject::Read(KvBinaryReader& in) {
    const bool ok = KvTransformObject::Read(in);
    mTexCoordSets = in.ReadU32();
    mDrawDistance = in.ReadU32();
    // Both words are consumed even when the base read failed; Ok also catches a stream that ended
    // within them.
    return ok && in.Ok();
}

bool KvPrimitiveObject::Write(KvBinaryWriter& out) const {
    KvTransformObject::Write(out);
    out.WriteU32(mTexCoordSets);
    out.WriteU32(mDrawDistance);
    return true;
}

void KvPrimitiveObject::CopyFrom(const KvPrimitiveObject& source) {
    KvTransformObject::CopyFrom(source);
    mTexCoordSets = source.mTexCoordSets;
}

void KvPrimitiveObject::RefreshMaterialState() {
    if (KvMaterial* material = GetMaterial()) {
        material->PushLayers();
        // Has to fall between push and pop to see the material's layers.
        material->Snapshot();
        material->PopLayers();
    }
}
