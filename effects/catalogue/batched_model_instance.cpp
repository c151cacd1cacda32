/*
 * Ties a model's lifetime to its place in one static set of batches shared by all instances of the
 * type. SetModel is where a model joins or leaves the batches, and loading, clearing and
 * destruction all go through it. A frame runs BeginDraw, then Draw for the instances, then
 * EndDraw, which draws what was marked. WriteFields and ReadFields must keep the same field order.
 */
#include "effects/catalogue/batched_model_instance.h"

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/objects/geometry_object.h"

// Destroying an instance that holds a model calls into this object, so such an instance must not
// outlive it.
EffectModelBatches BatchedModelInstance::sBatches;

BatchedModelInstance::BatchedModelInstance() {
    mType = kType;
}

BatchedModelInstance::~BatchedModelInstance() {
    Clear();
}
// Defaulted here because the header only declares KvGeometryObject, and unique_ptr needs the full
// type to delete it. A moved-from instance keeps its mHasModel value with a null mModel; Draw and
// WriteFields test both.
BatchedModelInstance::BatchedModelInstance(BatchedModelInstance&&) = default;
BatchedModelInstance& BatchedModelInstance::operator=(BatchedModelInstance&&) = default;

void BatchedModelInstance::SetModel(std::unique_ptr<KvGeometryObject> model) {
    if (mModel) {
        // Out of the batches before it is freed, or they would still refer to a dead model.
        sBatches.Remove(*mModel);
        FreeEffectModel(mModel);
    }
    mModel = std::move(model);
    mHasModel = mModel ? 1 : 0;
    if (mModel) {
        sBatches.Add(*mModel);
    }
}

void BatchedModelInstance::BeginDraw(KvCamera*) {
    sBatches.BeginFrame();
}

void BatchedModelInstance::Draw(KvCamera* camera) {
    if (mHasModel && mModel) {
        // Drawn by the batches: the model's own draw marks what the camera sees.
        mModel->Draw(camera, 2);
    }
}

void BatchedModelInstance::EndDraw(KvCamera*) {
    sBatches.Draw(2);
}

// One node may be both objects, so both are tested. The ids stay and are still written.
void BatchedModelInstance::DetachObject(KvNode* node) {
    if (mObjectA == node) {
        mObjectA = nullptr;
    }
    if (mObjectB == node) {
        mObjectB = nullptr;
    }
}

void BatchedModelInstance::WriteFields(KvBinaryWriter& out) const {
    // 25 bytes go before the model's form and 30 after it, which makes the 55 of kFieldBytes.
    const bool model = mHasModel && mModel;
    out.WriteU8(model ? 1 : 0);
    out.WriteF32(mScale);
    for (float value : mCarried) {
        out.WriteF32(value);
    }
    out.WriteU32(mObjectAId);
    out.WriteU32(mObjectBId);
    if (model) {
        mModel->Write(out);
    }
    out.WriteU32(mCarriedWord);
    out.WriteU8(mCarriedFlag);
    out.WriteF32(mFramePeriod);
    out.WriteF32(mFurther[0]);
    out.WriteF32(mFurther[1]);
    out.WriteF32(mStartTime);
    out.WriteU32(mFrameCount);
    out.WriteF32(mLastCarried);
    out.WriteU8(mTailFlag);
}

void BatchedModelInstance::ReadFields(KvBinaryReader& in) {
    const uint8_t hasModel = in.ReadU8();
    mScale = in.ReadF32();
    for (float& value : mCarried) {
        value = in.ReadF32();
    }
    mObjectA = nullptr;
    mObjectAId = in.ReadU32();
    mObjectB = nullptr;
    mObjectBId = in.ReadU32();
    if (hasModel && in.Ok()) {
        // A form that fails to read leaves the model unset and the reads below still run; nothing
        // is returned, so failure has to be judged from the stream.
        if (std::unique_ptr<KvGeometryObject> model = ReadEffectModel(in)) {
            SetModel(std::move(model));
        }
    }
    mCarriedWord = in.ReadU32();
    mCarriedFlag = in.ReadU8();
    mFramePeriod = in.ReadF32();
    mFurther[0] = in.ReadF32();
    mFurther[1] = in.ReadF32();
    mStartTime = in.ReadF32();
    mFrameCount = in.ReadU32();
    mLastCarried = in.ReadF32();
    mTailFlag = in.ReadU8();
}

void BatchedModelInstance::Clear() {
    SetModel(nullptr);
    mScale = 1.0f;
    mCarried[0] = mCarried[1] = mCarried[2] = 0.0f;
    mObjectA = mObjectB = nullptr;
    mObjectAId = mObjectBId = kNoEffectOwner;
    mCarriedWord = 0;
    mLastCarried = 1.0f;
    mTailFlag = 0;
    // What the release leaves alone goes back too, so the next model from the pool starts afresh.
    mCarriedFlag = 0;
    mFramePeriod = 1000.0f;
    mFurther[0] = mFurther[1] = 0.0f;
    mStartTime = -1.0f;
    mFrameCount = 1;
}
