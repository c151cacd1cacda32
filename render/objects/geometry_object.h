#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "render/objects/device_binding.h"
#include "render/objects/scene_object.h"
#include "render/objects/sub_mesh.h"
#include "world/render/world_object.h"

class KvGeometryObject;
class KvRenderBatch;

// A named place on a model that other things are attached to, in object space.
struct KvMountPoint {
    KvString mName;
    KvVector3 mPosition;
    KvQuaternion mRotation;
    KvGeometryObject* mOwner = nullptr;
};

// What the simulation side keeps beside a geometry, reached through the handle it handed out
// (0 for none). Each callback is null until installed and runs only when installed.
struct KvGeometryExtension {
    void (*mRelease)(uint32_t handle) = nullptr;
    // Gives the copy's handle.
    uint32_t (*mClone)(uint32_t handle, KvGeometryObject* copy) = nullptr;
    void (*mRead)(uint32_t handle, KvBinaryReader& in) = nullptr;
    void (*mWrite)(uint32_t handle, KvBinaryWriter& out) = nullptr;
    void (*mUpdate)(uint32_t handle) = nullptr;
};

// The drawing of geometry lives with the renderer, above this library: start-up installs it.
// Uninstalled, a geometry object draws nothing and holds no device resources.
struct KvGeometryRenderHooks {
    void (*mDraw)(KvGeometryObject& object, KvCamera* camera, uint32_t category) = nullptr;
    void (*mReleaseDeviceBuffers)(KvGeometryObject& object) = nullptr;
    void (*mRefillDeviceBuffers)(KvGeometryObject& object, bool rebuild) = nullptr;
    void (*mSwapTextureSuffix)(KvGeometryObject& object, const KvString& suffix) = nullptr;
};

// The polygon geometry of a model or of the map: shared vertex positions, one sub-mesh per
// material over them, and the named mount points. The simulation holds it as a render model.
class KvGeometryObject : public KvTransformObject, public KvRenderModel {
public:
    static constexpr uint32_t kTypeCode = 3;
    // What a stream may name; the bytes left bound it first.
    static constexpr uint32_t kMaxPositions = 1u << 20;
    static constexpr uint32_t kMaxSubMeshes = 4096;

    KvGeometryObject();
    ~KvGeometryObject() override;
    KvGeometryObject(const KvGeometryObject&) = delete;
    KvGeometryObject& operator=(const KvGeometryObject&) = delete;

    // The type code of the class, which a parent node writes in front of it: the type code field
    // is whatever the stream held.
    virtual uint32_t GetGeometryKind() const { return kTypeCode; }

    // The device the combined buffers of geometry objects are made on.
    static KvDeviceBinding sDeviceBinding;

    static void SetExtension(const KvGeometryExtension& callbacks);
    static const KvGeometryExtension& GetExtension();
    static void SetRenderHooks(const KvGeometryRenderHooks& hooks);
    static const KvGeometryRenderHooks& GetRenderHooks();

    void Draw(KvCamera* camera, uint32_t category) override;
    // Back to the state before the first draw: the batches go, and the next draw builds again.
    void ReleaseDeviceBuffers();
    // Copies changed vertex data into the buffers already made.
    void RefillDeviceBuffers(bool rebuild);
    // Geometry holds device buffers only through its batches, which their owners release.
    static void ReleaseAllGeometryBuffers() {}
    // Each sub-mesh's texture becomes the one whose name ends in the suffix instead.
    void SwapTextureSuffix(const KvString& suffix);

    void SetVersion(uint32_t version) override;
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The same stream form without the extension callbacks.
    bool ReadGeometry(KvBinaryReader& in);
    bool WriteGeometry(KvBinaryWriter& out) const;

