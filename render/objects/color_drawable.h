#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "render/objects/color_vertex.h"
#include "render/objects/device_binding.h"
#include "render/objects/dynamic_registry.h"
#include "render/objects/primitive_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/sorted_draw_queue.h"

class KvBinaryWriter;

// What the colour mesh, the line list, the point list and the effect mesh share: a device copy
// of their vertices and the buffer made from it, the way a draw makes, refreshes, counts, culls
// and queues it, and the handling of the vertex arrays their corners point into.
class KvColorDrawable : public KvPrimitiveObject, public KvSortedDrawable {
public:
    // Makes or refreshes the buffers, counts the drawable in its category once, and draws it
    // now or through the camera's depth-sorted queue.
    void Draw(KvCamera* camera, uint32_t category) override;
    // From the camera's depth-sorted queue: the draw of Draw's last step, in the queued mode.
    void DrawSorted(KvCamera& camera, const KvMatrix44& transform, uint32_t drawMode) override;

    virtual void BuildVertices() = 0;
    virtual void CreateBuffers() = 0;
    virtual void RefillBuffers() = 0;
    // Buffer, category count and device copy go; the next draw makes them again.
    virtual void ReleaseDeviceResources();
    // The device copy, for the draw and for tests.
    const std::vector<uint8_t>& GetDeviceVertices() const { return mDeviceVertices; }

    uint8_t mDynamic = 1;
    uint32_t mVertexBuffer = 0;

protected:
    // Screen drawables stand where their transform puts them; world ones hold world positions,
    // so they are culled by their world sphere and sorted by its centre.
    enum class Space { kScreen, kWorld };

    explicit KvColorDrawable(Space space) : mSpace(space) {}

    // The buffers are there to draw from; by default made on the first draw and refilled when
    // the geometry changed.
    virtual bool ReadyToDraw();
    virtual void DrawUnsorted(KvCamera* camera, uint32_t category) { DrawDirect(camera, category); }
    virtual IKvDrawDevice* Device() const = 0;

    // The vertex buffer and the category count, not the device copy.
    void ReleaseVertexBuffer();
    void MakeVertexBuffer(IKvDrawDevice& device);
    // The first `bytes` of the device copy into the buffer, once there is one.
    void UploadVertices(uint32_t bytes);

    // The place of a vertex in the array, -1 for one outside it.
    static int32_t IndexIn(const std::vector<KvColorVertex>& vertices, const KvColorVertex* vertex);
    // A corner that pointed into `old` points at the same place of `now` (null past its end).
    static void Follow(KvColorVertex*& corner, const std::vector<KvColorVertex>& old,
                       std::vector<KvColorVertex>& now);
    // The array grown to n, its vertices kept; returns the old one so that corners can follow.
    static std::vector<KvColorVertex> Grow(std::vector<KvColorVertex>& vertices, uint32_t n);
    static void WriteVertices(KvBinaryWriter& out, const std::vector<KvColorVertex>& vertices);
    // The vertex references of every item, into the vertices read before; `refsOf(item)` reads
    // whatever comes before the item's references and gives their slots. A reference past the
    // vertices fails the read (logged as `who` reading `role` of `what` n).
    // The vertices of a stream, then its count of items (`itemBytes` each in the stream) and their
    // references as ReadVertexRefs reads them; false at the first fault (logged).
    template <class Items, class RefsOf>
    static bool ReadVerticesAndRefs(KvBinaryReader& in, const char* who, const char* role, const char* what,
                                    uint32_t itemBytes, uint32_t maxCount,
                                    std::vector<KvColorVertex>& vertices, Items& items, RefsOf refsOf) {
        uint32_t count = 0;
        if (!KvReadColorVertices(in, who, maxCount, vertices) ||
            !KvReadStreamCount(in, who, what, maxCount, itemBytes, count)) {
            return false;
        }
        items.resize(count);
        return ReadVertexRefs(in, who, role, what, vertices, items, refsOf);
    }
    template <class Items, class RefsOf>
    static bool ReadVertexRefs(KvBinaryReader& in, const char* who, const char* role, const char* what,
                               std::vector<KvColorVertex>& vertices, Items& items, RefsOf refsOf) {
        for (uint32_t n = 0; n < items.size(); ++n) {
            for (KvColorVertex*& ref : refsOf(items[n])) {
                if (!KvReadVertexRef(in, who, role, what, n, vertices, ref)) {
                    return false;
                }
            }
        }
        return true;
    }

    std::vector<uint8_t> mDeviceVertices;

private:
    Space mSpace;
};

