#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/sphere.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"

class KvBinaryReader;
class KvBinaryWriter;
class IKvDrawDevice;
class KvCamera;
class KvColorMesh;
class KvEffectMesh;
class KvLineList;
class KvPointList;

// The vertex record of the flat drawables, 64 bytes in memory and in streams. x and y of the
// position are in the view's unit square (0 to 1 across, 0 to 1 down).
struct KvColorVertex {
    static constexpr uint32_t kStreamBytes = 64;

    float mTexCoords[2][2] = {{0.0f, 0.0f}, {0.0f, 0.0f}};
    KvColor mColor{1.0f, 1.0f, 1.0f, 1.0f};
    KvVector3 mNormal{1.0f, 1.0f, 1.0f};
    // ARGB, as the device vertices take it.
    uint32_t mPackedColor = 0xFFFFFFFFu;
    uint32_t mVertexIndex = 0;
    KvVector3 mPosition;

    void Read(KvBinaryReader& in);
    void Write(KvBinaryWriter& out) const;
};

// Stream reads shared by the flat drawables; each failure logs "<who>::Read: <source>: …".
// A count of items of `bytesEach` bytes, more than `maxCount` or than the bytes left fails.
bool KvReadStreamCount(KvBinaryReader& in, const char* who, const char* what, uint32_t maxCount,
                       uint32_t bytesEach, uint32_t& count);
// The vertex count and the vertices it announces.
bool KvReadColorVertices(KvBinaryReader& in, const char* who, uint32_t maxCount,
                         std::vector<KvColorVertex>& vertices);
// A vertex index that `role` of `item` number `n` points at; one past the vertices fails.
bool KvReadVertexRef(KvBinaryReader& in, const char* who, const char* role, const char* item, uint32_t n,
                     std::vector<KvColorVertex>& vertices, KvColorVertex*& ref);

// The smallest-ish sphere round the positions (a pair of extremes, then grown over every
// position); `margin` is added to the radius.
KvSphere KvBoundingSphereOf(const std::vector<KvVector3>& positions, float margin);

// What the flat drawables ask of the renderer: the view values their vertices are built from, the
// frame statistics and the draw itself. The renderer fills gIKvFlatDrawHost when its device is
// made; until then nothing is drawn.
class IKvFlatDrawHost {
public:
    virtual ~IKvFlatDrawHost() = default;
    // Left, right, top, bottom and near of the current view.
    virtual void GetViewValues(float values[5]) const = 0;
    // The unit view direction and up vector of the current view.
    virtual void GetViewDirections(KvVector3* direction, KvVector3* up) const = 0;
    // Width over height of the frame; 1 without one.
    virtual float GetAspect() const = 0;
    virtual void AddCategoryCount(int32_t category, uint32_t bytes) = 0;
    virtual void SubtractCategoryCount(int32_t category, uint32_t bytes) = 0;
    // The material's layers, the world transform, then the draw call.
    virtual void DrawColorMesh(KvColorMesh& mesh, int32_t category) = 0;
    virtual void DrawLineList(KvLineList& lines, int32_t category) = 0;
    // World-space triangles: the identity world transform, the material's layers, the draw.
    virtual void DrawPointList(KvPointList& points, int32_t category) = 0;
    virtual void DrawEffectMesh(KvEffectMesh& mesh, int32_t category) = 0;
};

// Answers with an empty view and draws nothing.
class KvNullFlatDrawHost : public IKvFlatDrawHost {
public:
    static KvNullFlatDrawHost& Instance();
    void GetViewValues(float values[5]) const override;
    void GetViewDirections(KvVector3* direction, KvVector3* up) const override;
    float GetAspect() const override { return 1.0f; }
    void AddCategoryCount(int32_t /*category*/, uint32_t /*bytes*/) override {}
    void SubtractCategoryCount(int32_t /*category*/, uint32_t /*bytes*/) override {}
    void DrawColorMesh(KvColorMesh& /*mesh*/, int32_t /*category*/) override {}
    void DrawLineList(KvLineList& /*lines*/, int32_t /*category*/) override {}
    void DrawPointList(KvPointList& /*points*/, int32_t /*category*/) override {}
    void DrawEffectMesh(KvEffectMesh& /*mesh*/, int32_t /*category*/) override {}
};

extern IKvFlatDrawHost* gIKvFlatDrawHost;
