#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/plane.h"
#include "foundation/strings/string.h"

struct KvCollisionMesh;
class KvCollisionGeometry;

// What a surface sounds like: its row of the surface sound table, which collision meshes copy.
// The first word is the row's position, which the simulation reads as the surface material id.
struct KvMaterialRecord {
    uint32_t mMaterialId = 0;
    // WAV file names; empty plays nothing.
    KvString mFootstepSound;
    KvString mSpareSoundA;
    KvString mSpareSoundB;
    KvString mShellSound;
    float mFactorA = 0.75f;
    float mFactorB = 0.0f;
    bool mUsed = false;
    bool mFlagA = false;
    bool mFlagB = false;
    uint32_t mFaceCode = 0;
};

inline constexpr uint32_t kSurfaceMaterialWater = 10;

// One triangle of a collision mesh. Its corners and plane live in the mesh that holds it; the
// indices say which, so a copied face array can be pointed at its new mesh.
class KvCollisionFace {
public:
    KvCollisionFace() = default;
    KvCollisionFace(const KvCollisionFace&) = default;
    KvCollisionFace& operator=(const KvCollisionFace&) = default;
    virtual ~KvCollisionFace() = default;

    // Null when the face has no owner or its mesh index names no mesh of it.
    const KvCollisionMesh* GetMesh() const;
    // Null when there is no mesh or the mesh carries no material.
    const KvMaterialRecord* GetMaterial() const;
    // Surface word, vertex indices, plane index and mesh index; the pointers stay.
    void AssignIndices(const KvCollisionFace& other);

    const KvVector3* mVertices[3] = {nullptr, nullptr, nullptr};
    const KvPlane* mPlane = nullptr;
    uint32_t mSurface = 0;
    uint16_t mIndexA = 0;
    uint16_t mIndexB = 0;
    uint16_t mIndexC = 0;
    uint16_t mPlaneIndex = 0;
    uint16_t mMeshIndex = 0xFFFF;
    const KvCollisionGeometry* mOwner = nullptr;
    uint32_t mQueryStamp = 0;
};

// Mesh flag bits of a map room's meshes.
inline constexpr uint32_t kMeshFlagNotSimulated = 0x02;
inline constexpr uint32_t kMeshFlagOutOfBoundsA = 0x04;
inline constexpr uint32_t kMeshFlagOutOfBoundsB = 0x08;
inline constexpr uint32_t kMeshFlagTaggedFloor = 0x10;
inline constexpr uint32_t kMeshFlagFloorAnyHeight = 0x40;

struct KvCollisionMesh {
    KvString mName;
    uint32_t mFlags = 0;
    bool mHasMaterial = false;
    KvMaterialRecord mMaterial;
    std::vector<KvVector3> mVertices;
    std::vector<KvPlane> mPlanes;
    std::vector<KvCollisionFace> mFaces;
};

// A list of meshes whose faces point into them. After the meshes are filled (or copied),
// LinkFaces points every face at its corners and plane by its indices.
class KvCollisionGeometry {
public:
    virtual ~KvCollisionGeometry() = default;

    int32_t GetMeshCount() const { return static_cast<int32_t>(mMeshes.size()); }
    const KvCollisionMesh* GetMesh(int32_t index) const;
    // False when a face names a vertex or plane its mesh does not have; that face keeps null
    // pointers, so nothing reads outside the mesh.
    bool LinkFaces();

    std::vector<KvCollisionMesh> mMeshes;
};