    void SetSorted(uint8_t flag, uint8_t propagate) override;
    void SetLightingMode(uint32_t mode, uint8_t propagate) override;
    // The sub-meshes' distances; the object's own stays.
    void SetDrawDistance(uint32_t distance) override;
    void AcquireTextures(uint32_t usage) override;
    void ReleaseTextures() override;
    void UpdateTransform() override;
    void RefreshMaterialState() override;
    void RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query) override;
    KvBoundingBox& GetBoundingBox(KvBoundingBox& box) const override;
    // Bakes the placement into the positions and the triangle planes.
    void ResetTransform() override;
    void UpdateWorld() override { ComputeWorldTransform(); }
    void ComputeWorldTransform() override;
    bool IsDrawable() const override { return true; }
    bool HasSubMeshSerial(uint32_t serial) const;
    KvGeometryObject* FindBySubMeshSerial(uint32_t serial);

    // A model instance: a new object with its own positions, corners and mount points.
    static std::unique_ptr<KvGeometryObject> Clone(const KvGeometryObject& source);
    void CopyFrom(const KvGeometryObject& other);
    // What a node copy does to a new child of this class: the source copied (its geometry part
    // when it is of another class), then the bounds computed.
    virtual void CopyAsChild(const KvGeometryObject& source) {
        CopyFrom(source);
        UpdateBounds();
    }
    void UpdateBounds();
    bool FindMountPoint(const KvString& name, uint32_t& index) const;
    bool FindMountPointContaining(const KvString& text, uint32_t& index) const;
    // Points every corner of the sub-mesh at the position of its vertex index (null past the
    // end). Whoever resizes the positions points the corners again.
    void PointCorners(KvSubMesh& mesh);
    uint32_t GetSubMeshCount() const { return static_cast<uint32_t>(mSubMeshes.size()); }

    // Builders: the object's positions and sub-meshes become the shape (the sub-meshes held
    // before are released). Meant for objects not drawn yet: batches are left alone.
    void BuildBox(float halfX, float halfY, float halfZ);
    // Refuses 0 segments, and more than the 16-bit corner numbering takes, leaving the geometry.
    bool BuildSphere(uint32_t segments, float radius);
    void RecomputeTrianglePlanes();
    // Negative channels become 0; a colour brighter than white is scaled so its largest channel
    // is 1, with full alpha; otherwise alpha is held to 0 to 1.
    void NormalizeCornerColors();

    // Sub-meshes whose materials bind the same texture pass C layer (or none) become one.
    void MergeSubMeshes();
    // White where a texture gives the colour (a texture pass A layer, or the pass C binding),
    // else the given colour.
    void SetCornerColors(const KvColor& color, bool force);
    // Each sub-mesh through its own material's colour layer, else the object's.
    void ApplyColorLayer();

    // Packs every sub-mesh into one vertex and one index array in one kind for the whole object;
    // each sub-mesh records its base vertex and first index in them. The arrays are made again
    // when the geometry has outgrown them. False (and nothing written) when the object needs
    // more than two texture sets and has no kind yet, or has more corners than 16-bit indices
    // count.
    bool BuildCombinedVertexData();

    // The positions were rewritten in place (by skinning): whatever was built from them is stale.
    void VerticesChanged() { ++mVertexRevision; }

    // Each batch that takes one of the sub-meshes also takes the object's world matrix.
    uint8_t mPerMemberMatrices = 0;
    uint32_t mVertexLightingIndex = 0;
    std::vector<KvVector3> mPositions;
    std::vector<std::unique_ptr<KvSubMesh>> mSubMeshes;
    std::vector<KvMountPoint> mMountPoints;
    // The first two come from the model file.
    uint8_t mModelFlags[3] = {0, 0, 0};
    uint32_t mExtensionHandle = 0;
    uint8_t mDynamic = 0;
    // The room that holds the object draws its sub-meshes; the object makes no device resources.
    uint8_t mDrawnByOwner = 0;
    uint8_t mBatched = 1;
    // Set by the character loader.
    uint8_t mChrFlag = 0;
    // Set by the model cache once the cached object has been handed out.
    uint8_t mInUse = 0;
    // Counts VerticesChanged calls, so a consumer sees that the positions moved.
    uint32_t mVertexRevision = 0;
    // The layout of the sub-meshes' data packed together, and the device buffers the renderer
    // binds for it; 0 for no buffer.
    uint32_t mVertexKind = kKvVertexKind_None;
    uint32_t mVertexFormat = 0;
    uint32_t mVertexBuffer = 0;
    uint32_t mIndexBuffer = 0;
    // What BuildCombinedVertexData wrote: vertices in mVertexKind's layout, three indices per
    // triangle.
    std::vector<uint8_t> mCombinedVertexData;
    std::vector<uint16_t> mCombinedIndexData;
    // The row of the foliage wind table that sways it (0 to 99).
    uint32_t mWindGroup = 0;
    // Made by the first draw and destroyed by ReleaseDeviceBuffers, both through the render
    // hooks.
    std::vector<KvRenderBatch*> mBatches;

private:
    bool ReadForm(KvBinaryReader& in);
};
