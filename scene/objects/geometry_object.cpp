/*
 * Copies a model's geometry, either into a new object through Clone or over an existing one.
 */
#include "scene/objects/geometry_object.h"

KvGeometryObject::KvGeometryObject() {
    mTypeCode = kTypeCode;
}

std::unique_ptr<KvGeometryObject> KvGeometryObject::Clone(const KvGeometryObject& source) {
    auto copy = std::make_unique<KvGeometryObject>();
    copy->CopyFrom(source);
    return copy;
}

void KvGeometryObject::CopyFrom(const KvGeometryObject& other) {
    if (this == &other) {
        return;
    }
    KvNamedObject::operator=(other);
    // Sub-meshes, device buffers, the in-use mark and the revision count stay as the target has
    // them.
    mPositions = other.mPositions;
    mChrFlag = other.mChrFlag;
    mLocalSphere = other.mLocalSphere;
    mWindGroup = other.mWindGroup;
}
