#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "effects/catalogue/effect_instance.h"
#include "effects/catalogue/effect_model_batches.h"
#include "foundation/maths/vector.h"

class KvGeometryObject;
class KvRenderLayer;

// What a class of the family would be made from; the family has no class yet.
struct StreakArgs {};

// Instance type 3: a textured ribbon between two end points, turned about its length to face the
// camera, that grows from the first point and shrinks into the second over each pass. Its ribbons
// are drawn through the type's shared batches. Without hold it ends after its delay and one pass.
class StreakInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 3;
    // A record without its ribbon; the ribbon's own form follows its flag.
    static constexpr size_t kFieldBytes = 182;
    // Texture repeats along the ribbon per unit of its length.
    static constexpr float kTexturePerLength = 40.0f;

    StreakInstance();
    ~StreakInstance() override;
    StreakInstance(StreakInstance&&);
    StreakInstance& operator=(StreakInstance&&);

    // True when the streak has ended and its pool releases it.
    bool Update(float timeMs, KvCamera* camera);
    static void BeginDraw(KvCamera* camera);
    void Draw(KvCamera* camera);
    static void EndDraw(KvCamera* camera);
    void DetachObject(KvNode* node) override;
    void WriteFields(KvBinaryWriter& out) const;
    // No restorer finds the followed objects again: they stay null and the fixed points apply.
    void ReadFields(KvBinaryReader& in);
    void Clear();

    KvGeometryObject* GetGeometry() const { return mGeometry.get(); }
    static EffectModelBatches& GetBatches() { return sBatches; }

    uint8_t mHasGeometry = 0;
    float mCarriedFirst = 1.0f;
    KvVector3 mPointA;
    KvVector3 mPointB;
    KvVector3 mOffsetA;
    KvVector3 mOffsetB;
    KvVector3 mFixedA;
    KvVector3 mFixedB;
    // A and B follow the first two; the others are carried for whoever made the streak.
    KvNode* mObjects[4] = {nullptr, nullptr, nullptr, nullptr};
    EffectOwnerId mObjectIds[4] = {kNoEffectOwner, kNoEffectOwner, kNoEffectOwner, kNoEffectOwner};
    float mHalfWidthA = 0.025f;
    float mHalfWidthB = 0.05f;
    float mLength = 0.0f;
    float mDuration = 0.0f;
    float mGrowEnd = 0.5f;
    float mShrinkStart = 0.5f;
    // Along the ribbon, across it, and the third.
    KvVector3 mAxes[3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};
    float mDelay = 0.0f;
    uint8_t mHold = 0;
    float mFramePeriod = 1000.0f;
    float mFurther[2] = {0.0f, 0.0f};
    float mStartTime = -1.0f;
    uint32_t mFrameCount = 1;
    float mCarriedLast = 1.0f;
    // The frames' layers, not owned.
    std::vector<KvRenderLayer*> mFrameLayers;

    StreakInstance* mNextFree = nullptr;

private:
    void BuildRibbon();
    // The end point followed by the object, or the fixed one.
    KvVector3 EndPoint(int end) const;
    void SetGeometry(std::unique_ptr<KvGeometryObject> geometry);

    std::unique_ptr<KvGeometryObject> mGeometry;

    static EffectModelBatches sBatches;
};
