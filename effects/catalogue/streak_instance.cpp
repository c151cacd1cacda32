/*
 * Draws a textured ribbon between two points, each either fixed or carried by a scene node, that
 * grows from A towards B and then shrinks after it. Update waits out the delay, builds the
 * geometry once, and from then on moves its corners to follow the end points and face the camera;
 * it returns true when the streak is over. Geometry is changed only through SetGeometry, which
 * keeps the batches shared by all streaks in step. Drawing runs as BeginDraw, Draw for each
 * streak, then EndDraw.
 */
#include "effects/catalogue/streak_instance.h"

#include <algorithm>
#include <cmath>

#include "foundation/maths/matrix33.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"

EffectModelBatches StreakInstance::sBatches;

namespace {

// Corners 0 to 3 go round the ribbon; corner 4 stands on its middle line at the A end, so three
// triangles fanning from it cover the ribbon.
constexpr float kRibbonTexCoords[5][2] = {
    {0.0f, 1.0f}, {0.0f, 0.0f}, {1.0f, 0.0f}, {1.0f, 1.0f}, {0.5f, 1.0f}};
constexpr uint32_t kRibbonCorners = 5;
// Blended over what is behind it, depth-tested but not written, as the other see-through effects.
// The renderer's own blend factor codes; a blend layer's enable code 0 turns blending on.
constexpr uint32_t kBlendOn = 0;
constexpr uint32_t kBlendSourceAlpha = 2;
constexpr uint32_t kBlendInverseSourceAlpha = 3;
constexpr uint32_t kDepthLessEqual = 3;
// Keeps A and B apart so the ribbon always has a direction.
constexpr float kEndNudge = 0.0001f;

// A zero, infinite or NaN length gives the fallback. Update passes an axis it already has, so a
// degenerate frame keeps a usable direction.
KvVector3 UnitOr(const KvVector3& v, const KvVector3& fallback) {
    const float length = std::sqrt(v.LengthSquared());
    return length > 0.0f && std::isfinite(length) ? v * (1.0f / length) : fallback;
}

void WriteStreakVector(KvBinaryWriter& out, const KvVector3& v) {
    WriteVector3(out, v);
}

} // namespace

StreakInstance::StreakInstance() {
    mType = kType;
}

StreakInstance::~StreakInstance() {
    SetGeometry(nullptr);
}
StreakInstance::StreakInstance(StreakInstance&&) = default;
StreakInstance& StreakInstance::operator=(StreakInstance&&) = default;

// The old geometry leaves the shared batches before it is freed, since they were given a reference
// to it. Passing null just drops it. mHasGeometry is kept equal to whether there is one.
void StreakInstance::SetGeometry(std::unique_ptr<KvGeometryObject> geometry) {
    if (mGeometry) {
        sBatches.Remove(*mGeometry);
        FreeEffectModel(mGeometry);
    }
    mGeometry = std::move(geometry);
    mHasGeometry = mGeometry ? 1 : 0;
    if (mGeometry) {
        sBatches.Add(*mGeometry);
    }
}

