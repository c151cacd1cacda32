/*
 * Ties collision faces to the geometry that holds them. LinkFaces turns each face's indices into
 * pointers to the corners and plane of its mesh and records the owner; GetMesh and GetMaterial
 * then climb from the face back to that mesh. The pointers aim into the mesh vectors, so the faces
 * must be linked again once those vectors are copied or reallocated.
 */
#include "world/primitives/collision_face.h"

const KvCollisionMesh* KvCollisionFace::GetMesh() const {
    return mOwner ? mOwner->GetMesh(mMeshIndex) : nullptr;
}

const KvMaterialRecord* KvCollisionFace::GetMaterial() const {
    const KvCollisionMesh* mesh = GetMesh();
    return mesh && mesh->mHasMaterial ? &mesh->mMaterial : nullptr;
}

void KvCollisionFace::AssignIndices(const KvCollisionFace& other) {
    mSurface = other.mSurface;
    mIndexA = other.mIndexA;
    mIndexB = other.mIndexB;
    mIndexC = other.mIndexC;
    mPlaneIndex = other.mPlaneIndex;
    mMeshIndex = other.mMeshIndex;
}

const KvCollisionMesh* KvCollisionGeometry::GetMesh(int32_t index) const {
    if (index < 0 || index >= GetMeshCount()) {
        return nullptr;
    }
    return &mMeshes[static_cast<size_t>(index)];
}

bool KvCollisionGeometry::LinkFaces() {
    bool ok = true;
    for (size_t m = 0; m < mMeshes.size(); ++m) {
        KvCollisionMesh& mesh = mMeshes[m];
        const size_t vertexCount = mesh.mVertices.size();
        for (KvCollisionFace& face : mesh.mFaces) {
            // Owner and mesh index are set before the range check, so even a rejected face still
            // finds its mesh and material.
            face.mOwner = this;
            face.mMeshIndex = static_cast<uint16_t>(m);
            const uint16_t indices[3] = {face.mIndexA, face.mIndexB, face.mIndexC};
            bool faceOk = face.mPlaneIndex < mesh.mPlanes.size();
            for (uint16_t index : indices) {
                faceOk = faceOk && index < vertexCount;
            }
            if (!faceOk) {
                // Clears pointers the face may have kept from an earlier link or from the mesh it
                // was copied from.
                face.mVertices[0] = face.mVertices[1] = face.mVertices[2] = nullptr;
                face.mPlane = nullptr;
                ok = false;
                continue;
            }
            for (int k = 0; k < 3; ++k) {
                face.mVertices[k] = &mesh.mVertices[indices[k]];
            }
            face.mPlane = &mesh.mPlanes[face.mPlaneIndex];
        }
    }
    return ok;
}
