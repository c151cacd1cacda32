#pragma once

#include <cstdint>
#include <memory>

#include "effects/catalogue/effect_instance.h"
#include "foundation/maths/vector.h"

class EffectManager;
class IKvNode;
class KvEffectMesh;
class KvGeometryObject;
class KvNode;
class KvRenderRoom;
class KvTriangleBatch;
class ParticleSystem;

// What a class of the family is made from, the class index aside.
struct ModelShatterArgs {
    KvVector3 mPosition;
    KvVector3 mDirection;
    IKvNode* mModel = nullptr;
    IKvNode* mOwner = nullptr;
    KvRenderRoom* mRoom = nullptr;
    float mDelay = 0.0f;
};

// Instance type 13: a model breaking into its triangles, each flying off and spinning for five
// seconds. The fragments of every shatter with the same look draw through one triangle batch.
class ModelShatterInstance : public EffectInstance {
public:
    static constexpr uint32_t kType = 13;
    // The record without the node's own stream.
    static constexpr size_t kFieldBytes = 1 + 12 + 12 + 4 + 4 + 4 + 4 + 4 + 4 + 3 + 4;
    static constexpr float kLengthMs = 5000.0f;

    ModelShatterInstance() { mType = kType; }

    // Builds the prepared node from the model's first sub-mesh; false (logged) for a model
    // without one.
    bool Begin(EffectManager& manager, const ModelShatterArgs& args);
    void Restore(EffectManager& manager);
    ParticleSystem* GetSystem() const;

    void Update(float timeMs, KvCamera* camera);
    void Draw(KvCamera* camera);
    void WriteFields(KvBinaryWriter& out) const;
    void ReadFields(KvBinaryReader& in);
    void Clear();

    // The batch the instance's fragments draw through; null until it starts.
    KvTriangleBatch* GetBatch() const;
    static int32_t GetBatchCount();

    uint8_t mStarted = 0;
    KvVector3 mPosition;
    KvVector3 mDirection;
    KvNode* mOwner = nullptr;
    EffectOwnerId mOwnerId = kNoEffectOwner;
    KvRenderRoom* mRoom = nullptr;
    uint32_t mRoomIndex = 0xFFFFFFFFu;
    // The node built at creation, drawn once started.
    std::unique_ptr<KvNode> mNode;
    // Not owned: its first sub-mesh's look is taken at the start.
    KvGeometryObject* mSourceModel = nullptr;
    float mDelay = 0.0f;
    float mTotalLength = kLengthMs;
    float mStartTime = -1.0f;
    uint32_t mSpareWord = 1;
    uint8_t mFlags[3] = {0, 0, 0};
    EffectManager* mManager = nullptr;

    ModelShatterInstance* mNextFree = nullptr;

private:
    void Start();
    void Batch();
};