// Reads mPointA, mPointB and mAxes[1], so the points must be set first.
void StreakInstance::BuildRibbon() {
    auto ribbon = std::make_unique<KvGeometryObject>();
    const KvVector3 across = mAxes[1];
    ribbon->mPositions = {mPointA - across * mHalfWidthA, mPointB - across * mHalfWidthB,
                          mPointB + across * mHalfWidthB, mPointA + across * mHalfWidthA, mPointA};
    auto mesh = std::make_unique<KvSubMesh>();
    mesh->mTexCoordSetCount = 1;
    mesh->SetCornerCount(kRibbonCorners);
    for (uint32_t k = 0; k < kRibbonCorners; ++k) {
        // Corner k uses vertex k, which lets Update rewrite positions and texture coordinates by
        // the same index.
        mesh->SetVertexIndex(k, k);
        mesh->SetTexCoord(k, kRibbonTexCoords[k][0], kRibbonTexCoords[k][1], 0);
    }
    mesh->AddTriangle(4, 0, 1);
    mesh->AddTriangle(4, 1, 2);
    mesh->AddTriangle(4, 2, 3);
    if (KvMaterial* material = mesh->GetMaterial(); material && gKvRenderer) {
        material->AddLayer(gKvRenderer->GetBlendLayer(kBlendOn, kBlendSourceAlpha, kBlendInverseSourceAlpha));
        material->AddLayer(gKvRenderer->GetDepthLayer(1, kDepthLessEqual, 0, 0));
    }
    ribbon->mSubMeshes.push_back(std::move(mesh));
    // The local mesh pointer is empty after the move, so the sub mesh is reached through the
    // ribbon.
    ribbon->PointCorners(*ribbon->mSubMeshes[0]);
    ribbon->UpdateBounds();
    ribbon->ComputeWorldTransform();
    ribbon->RefreshMaterialState();
    SetGeometry(std::move(ribbon));
}

// The offset is in the node's own space: scaled, turned, then moved. With an unturned node at (10,
// 0, 0), scale 2 and offset (1, 0, 0), the end is at (12, 0, 0).
KvVector3 StreakInstance::EndPoint(int end) const {
    const KvNode* object = mObjects[end];
    if (!object) {
        return end == 0 ? mFixedA : mFixedB;
    }
    KvVector3 turned;
    Matrix33TimesVector3(turned, object->mWorldRotation,
                         (end == 0 ? mOffsetA : mOffsetB) * object->mWorldScale);
    return turned + object->mWorldPosition;
}

