#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"
#include "render/images/color.h"

struct KvMatrix44;

// The device viewport: the frame's pixel rectangle counted from the top left, and the depth
// range it maps clip depth onto.
struct KvDeviceViewport {
    uint32_t mX = 0;
    uint32_t mY = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    float mMinZ = 0.0f;
    float mMaxZ = 1.0f;
};

enum class KvTransformKind : uint32_t { World, View, Projection };

// One of the device's eight light slots, as the fixed-function lighting takes it: colours, where
// it stands and points, its range, the three attenuation terms and the spot cone (radians).
struct KvDeviceLight {
    enum Type : uint32_t { kPoint = 1, kSpot = 2, kDirectional = 3 };
    static constexpr uint32_t kSlotCount = 8;

    uint32_t mType = kPoint;
    KvColor mDiffuse;
    KvColor mSpecular;
    KvColor mAmbient;
    KvVector3 mPosition;
    KvVector3 mDirection{0.0f, 0.0f, 1.0f};
    float mRange = 0.0f;
    float mFalloff = 1.0f;
    float mAttenuation0 = 1.0f;
    float mAttenuation1 = 0.0f;
    float mAttenuation2 = 0.0f;
    float mTheta = 0.0f;
    float mPhi = 0.0f;
};
// Points are sprites: each covers a square of the size SetPointSprites gave, textured whole.
enum class KvPrimitiveType : uint32_t { TriangleList, LineList, PointList };

// Position and colour only, 16 bytes: the sprites need no texture coordinates of their own.
inline constexpr uint32_t kKvPointVertexKind = 14;

// What the primitive drawer and the renderer ask of the device to draw: transforms, the
// viewport, vertex and index buffers bound by vertex kind, and the draw calls. Matrices are
// row-vector (a point times world, view, projection) and clip depth runs from 0 to w.
class IKvDrawDevice {
public:
    virtual ~IKvDrawDevice() = default;

    virtual void SetTransform(KvTransformKind kind, const KvMatrix44& matrix) = 0;
    virtual void SetViewport(const KvDeviceViewport& viewport) = 0;
    // A vertex buffer of one of the layouts of KvVertexKind; a kind without a layout or buffer
    // 0 leaves no vertices bound, and the draws that follow draw nothing.
    virtual void BindVertices(uint32_t kind, uint32_t buffer) = 0;
    virtual void BindIndices(uint32_t buffer) = 0;
    // 16-bit indices from `startIndex`, three per triangle or two per line.
    virtual void DrawIndexed(KvPrimitiveType type, uint32_t minIndex, uint32_t vertexCount,
                             uint32_t startIndex, uint32_t primitiveCount) = 0;
    virtual void Draw(KvPrimitiveType type, uint32_t startVertex, uint32_t primitiveCount) = 0;

    // Device buffers of the drawables, filled with `size` bytes; 0 when none can be made.
    virtual uint32_t CreateVertexBuffer(const void* bytes, uint32_t size) = 0;
    virtual uint32_t CreateIndexBuffer(const void* bytes, uint32_t size) = 0;
    virtual void ReleaseBuffer(uint32_t buffer) = 0;

    // A buffer rewritten often (the dynamic batches'); a device without the distinction makes
    // an ordinary one.
    virtual uint32_t CreateDynamicBuffer(bool indices, const void* bytes, uint32_t size) {
        return indices ? CreateIndexBuffer(bytes, size) : CreateVertexBuffer(bytes, size);
    }
    // Rewrites `size` bytes from `offset`; false, and nothing written, when they do not fit.
    virtual bool UpdateBuffer(uint32_t /*buffer*/, uint32_t /*offset*/, const void* /*bytes*/,
                              uint32_t /*size*/) {
        return false;
    }
    // As BindIndices, for 32-bit indices: the draws that follow read four bytes per index.
    virtual void BindWideIndices(uint32_t buffer) { BindIndices(buffer); }
    // The world size of the point sprites drawn next, each shrinking with its distance from the
    // eye; 0 switches them off. A device without sprites ignores it and draws no points.
    virtual void SetPointSprites(float worldSize) { (void)worldSize; }

    // The fixed-function lighting: eight light slots, each switched on or off, and one ambient
    // colour (ARGB); a slot past the eighth is ignored. The vertex colour is the material of
    // every lit vertex: UseVertexColorMaterial says so to a device that would choose otherwise.
    virtual void SetLight(uint32_t /*slot*/, const KvDeviceLight& /*light*/) {}
    virtual void LightEnable(uint32_t /*slot*/, bool /*on*/) {}
    virtual void SetAmbient(uint32_t /*argb*/) {}
    virtual void UseVertexColorMaterial() {}
};

// The byte size of one vertex of a kind; 0 for a kind without a layout.
constexpr uint32_t KvVertexStride(uint32_t kind) {
    switch (kind) {
    case 0:
        return 24;
    case 1:
        return 32;
    case 4:
        return 36;
    case 5:
        return 44;
    case kKvPointVertexKind:
        return 16;
    default:
        return 0;
    }
}
