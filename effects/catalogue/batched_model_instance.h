#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "effects/catalogue/effect_instance.h"
#include "effects/catalogue/effect_model_batches.h"

class KvGeometryObject;

// What a class of the family would be made from; the family has no class yet.
struct BatchedModelArgs {};

// Instance type 12: a model drawn through the type's shared render batches, so that models of one
// material cost one draw together. It lives until it is released.
class BatchedModelInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 12;
    // A record without its model; the model's own form follows its flag.
    static constexpr size_t kFieldBytes = 55;

    BatchedModelInstance();
    ~BatchedModelInstance() override;
    BatchedModelInstance(BatchedModelInstance&&);
    BatchedModelInstance& operator=(BatchedModelInstance&&);

    // The model, placed where it stands, joins the batches; any model it had goes first.
    void SetModel(std::unique_ptr<KvGeometryObject> model);
    KvGeometryObject* GetModel() const { return mModel.get(); }

    static void BeginDraw(KvCamera* camera);
    void Draw(KvCamera* camera);
    static void EndDraw(KvCamera* camera);
    void DetachObject(KvNode* node) override;
    void WriteFields(KvBinaryWriter& out) const;
    // No restorer finds the followed objects again: they stay null and their ids are kept for writing.
    void ReadFields(KvBinaryReader& in);
    void Clear();

    // Every model of the type is drawn through these.
    static EffectModelBatches& GetBatches() { return sBatches; }

    uint8_t mHasModel = 0;
    float mScale = 1.0f;
    float mCarried[3] = {0.0f, 0.0f, 0.0f};
    KvNode* mObjectA = nullptr;
    EffectOwnerId mObjectAId = kNoEffectOwner;
    KvNode* mObjectB = nullptr;
    EffectOwnerId mObjectBId = kNoEffectOwner;
    uint32_t mCarriedWord = 0;
    uint8_t mCarriedFlag = 0;
    float mFramePeriod = 1000.0f;
    float mFurther[2] = {0.0f, 0.0f};
    float mStartTime = -1.0f;
    uint32_t mFrameCount = 1;
    float mLastCarried = 1.0f;
    uint8_t mTailFlag = 0;

    BatchedModelInstance* mNextFree = nullptr;

private:
    std::unique_ptr<KvGeometryObject> mModel;

    static EffectModelBatches sBatches;
};