bool StreakInstance::Update(float timeMs, KvCamera* camera) {
    if (mStartTime < 0.0f) {
        mStartTime = timeMs;
    }
    const float e = timeMs - mStartTime;
    if (e <= mDelay) {
        return false;
    }
    // Also covers a streak read back without geometry.
    if (!mHasGeometry) {
        mPointA = EndPoint(0);
        mPointB = EndPoint(1);
        BuildRibbon();
    }
    // With a duration of 1000 and a delay of 200 the streak ends after 1200. A nonzero mHold keeps
    // it going, and the pass below repeats.
    if (mHold == 0 && e > mDuration + mDelay) {
        return true;
    }
    const float d = e - mDelay;
    KvSubMesh* mesh = mGeometry && !mGeometry->mSubMeshes.empty() ? mGeometry->mSubMeshes[0].get() : nullptr;
    if (mesh && mFrameCount > 0 && mFramePeriod > 0.0f && !mFrameLayers.empty()) {
        const float cycle = std::fmod(d, mFramePeriod) / mFramePeriod;
        // With 4 frames over 1000 ms, 600 ms gives 0.6 * 4 = 2.4, so frame 2. The cap guards
        // against the product rounding up to the frame count.
        const auto frame =
            std::min(static_cast<uint32_t>(static_cast<float>(mFrameCount) * cycle), mFrameCount - 1);
        if (KvMaterial* material = mesh->GetMaterial();
            material && frame < mFrameLayers.size() && mFrameLayers[frame]) {
            material->AddLayer(mFrameLayers[frame]);
            mGeometry->RefreshMaterialState();
        }
    }

    const KvVector3 a = EndPoint(0);
    const KvVector3 b = EndPoint(1);
    mPointA = a;
    mPointB = b;
    const KvVector3 nudged = a + KvVector3(kEndNudge, kEndNudge, kEndNudge);
    const KvVector3 along = b - nudged;
    mLength = std::sqrt(along.LengthSquared());
    // With coinciding ends the nudge still leaves a short vector to take a direction from.
    mAxes[0] = UnitOr(along, mAxes[0]);
    if (camera) {
        // Across the ribbon, square to the line of sight from its nearest point.
        const float lengthSquared = along.LengthSquared();
        // Where the camera's nearest point lies along the segment: for one from x = 0 to 10, a
        // camera at x = 4 gives about 0.4, and one at x = 15 is clamped to 1.
        const float t =
            lengthSquared > 0.0f
                ? std::clamp(KvVector3::Dot(camera->mWorldPosition - nudged, along) / lengthSquared, 0.0f,
                             1.0f)
                : 0.0f;
        const KvVector3 toCamera = UnitOr(camera->mWorldPosition - (nudged + along * t), mAxes[2]);
        // Looking straight down the ribbon makes the cross product zero, and the last side axis is
        // kept.
        mAxes[1] = UnitOr(KvVector3::Cross(toCamera, mAxes[0]), mAxes[1]);
    }

    // The drawn part of the segment this far into the pass.
    KvVector3 near = a;
    KvVector3 far = b;
    // Without a duration p stays at 0.5, which with the default limits of 0.5 shows the whole
    // segment.
    const float p = mDuration > 0.0f ? std::fmod(d, mDuration) / mDuration : 0.5f;
    if (p < mGrowEnd && mGrowEnd > 0.0f) {
        // With mGrowEnd 0.5 and p 0.25, the far end is half way to B.
        far = a + (b - a) * (p / mGrowEnd);
    }
    if (p > mShrinkStart && mShrinkStart < 1.0f) {
        // With mShrinkStart 0.5 and p 0.75 this is 1 - 0.25 / 0.5 = 0.5, so the near end is half
        // way; it nears B as p approaches 1.
        near = a + (b - a) * (1.0f - (1.0f - p) / (1.0f - mShrinkStart));
    }
    // Tested only here, so points, axes and length are up to date even when there is nothing to
    // draw.
    if (!mGeometry || mGeometry->mPositions.size() < kRibbonCorners || !mesh) {
        return false;
    }
    const KvVector3 across = mAxes[1];
    std::vector<KvVector3>& positions = mGeometry->mPositions;
    positions[0] = near - across * mHalfWidthA;
    positions[1] = far - across * mHalfWidthB;
    positions[2] = far + across * mHalfWidthB;
    positions[3] = near + across * mHalfWidthA;
    positions[4] = near;
    // Uses the full length, not the drawn part, so the number of repeats does not change while the
    // ribbon grows or shrinks.
    const float repeats = mLength * kTexturePerLength;
    const float uv[kRibbonCorners][2] = {
        {repeats, 1.0f}, {0.0f, 1.0f}, {0.0f, 0.0f}, {repeats, 0.0f}, {repeats, 0.5f}};
    for (uint32_t k = 0; k < kRibbonCorners; ++k) {
        mesh->SetTexCoord(k, uv[k][0], uv[k][1], 0);
    }
    mesh->mDirty = 1;
    mGeometry->mGeometryDirty = 1;
    // The corners have moved, so the bounds from the last update no longer fit.
    mGeometry->UpdateBounds();
    mGeometry->ComputeWorldTransform();
    return false;
}

void StreakInstance::BeginDraw(KvCamera*) {
    // Touches only the shared batches, so one call serves all streaks. It comes before their Draw
    // calls, and EndDraw after them.
    sBatches.BeginFrame();
}

void StreakInstance::Draw(KvCamera* camera) {
    if (mHasGeometry && mGeometry) {
        mGeometry->Draw(camera, 2);
    }
}

void StreakInstance::EndDraw(KvCamera*) {
    sBatches.Draw(2);
}

void StreakInstance::DetachObject(KvNode* node) {
    // The loop goes on after a match because one node may fill several slots. Only slots 0 and 1
    // are end points, and EndPoint must run before the slot is cleared, as it reads the node
    // through it.
    for (int i = 0; i < 4; ++i) {
        if (mObjects[i] == node) {
            // It stays where the object last put it.
            if (i < 2 && node) {
                (i == 0 ? mFixedA : mFixedB) = EndPoint(i);
            }
            mObjects[i] = nullptr;
        }
    }
}

