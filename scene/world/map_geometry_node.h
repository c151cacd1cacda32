#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/sphere.h"
#include "render/batches/render_batch.h"
#include "render/renderer/sorted_draw_queue.h"
#include "scene/objects/node.h"
#include "world/render/world_interface.h"

class KvBinaryWriter;
class KvLight;
class KvMapGeometryNode;
class LightData;
using KvLightTestHook = bool (*)(const KvVector3& from, const KvVector3& to,
                                 const KvGeometryObject* geometry);

// Process-wide: the display sets both from the tree detail option. The level-of-detail mode is
// 0 (near models as far as the far distance), 1 (near, cross-fade, far) or 2 (far models only).
extern uint8_t gKvBatchLighting;
extern uint32_t gKvMapLodMode;
// Detail 2 gives mode 0, 1 mode 1, 0 mode 2; anything else is logged and taken as 2.
void KvSetMapGeometryDetail(int32_t detail);

// One placed copy of a small model, with a near and an optional far model.
class KvMapInstance : public KvTransformObject, public KvSortedDrawable {
public:
    static constexpr float kFadeBand = 5.0f;

    KvMapInstance() = default;
    ~KvMapInstance() override = default;

    // The cross-fade between the two fade models at the last pass's distance.
    void DrawDirect(KvCamera* camera, uint32_t category) override;
    void DrawSorted(KvCamera& camera, const KvMatrix44& transform, uint32_t drawMode) override;
    // The record the simulation's voxel tests see.
    KvForestInstance& GetRecord();
    // The fade of the last pass: 0 at the near distance, 1 at the fade end.
    float FadeFraction(float lodScale) const;

    uint32_t mModelCount = 0;
    KvGeometryObject* mModels[2] = {nullptr, nullptr};
    KvGeometryObject* mFadeModels[2] = {nullptr, nullptr};
    uint32_t mLevel = 0;
    float mThresholds[2] = {0.0f, 0.0f};
    // As the map names them, lower-cased.
    KvString mModelNames[2];
    float mNearDistance = 0.0f;
    float mFadeEnd = 0.0f;
    float mFarDistance = 0.0f;
    float mDistance = 0.0f;
    uint8_t mVisible = 0;
    float mLodScale = 1.0f;
    KvForestInstance mRecord;
};

// The instances of one box of the map, tested against the camera together.
class KvMapDrawGroup {
public:
    KvMapDrawGroup() = default;
    virtual ~KvMapDrawGroup();
    KvMapDrawGroup(const KvMapDrawGroup&) = delete;
    KvMapDrawGroup& operator=(const KvMapDrawGroup&) = delete;

    // The batches made at the first draw, their marks cleared, the level-of-detail pass marking
    // what is seen, the vertices relit where the batch-lighting switch is on, then every batch
    // drawn in world space.
    virtual void Draw(KvCamera* camera, uint32_t category);
    // The level-of-detail pass: each instance's choice for the camera, the chosen models drawn
    // (in the group's batches, once they exist, a draw only marks their sub-meshes).
    void ChooseLevels(KvCamera& camera, float lodScale);
    // The sub-meshes of every instance's models in batches of one material and vertex kind, each
    // member placed by its instance's matrix; the models draw only through them.
    void RebuildBatches();
    void RefillBatches(bool rebuild);
    // The batches go first: the models' sub-meshes must not point at them afterwards.
    void ReleaseBatches();

    std::vector<std::unique_ptr<KvRenderBatch>> mBatches;
    // Set when the models' vertices changed: the next draw refills the batches.
    uint8_t mRefill = 0;

    uint8_t mLoaded = 0;
    KvMapGeometryNode* mOwner = nullptr;
    KvVector3 mCentre;
    KvVector3 mCorners[8];
    KvBoundingBox mBox;
    KvSphere mSphere;
    uint8_t mVisible = 0;
    std::vector<std::unique_ptr<KvMapInstance>> mInstances;
};

// The map's many copies of small models (props, vegetation, debris), in draw groups.
class KvMapGeometryNode : public KvNode, public KvForest {
public:
    // Its record in the node tree.
    static constexpr uint32_t kRecordId = 52;
    // An instance names one or two models; the rest of a longer list is skipped.
    static constexpr uint32_t kMaxModels = 2;
    // What a stream may hold; the bytes left bound it first.
    static constexpr uint32_t kMaxGroups = 1u << 16;
    static constexpr uint32_t kMaxInstances = 1u << 16;

    KvMapGeometryNode() = default;
    ~KvMapGeometryNode() override;

    bool ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) override;
    // The form ReadPlacement takes back.
    bool WritePlacement(KvBinaryWriter& out) const override;
    uint32_t GetModelRecordId() const override { return kRecordId; }
    void Draw(KvCamera* camera, uint32_t category) override;
    void ComputeWorldBounds() override { mWorldSphere = mLocalSphere; }
    void SetCornerColors(const KvColor& color) override;
    void NormalizeCornerColors() override;
    void RefreshGeometry() override;
    bool IsMapGeometryNode() const override { return true; }

    bool FindInstance(const KvMapInstance* instance, uint16_t& group, uint16_t& index) const;
    void LightWithMapLight(LightData& light, uint32_t argument, KvLightTestHook test);
    void LightWithRendererLight(KvLight& light, uint32_t argument, KvLightTestHook test);
    // The one translucent copy of a model that every instance naming it fades with.
    KvGeometryObject* FindOrLoadFadeModel(const KvString& name);

    KvBoundingBox mBox;
    std::vector<std::unique_ptr<KvMapDrawGroup>> mGroups;
    std::vector<KvGeometryObject*> mFadeModels;

private:
    bool ReadGroup(KvBinaryReader& in, KvMapDrawGroup& group);
    void ForEachModel(void (*apply)(KvGeometryObject&, const KvColor*), const KvColor* color);
};
