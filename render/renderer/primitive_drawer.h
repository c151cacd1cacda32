#pragma once

#include <cstdint>

class IKvDrawDevice;
class KvColorMesh;
class KvEffectMesh;
class KvGeometryObject;
class KvLineList;
class KvPointList;
class KvRenderer;
class KvSubMesh;

// Binds a drawable's buffers by its vertex kind and issues its draw call, counting each call in
// the renderer's frame statistics. Until the device is set it draws nothing.
class KvPrimitiveDrawer {
public:
    explicit KvPrimitiveDrawer(KvRenderer* renderer) : mRenderer(renderer) {}
    virtual ~KvPrimitiveDrawer() = default;
    KvPrimitiveDrawer(const KvPrimitiveDrawer&) = delete;
    KvPrimitiveDrawer& operator=(const KvPrimitiveDrawer&) = delete;

    void SetDevice(IKvDrawDevice* device);
    IKvDrawDevice* GetDevice() const { return mDevice; }

    // A kind without a layout binds no vertices, so the draws after it draw nothing rather than
    // read another object's buffer with the wrong stride.
    void BindGeometry(const KvGeometryObject& geometry);
    void BindSubMesh(const KvSubMesh& subMesh);

    // Called by the renderer's draw routines of the same names.
    void DrawSubMesh(const KvSubMesh& subMesh, int32_t category);
    void DrawColorMesh(const KvColorMesh& mesh, int32_t category);
    void DrawPointList(const KvPointList& points, int32_t category);
    void DrawEffectMesh(const KvEffectMesh& mesh, int32_t category);
    void DrawLineList(const KvLineList& lines, int32_t category);

    // Device passes of the current draw, counted by the material state.
    uint32_t mPassCounter = 0;

private:
    void Bind(uint32_t kind, uint32_t vertexBuffer, uint32_t indexBuffer);
    void CountCall(int32_t category);

    KvRenderer* mRenderer;
    IKvDrawDevice* mDevice = nullptr;
    // The vertex kind bound by the last BindGeometry or BindSubMesh; ~0 for none.
    uint32_t mBoundKind = ~0u;
};