// ReadFields depends on this order. The flag comes first but the geometry itself only after the
// ids, and the frame layers are not written.
void StreakInstance::WriteFields(KvBinaryWriter& out) const {
    const bool geometry = mHasGeometry && mGeometry;
    out.WriteU8(geometry ? 1 : 0);
    out.WriteF32(mCarriedFirst);
    for (const KvVector3* v : {&mPointA, &mPointB, &mOffsetA, &mOffsetB, &mFixedA, &mFixedB}) {
        WriteStreakVector(out, *v);
    }
    for (EffectOwnerId id : mObjectIds) {
        out.WriteU32(id);
    }
    if (geometry) {
        mGeometry->Write(out);
    }
    for (float value : {mHalfWidthA, mHalfWidthB, mLength, mDuration, mGrowEnd, mShrinkStart}) {
        out.WriteF32(value);
    }
    for (const KvVector3& axis : mAxes) {
        WriteStreakVector(out, axis);
    }
    out.WriteF32(mDelay);
    out.WriteU8(mHold);
    out.WriteF32(mFramePeriod);
    out.WriteF32(mFurther[0]);
    out.WriteF32(mFurther[1]);
    out.WriteF32(mStartTime);
    out.WriteU32(mFrameCount);
    out.WriteF32(mCarriedLast);
}

void StreakInstance::ReadFields(KvBinaryReader& in) {
    const uint8_t hasGeometry = in.ReadU8();
    mCarriedFirst = in.ReadF32();
    for (KvVector3* v : {&mPointA, &mPointB, &mOffsetA, &mOffsetB, &mFixedA, &mFixedB}) {
        ReadVector3(in, *v);
    }
    for (int i = 0; i < 4; ++i) {
        // Only ids are stored. While a pointer is null, its end uses the fixed point.
        mObjects[i] = nullptr;
        mObjectIds[i] = in.ReadU32();
    }
    // A stream that has already failed is not asked for a model, and a model that cannot be read
    // leaves the geometry as it was.
    if (hasGeometry && in.Ok()) {
        if (std::unique_ptr<KvGeometryObject> geometry = ReadEffectModel(in)) {
            SetGeometry(std::move(geometry));
        }
    }
    for (float* value : {&mHalfWidthA, &mHalfWidthB, &mLength, &mDuration, &mGrowEnd, &mShrinkStart}) {
        *value = in.ReadF32();
    }
    for (KvVector3& axis : mAxes) {
        ReadVector3(in, axis);
    }
    mDelay = in.ReadF32();
    mHold = in.ReadU8();
    mFramePeriod = in.ReadF32();
    mFurther[0] = in.ReadF32();
    mFurther[1] = in.ReadF32();
    mStartTime = in.ReadF32();
    mFrameCount = in.ReadU32();
    mCarriedLast = in.ReadF32();
}

void StreakInstance::Clear() {
    // Takes the geometry out of the shared batches before the streak is used again.
    SetGeometry(nullptr);
    mCarriedFirst = 1.0f;
    mCarriedLast = 1.0f;
    mDelay = 0.0f;
    for (int i = 0; i < 4; ++i) {
        mObjects[i] = nullptr;
        mObjectIds[i] = kNoEffectOwner;
    }
    mFixedA = mFixedB = mOffsetA = mOffsetB = KvVector3();
    mFrameLayers.clear();
    // What the release leaves alone goes back too, so the next streak from the pool starts afresh.
    mPointA = mPointB = KvVector3();
    mHalfWidthA = 0.025f;
    mHalfWidthB = 0.05f;
    mLength = 0.0f;
    mDuration = 0.0f;
    mGrowEnd = 0.5f;
    mShrinkStart = 0.5f;
    mAxes[0] = KvVector3(1.0f, 0.0f, 0.0f);
    mAxes[1] = KvVector3(0.0f, 1.0f, 0.0f);
    mAxes[2] = KvVector3(0.0f, 0.0f, 1.0f);
    mHold = 0;
    mFramePeriod = 1000.0f;
    mFurther[0] = mFurther[1] = 0.0f;
    // Negative makes the next Update record its own start time.
    mStartTime = -1.0f;
    mFrameCount = 1;
}
