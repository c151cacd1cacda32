#pragma once

#include <cstdint>

class KvCamera;
class KvGeometryObject;
class KvLayeredMaterial;
class KvRenderBatch;
class KvString;
class KvSubMesh;

// How geometry objects reach the device: culling against the camera, the depth-sorted queue for
// see-through parts, the frame statistics, and render batches that draw the sub-meshes of one
// material and vertex kind together. A geometry object calls these through its render hooks.
class KvGeometryDrawer {
public:
    // Makes the geometry objects draw through this class.
    static void Install();

    static void Draw(KvGeometryObject& object, KvCamera* camera, uint32_t category);

    // The first draw groups the sub-meshes into batches; sorted and empty sub-meshes stay out and
    // draw with their own buffers.
    static void BuildBatches(KvGeometryObject& object);
    // The first batch of the kind whose material is absent (it then takes this one) or equal.
    static KvRenderBatch* FindBatch(KvGeometryObject& object, KvLayeredMaterial* material, uint32_t kind);
    static KvRenderBatch* AddBatch(KvGeometryObject& object, KvLayeredMaterial* material, uint32_t kind);
    static void ClearBatchMarks(KvGeometryObject& object);
    static void DrawBatches(KvGeometryObject& object, uint32_t category);
    static void UpdateBatchLighting(KvGeometryObject& object);

    // Batches destroyed, every sub-mesh's own buffers released: the next draw builds again.
    static void ReleaseDeviceBuffers(KvGeometryObject& object);
    static void RefillDeviceBuffers(KvGeometryObject& object, bool rebuild);
    static void SwapTextureSuffix(KvGeometryObject& object, const KvString& suffix);

    // A sub-mesh outside the batches, with the buffers it makes on its first draw.
    static void DrawSubMeshDirect(KvSubMesh& mesh, int32_t category);
};