// The vertex access and the dynamic-buffer registry of one kind of colour drawable. `Kind`
// answers `const KvColorVertex* VertexAt(uint32_t i) const` (null past the last vertex) and names
// its sDeviceBinding. A kind whose
// colours come from its material (kTracksChanges false) keeps the change flags and the packed
// colours out of the setters.
template <class Kind, bool kTracksChanges = true> class KvColorDrawableOf : public KvColorDrawable {
public:
    KvColor* GetColor(uint32_t i) override {
        KvColorVertex* v = At(i);
        return v ? &v->mColor : nullptr;
    }
    void SetColorAll(const KvColor& color) override {
        for (uint32_t i = 0; KvColorVertex* v = At(i); ++i) {
            PutColor(*v, color);
        }
        MarkChanged(mColorsDirty);
    }
    void SetColor(uint32_t i, const KvColor& color) override {
        if (KvColorVertex* v = At(i)) {
            PutColor(*v, color);
            MarkChanged(mColorsDirty);
        }
    }
    float* GetTexCoord(uint32_t i, uint32_t set) override {
        KvColorVertex* v = At(i);
        return v && set < 2 ? v->mTexCoords[set] : nullptr;
    }
    void SetTexCoord(uint32_t i, float u, float v, uint32_t set) override {
        KvColorVertex* vertex = At(i);
        if (vertex && set < 2) {
            vertex->mTexCoords[set][0] = u;
            vertex->mTexCoords[set][1] = v;
            MarkChanged(mTexCoordsDirty);
        }
    }
    void SetTexCoordFrom(uint32_t i, const float* pair, uint32_t set) override {
        if (pair) {
            SetTexCoord(i, pair[0], pair[1], set);
        }
    }
    KvVector3* GetNormal(uint32_t i) override {
        KvColorVertex* v = At(i);
        return v ? &v->mNormal : nullptr;
    }
    void SetNormal(uint32_t i, const KvVector3& normal) override {
        if (KvColorVertex* v = At(i)) {
            v->mNormal = normal;
            MarkChanged(mNormalsDirty);
        }
    }
    uint32_t GetPackedColor(uint32_t i) const {
        const KvColorVertex* v = At(i);
        return v ? v->mPackedColor : 0;
    }
    void SetPackedColorAll(uint32_t argb) {
        for (uint32_t i = 0; KvColorVertex* v = At(i); ++i) {
            v->mPackedColor = argb;
        }
        mColorsDirty = 1;
    }
    void SetPackedColor(uint32_t i, uint32_t argb) {
        if (KvColorVertex* v = At(i)) {
            v->mPackedColor = argb;
            mColorsDirty = 1;
        }
    }

    // The sphere round every vertex, and the world sphere the culling tests.
    void ComputeBoundingSphere() { SphereAroundVertices(0.0f); }
    void UpdateBounds() {
        static_cast<Kind*>(this)->ComputeBoundingSphere();
        ComputeWorldBounds();
    }

    static void RegisterDynamic(Kind* item) { KvDynamicRegistry<Kind>::Register(item); }
    static void UnregisterDynamic(Kind* item) { KvDynamicRegistry<Kind>::Unregister(item); }
    // Releasing does not unregister, so the walk sees every entry.
    static void ReleaseAllDynamicBuffers() {
        for (Kind* item : KvDynamicRegistry<Kind>::Items()) {
            item->ReleaseBuffersForReset();
        }
    }
    static const std::vector<Kind*>& GetDynamicRegistry() { return KvDynamicRegistry<Kind>::Items(); }

    // What a device reset takes; a kind that can make its device copy again keeps nothing.
    void ReleaseBuffersForReset() { static_cast<Kind*>(this)->ReleaseDeviceResources(); }

protected:
    using KvColorDrawable::KvColorDrawable;

    IKvDrawDevice* Device() const override { return Kind::sDeviceBinding.Get(); }

    // For the kinds that draw only their live part: the device copy is built, then the buffer is
    // made the first time (counted in the category as `countedBytes`), or else the live
    // `liveBytes` are uploaded into it.
    void CreateLiveBuffers(uint32_t countedBytes, uint32_t liveBytes) {
        BuildVertices();
        if (mVertexBuffer != 0) {
            UploadVertices(liveBytes);
            return;
        }
        IKvDrawDevice* device = Device();
        if (!device || mDeviceVertices.empty()) {
            return;
        }
        mSizeTotal += countedBytes;
        // No buffer outlives a device reset here, static ones neither: every buffer made is
        // released with the dynamic ones before a reset, and made again from the kept copy after it.
        RegisterDynamic(static_cast<Kind*>(this));
        MakeVertexBuffer(*device);
    }

    void SphereAroundVertices(float margin) {
        std::vector<KvVector3> positions;
        for (uint32_t i = 0; const KvColorVertex* v = At(i); ++i) {
            positions.push_back(v->mPosition);
        }
        mLocalSphere = KvBoundingSphereOf(positions, margin);
    }

private:
    const KvColorVertex* At(uint32_t i) const { return static_cast<const Kind*>(this)->VertexAt(i); }
    KvColorVertex* At(uint32_t i) { return const_cast<KvColorVertex*>(std::as_const(*this).At(i)); }
    static void PutColor(KvColorVertex& v, const KvColor& color) {
        v.mColor = color;
        if constexpr (kTracksChanges) {
            v.mPackedColor = KvPackColor(color);
        }
    }
    static void MarkChanged(uint8_t& flag) {
        if constexpr (kTracksChanges) {
            flag = 1;
        }
    }
};
