/*
 * Places many copies of small models in a map, draws them in batches per group, and cross-fades
 * each from its near to its far model by camera distance. ReadPlacement builds the tree of node,
 * groups and instances from a stream, and WritePlacement puts out the same layout. On a draw the
 * node culls whole groups, then each visible group picks a level per instance and draws its
 * batches, while fading instances go to the camera's sorted queue. Instances hold their own
 * models, but the fade models are shared through the node, so their colours and matrix are
 * rewritten for each fading draw. Group batches are made lazily and must be released before the
 * models they link to.
 */
#include "scene/world/map_geometry_node.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix43.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/layers/render_layer.h"
#include "render/lights/light.h"
#include "render/materials/layered_material.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/world/light_data.h"
#include "scene/world/world_batches.h"

// Read in two places that must agree: the group's Draw relights its batches by it, and DrawDirect
// passes the source model's lighting index to the fade model by it.
uint8_t gKvBatchLighting = 1;
uint32_t gKvMapLodMode = 0;

void KvSetMapGeometryDetail(int32_t detail) {
    if (detail < 0 || detail > 2) {
        KvLog("KvMapGeometryNode: detail ", detail, " is not 0 to 2, the far models are used");
        detail = 0;
    }
    // The scale is turned round, since a higher detail means a lower mode: detail 2 gives mode 0,
    // detail 0 gives mode 2. An out-of-range value has become 0 by now, so the subtraction cannot
    // go below zero.
    gKvMapLodMode = static_cast<uint32_t>(2 - detail);
}

namespace {

// The camera has no level-of-detail scale of its own yet: distances count as they stand.
constexpr float kLodScale = 1.0f;

KvModelCache* MapModelCache() {
    return gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
}

// Returns null when there is no renderer, no cache or no such model, and callers keep that null in
// their slot. A model that is returned has to go back through ReleaseMapModel.
KvGeometryObject* AcquireInstanceModel(const KvString& name) {
    KvModelCache* cache = MapModelCache();
    KvGeometryObject* model = cache ? cache->AcquireModelInstance(name, 0) : nullptr;
    if (!model) {
        KvLog("KvMapGeometryNode: model \"", name, "\" is not there, the instance goes without it");
        return nullptr;
    }
    model->mCulling = 0;
    model->SetSorted(0, 1);
    return model;
}

// Takes null, and does nothing once the renderer or its cache is gone, so destructors can call it
// at any stage of shutdown.
void ReleaseMapModel(KvGeometryObject* model) {
    if (KvModelCache* cache = MapModelCache(); model && cache) {
        cache->ReleaseModel(model);
    }
}

// Reads six floats, the low corner before the high one, in the order WriteMapBox writes them. It
// does not check the stream, so the caller tests Ok afterwards.
KvBoundingBox ReadMapBox(KvBinaryReader& in) {
    KvVector3 lo, hi;
    lo.x = in.ReadF32();
    lo.y = in.ReadF32();
    lo.z = in.ReadF32();
    hi.x = in.ReadF32();
    hi.y = in.ReadF32();
    hi.z = in.ReadF32();
    KvBoundingBox box;
    box.mMin = lo;
    box.mMax = hi;
    return box;
}

void WriteMapBox(KvBinaryWriter& out, const KvBoundingBox& box) {
    out.WriteF32(box.mMin.x);
    out.WriteF32(box.mMin.y);
    out.WriteF32(box.mMin.z);
    out.WriteF32(box.mMax.x);
    out.WriteF32(box.mMax.y);
    out.WriteF32(box.mMax.z);
}

// Copies the low 24 bits of each corner colour from the source and puts the fade in the top byte,
// so the copy keeps the instance's own lighting. An alpha of 0.4 gives 102, or 0x66 in the top
// byte. Both loops stop at the smaller count, so models of different shape are not read past their
// end.
void SetFadeAlpha(KvGeometryObject& fade, const KvGeometryObject& source, float alpha) {
    const uint32_t a = static_cast<uint32_t>(RoundFloatToInt(alpha * 255.0f)) & 0xFFu;
    for (size_t m = 0; m < fade.mSubMeshes.size() && m < source.mSubMeshes.size(); ++m) {
        KvSubMesh& to = *fade.mSubMeshes[m];
        const KvSubMesh& from = *source.mSubMeshes[m];
        for (uint32_t c = 0; c < to.GetCornerCount() && c < from.GetCornerCount(); ++c) {
            to.SetPackedColor(c, (from.GetPackedColor(c) & 0x00FFFFFFu) | a << 24);
        }
        // Without these flags the refill that follows in DrawDirect would have no sign that the
        // colours changed.
        to.mDirty = 1;
        to.mColorsDirty = 1;
    }
    fade.mColorsDirty = 1;
}

} // namespace

float KvMapInstance::FadeFraction(float lodScale) const {
    // The band is 5 units wide before scaling. With a scale of 1, a near distance of 20 and a
    // distance of 22, the result is 2 / 5 = 0.4. For an instance with both models, ChooseLevels
    // queues the fade only from the near distance up to the fade end, which keeps the result from
    // 0 to below 1.
    return (mDistance - lodScale * mNearDistance) / (kFadeBand * lodScale);
}

// Relies on mDistance and mLodScale as ChooseLevels left them, so it belongs after that pass. The
// far model is drawn first with alpha f, then the near one with 1 - f: at f = 0.4 they get 102 and
// 153. A level lacking either its fade model or its source is passed over.
void KvMapInstance::DrawDirect(KvCamera* camera, uint32_t category) {
    const float f = FadeFraction(mLodScale);
    for (int level = 1; level >= 0; --level) {
        KvGeometryObject* fade = mFadeModels[level];
        KvGeometryObject* source = mModels[level];
        if (!fade || !source) {
            continue;
        }
        SetFadeAlpha(*fade, *source, level == 1 ? f : 1.0f - f);
        // The fade model is shared by the instances that name it, so its matrix and colours still
        // hold those of the last instance drawn. Both are replaced and the buffers refilled before
        // the draw.
        fade->mWorldMatrix = mWorldMatrix;
        fade->mPerMemberMatrices = gKvBatchLighting;
        if (gKvBatchLighting) {
            fade->mVertexLightingIndex = source->mVertexLightingIndex;
        }
        fade->RefillDeviceBuffers(false);
        fade->Draw(camera, category);
    }
}

void KvMapInstance::DrawSorted(KvCamera& camera, const KvMatrix44& /*transform*/, uint32_t drawMode) {
    DrawDirect(&camera, drawMode);
}

// Rebuilds the record from the current world placement on each call, so the reference shows the
// state as of the latest call. The model is the near one, or the far one if the near is absent,
// and may be null.
KvForestInstance& KvMapInstance::GetRecord() {
    mRecord.mPosition = mWorldPosition;
    mRecord.mRotation = mWorldRotation;
    mRecord.mScale = mWorldScale;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // The indices are swapped on purpose: ReadGroup transposes the rotation after reading,
            // and this turns it back, so that WritePlacement puts out the matrix in the stream's
            // order. The scale is multiplied in again because it is held apart from the rotation.
            mRecord.mMatrix.m[r * 3 + c] = mWorldRotation(c, r) * mWorldScale;
        }
    }
    mRecord.mMatrix.m[9] = mWorldPosition.x;
    mRecord.mMatrix.m[10] = mWorldPosition.y;
    mRecord.mMatrix.m[11] = mWorldPosition.z;
    mRecord.mModel = mModels[0] ? mModels[0] : mModels[1];
    return mRecord;
}

// Batches go before the models, because they link to the models' sub-meshes. The fade models are
// left alone here, as the node owns them and releases them itself.
KvMapDrawGroup::~KvMapDrawGroup() {
    ReleaseBatches();
    for (auto& instance : mInstances) {
        for (KvGeometryObject*& model : instance->mModels) {
            if (model) {
                model->ReleaseDeviceBuffers();
            }
            ReleaseMapModel(model);
            model = nullptr;
        }
    }
}

// Takes one path per instance: culled, drawn through the batches, queued for the cross-fade, or
// left out for distance. In mode 1, with thresholds 20 and 60 and a scale of 1, the near model
// shows below 20, the fade runs from 20 to 25, the far model shows from 25 to 60, and nothing
// shows from 60 on.
void KvMapDrawGroup::ChooseLevels(KvCamera& camera, float s) {
    for (auto& item : mInstances) {
        KvMapInstance& instance = *item;
        instance.mVisible = 0;
        if (camera.IsSphereCulled(instance.mWorldSphere)) {
            continue;
        }
        const float d = FastSqrt(DistanceSquaredVector3(instance.mWorldPosition, camera.mWorldPosition));
        // Stored for later, since a queued instance is drawn after this pass and FadeFraction
        // needs the distance and scale that were used to choose it.
        instance.mDistance = d;
        instance.mLodScale = s;
        KvGeometryObject* chosen = nullptr;
        bool queued = false;
        KvGeometryObject* nearModel = instance.mModels[0];
        KvGeometryObject* farModel = instance.mModels[1];
        switch (gKvMapLodMode) {
        case 0:
            if (d < s * instance.mFarDistance) {
                // Each of the two fixed modes falls back to the other model, so an instance with a
                // single loaded model still shows up to its far distance.
                chosen = nearModel ? nearModel : farModel;
            }
            break;
        case 2:
            if (d < s * instance.mFarDistance) {
                chosen = farModel ? farModel : nearModel;
            }
            break;
        default:
            // An instance with no far model ends at its near distance in this mode: there is
            // nothing to fade to.
            if (nearModel && s * instance.mNearDistance > d) {
                chosen = nearModel;
            } else if (farModel) {
                if (s * instance.mFadeEnd > d) {
                    queued = true;
                } else if (s * instance.mFarDistance > d) {
                    chosen = farModel;
                }
            }
            break;
        }
        // A fading instance marks nothing in the batches. Both of its levels are drawn translucent
        // from the sorted queue instead, so drawing a batched model as well would show it twice.
        if (queued) {
            instance.mTransform = instance.mWorldMatrix;
            camera.QueueSorted(0, &instance, 0);
            instance.mVisible = 1;
        } else if (chosen) {
            instance.mLevel = chosen == nearModel ? 0 : 1;
            chosen->Draw(&camera, 0);
            instance.mVisible = 1;
        }
    }
}

// The order matters: marks are cleared before ChooseLevels sets new ones, and lighting is updated
// after the marks are set but before the batches draw. Batches are built here on demand, which
// also covers the first draw after ReleaseBatches.
void KvMapDrawGroup::Draw(KvCamera* camera, uint32_t category) {
    (void)category;
    if (!camera) {
        return;
    }
    if (mBatches.empty()) {
        RebuildBatches();
    }
    if (mRefill) {
        RefillBatches(true);
        mRefill = 0;
    }
    for (const auto& batch : mBatches) {
        batch->ClearMarks();
    }
    ChooseLevels(*camera, kLodScale);
    if (gKvBatchLighting) {
        for (const auto& batch : mBatches) {
            batch->UpdateVertexLighting();
        }
    }
    if (gKvRenderer && !mBatches.empty()) {
        // Batch members are already placed by their instance's matrix, so any other world
        // transform would move them a second time.
        const KvMatrix44 identity;
        gKvRenderer->SetWorldTransform(&identity);
    }
    for (const auto& batch : mBatches) {
        batch->Draw(0);
    }
}

// Adds to mBatches without clearing it, so it must start from an empty list or the models would be
// added again. Near and far models both go in, which lets a change of level be a change of marks,
// with no rebuild.
void KvMapDrawGroup::RebuildBatches() {
    for (const auto& item : mInstances) {
        KvMapInstance& instance = *item;
        for (KvGeometryObject* model : instance.mModels) {
            if (model) {
                KvBatchOwnedGeometry(mBatches, *model, instance.mWorldMatrix);
            }
        }
    }
    // Buffers are made in a second pass, once each batch has all its members.
    for (const auto& batch : mBatches) {
        batch->RebuildBuffers();
    }
}

void KvMapDrawGroup::RefillBatches(bool rebuild) {
    for (const auto& batch : mBatches) {
        batch->FillBuffers(rebuild);
    }
    for (const auto& instance : mInstances) {
        for (KvGeometryObject* model : instance->mModels) {
            if (model) {
                model->RefillDeviceBuffers(rebuild);
            }
        }
    }
}

// Leaves mBatches empty, which makes the next Draw build them again.
void KvMapDrawGroup::ReleaseBatches() {
    for (const auto& batch : mBatches) {
        batch->ReleaseBuffers();
    }
    // Each batch unlinks its members as it goes.
    mBatches.clear();
    for (const auto& instance : mInstances) {
        for (KvGeometryObject* model : instance->mModels) {
            if (model) {
                model->ReleaseDeviceBuffers();
            }
        }
    }
}

// The fade models are returned to the cache first, then the groups are destroyed and return the
// instances' models.
KvMapGeometryNode::~KvMapGeometryNode() {
    for (KvGeometryObject* model : mFadeModels) {
        model->ReleaseDeviceBuffers();
        ReleaseMapModel(model);
    }
    mFadeModels.clear();
    mGroups.clear();
}

// A linear search by name, then a load on a miss. A failed load is not remembered, so the next
// instance with that name asks the cache again. The node keeps ownership of the result.
KvGeometryObject* KvMapGeometryNode::FindOrLoadFadeModel(const KvString& name) {
    for (KvGeometryObject* model : mFadeModels) {
        if (model->mName == name) {
            return model;
        }
    }
    KvGeometryObject* model = AcquireInstanceModel(name);
    if (model) {
        // Named after what the instances ask for, so the next one finds it.
        model->mName = name;
        mFadeModels.push_back(model);
    }
    return model;
}

// Returns false on a bad or short stream. A count of zero or less is accepted but leaves mLoaded
// at 0, so the node never draws that group.
bool KvMapGeometryNode::ReadGroup(KvBinaryReader& in, KvMapDrawGroup& group) {
    group.mBox = ReadMapBox(in);
    const int32_t count = in.ReadI32();
    if (!in.Ok()) {
        return false;
    }
    if (count <= 0) {
        return true;
    }
    // An instance is at least its matrix and its model count.
    if (static_cast<uint32_t>(count) > kMaxInstances || static_cast<size_t>(count) * 52 > in.Remaining()) {
        KvLog("KvMapGeometryNode: a group names ", count, " instances, more than its bytes hold");
        return false;
    }
    group.mBox.GetCorners(group.mCorners);
    group.mBox.GetBoundingSphere(group.mSphere.mCenter, group.mSphere.mRadius);
    group.mCentre = group.mSphere.mCenter;
    for (int32_t i = 0; i < count; ++i) {
        auto instance = std::make_unique<KvMapInstance>();
        KvMatrix43 placement;
        for (float& f : placement.m) {
            f = in.ReadF32();
        }
        KvVector3 scale;
        // Position and scale must be taken out before they are stripped, because the quaternion
        // needs a pure rotation. Of the scale only x is kept, so an instance is scaled uniformly.
        placement.GetTranslation(instance->mLocalPosition);
        instance->mLocalScale = placement.GetScale(scale).x;
        placement.ClearTranslation();
        placement.RemoveScale();
        KvQuaternion q;
        q.SetFromMatrix(placement.Linear());
        instance->mLocalRotation.SetFromQuaternion(q);
        instance->mLocalRotation.Transpose();
        // Brings the world placement up to date; the models are positioned from it below.
        instance->UpdateAndPropagate();

        const uint32_t models = in.ReadU32();
        instance->mModelCount = models < kMaxModels ? models : kMaxModels;
        if (models > kMaxModels) {
            KvLog("KvMapGeometryNode: an instance names ", models, " models, the first ", kMaxModels,
                  " are kept");
        }
        // Runs over the full count in the stream, not the capped one, so that surplus entries are
        // consumed and the next instance starts at the right byte.
        for (uint32_t j = 0; j < models && in.Ok(); ++j) {
            KvString name;
            ReadKvString(in, name);
            const float threshold = in.ReadF32();
            if (!in.Ok() || j >= kMaxModels) {
                continue;
            }
            // Lower-casing comes before both lookups, so names that differ only in case share one
            // fade model.
            name.MakeLower();
            instance->mThresholds[j] = threshold;
            instance->mModelNames[j] = name;
            if (j == 0) {
                instance->mNearDistance = threshold;
                instance->mFadeEnd = threshold + KvMapInstance::kFadeBand;
            }
            // Overwritten by each kept entry, so the last one sets the far distance. Thresholds 20
            // and 60 give near 20, fade end 25 and far 60; a lone 20 gives near and far both 20.
            instance->mFarDistance = threshold;
            KvGeometryObject* model = AcquireInstanceModel(name);
            instance->mModels[j] = model;
            instance->mFadeModels[j] = FindOrLoadFadeModel(name);
            if (model) {
                model->mLocalPosition = instance->mWorldPosition;
                model->mLocalRotation = instance->mWorldRotation;
                model->mLocalScale = instance->mWorldScale;
                model->UpdateAndPropagate();
            }
        }
        if (instance->mModels[0]) {
            // Valid as a world-space sphere because the model was just placed and updated.
            // ChooseLevels culls by it, and the light tests use its centre.
            instance->mWorldSphere = instance->mModels[0]->mWorldSphere;
        }
        instance->mRecord.mModel = nullptr;
        // Stored before the stream is checked, so that models acquired for a half-read instance
        // are still released by the group's destructor.
        group.mInstances.push_back(std::move(instance));
        if (!in.Ok()) {
            return false;
        }
    }
    group.mLoaded = 1;
    return true;
}

bool KvMapGeometryNode::ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) {
    if (!KvNode::ReadPlacement(in, a, b)) {
        return false;
    }
    mBox = ReadMapBox(in);
    mBox.GetBoundingSphere(mLocalSphere.mCenter, mLocalSphere.mRadius);
    // The node's bounds are taken as world space as they stand; ComputeWorldBounds does the same.
    mWorldSphere = mLocalSphere;
    const uint32_t groups = in.ReadU32();
    if (!in.Ok()) {
        return false;
    }
    // A group is at least its box and its instance count.
    if (groups > kMaxGroups || static_cast<size_t>(groups) * 28 > in.Remaining()) {
        KvLog("KvMapGeometryNode: the node names ", groups, " groups, more than its bytes hold");
        return false;
    }
    for (uint32_t g = 0; g < groups; ++g) {
        auto group = std::make_unique<KvMapDrawGroup>();
        group->mOwner = this;
        const bool read = ReadGroup(in, *group);
        // The group is kept even when its read failed, so the node's destructor cleans up what it
        // had loaded.
        mGroups.push_back(std::move(group));
        if (!read) {
            return false;
        }
    }
    // Done once after all groups are read, because the models are shared and the layers should be
    // added to each a single time.
    for (KvGeometryObject* fade : mFadeModels) {
        fade->mDynamic = 1;
        fade->mCulling = 0;
        for (const auto& mesh : fade->mSubMeshes) {
            if (KvMaterial* material = mesh ? mesh->GetMaterial() : nullptr) {
                // An alpha test would cut pixels away as the fade lowers their alpha, instead of
                // letting them blend.
                material->RemoveLayerOfType(KvRenderLayer::kAlphaTest);
            }
        }
        if (KvMaterial* material = fade->GetMaterial(); material && gKvRenderer) {
            material->AddLayer(gKvRenderer->GetDepthLayer(1, 3, 0, 0, 0));
            material->AddLayer(gKvRenderer->GetBlendLayer(0, 2, 3));
        }
        fade->UpdateTransform();
    }
    return true;
}

// The model count written is the capped one, so surplus entries from the source stream are
// dropped. Names and thresholds are kept apart from the models, so an entry whose model failed to
// load is still written.
bool KvMapGeometryNode::WritePlacement(KvBinaryWriter& out) const {
    KvNode::WritePlacement(out);
    WriteMapBox(out, mBox);
    out.WriteU32(static_cast<uint32_t>(mGroups.size()));
    for (const auto& group : mGroups) {
        WriteMapBox(out, group->mBox);
        out.WriteU32(static_cast<uint32_t>(group->mInstances.size()));
        for (const auto& item : group->mInstances) {
            KvMapInstance& instance = *item;
            for (float f : instance.GetRecord().mMatrix.m) {
                out.WriteF32(f);
            }
            out.WriteU32(instance.mModelCount);
            for (uint32_t j = 0; j < instance.mModelCount; ++j) {
                WriteKvString(out, instance.mModelNames[j]);
                out.WriteF32(instance.mThresholds[j]);
            }
        }
    }
    return true;
}

void KvMapGeometryNode::Draw(KvCamera* camera, uint32_t category) {
    if (!camera || mHidden) {
        return;
    }
    for (auto& group : mGroups) {
        // Tests mLoaded first, since the corners are filled in only for a group that has
        // instances.
        group->mVisible = group->mLoaded && !camera->IsBoxCulled(group->mCorners);
    }
    for (auto& group : mGroups) {
        if (group->mVisible) {
            group->Draw(camera, category);
        }
    }
}

// Visits the instances' own models and not the fade models, which take their colours from these on
// each fading draw. The callback is a plain function pointer, so lambdas passed here cannot
// capture; the colour travels as an argument and is null where unused.
void KvMapGeometryNode::ForEachModel(void (*apply)(KvGeometryObject&, const KvColor*), const KvColor* color) {
    for (auto& group : mGroups) {
        for (auto& instance : group->mInstances) {
            for (KvGeometryObject* model : instance->mModels) {
                if (model) {
                    apply(*model, color);
                }
            }
        }
    }
}

void KvMapGeometryNode::SetCornerColors(const KvColor& color) {
    ForEachModel([](KvGeometryObject& model, const KvColor* c) { model.SetCornerColors(*c, false); }, &color);
    KvNode::SetCornerColors(color);
}

void KvMapGeometryNode::NormalizeCornerColors() {
    ForEachModel([](KvGeometryObject& model, const KvColor*) { model.NormalizeCornerColors(); }, nullptr);
    KvNode::NormalizeCornerColors();
}

void KvMapGeometryNode::RefreshGeometry() {
    ForEachModel(
        [](KvGeometryObject& model, const KvColor*) {
            model.UpdateTransform();
            model.ApplyColorLayer();
            model.mColorsDirty = 1;
            for (const auto& mesh : model.mSubMeshes) {
                // The sub-meshes are flagged before the refill so that it picks up the new
                // colours.
                mesh->mDirty = 1;
                mesh->mColorsDirty = 1;
            }
            model.RefillDeviceBuffers(false);
        },
        nullptr);
    KvNode::RefreshGeometry();
}

// Leaves both outputs untouched when the instance is not found. The limits applied on reading,
// 65536 groups and 65536 instances, make 65535 the highest index, which just fits 16 bits.
bool KvMapGeometryNode::FindInstance(const KvMapInstance* instance, uint16_t& group, uint16_t& index) const {
    for (size_t g = 0; g < mGroups.size(); ++g) {
        const auto& instances = mGroups[g]->mInstances;
        for (size_t i = 0; i < instances.size(); ++i) {
            if (instances[i].get() == instance) {
                group = static_cast<uint16_t>(g);
                index = static_cast<uint16_t>(i);
                return true;
            }
        }
    }
    return false;
}

// Groups out of the light's range are skipped, except for kinds that reach everywhere. A hook that
// returns true for the line from instance to light leaves that instance unlit; a null hook lights
// all in range. Near and far models are both lit, so a change of level keeps the lighting.
void KvMapGeometryNode::LightWithMapLight(LightData& light, uint32_t argument, KvLightTestHook test) {
    const bool everywhere = light.mKind == LightData::kAmbient || light.mKind == LightData::kDirectional ||
                            light.mKind == LightData::kSun;
    for (auto& group : mGroups) {
        if (!everywhere && !BoxIntersectsSphere(group->mBox, light.mRange, light.mPosition)) {
            continue;
        }
        for (auto& instance : group->mInstances) {
            const KvVector3& c = instance->mWorldSphere.mCenter;
            if (test && light.mKind >= LightData::kDirectional && light.mKind <= LightData::kSun) {
                KvVector3 point = light.mPosition;
                if (light.mKind == LightData::kDirectional) {
                    const KvVector3 n = light.mDirection.Negated();
                    // Projects the centre onto the plane through the light's position that faces
                    // along its direction. With direction (0, -1, 0), light at (0, 100, 0) and
                    // centre (3, 2, 7), the point is (3, 100, 7), straight back towards the light.
                    KvPlane(n.x, n.y, n.z, -KvVector3::Dot(n, light.mPosition)).ProjectPoint(c, point);
                } else if (light.mKind == LightData::kSun) {
                    // The sun's position is not used: the point lies 5000 units back along its
                    // direction, so a centre of (3, 2, 7) under direction (0, -1, 0) gives (3,
                    // 5002, 7).
                    point = c - 5000.0f * light.mDirection;
                }
                if (test(c, point, instance->mModels[0])) {
                    continue;
                }
            }
            for (KvGeometryObject* model : instance->mModels) {
                if (!model) {
                    continue;
                }
                // These models get the instance's rotation again and a fresh transform before the
                // light is applied; those in mode 0 are lit with the transform they have.
                if (model->mLightingMode != 0) {
                    model->mWorldRotation = instance->mWorldRotation;
                    model->UpdateTransform();
                }
                light.LightGeometry(*model, argument != 0);
            }
        }
    }
}

// Follows the same steps as LightWithMapLight for the renderer's lights, with no sun case and
// without resetting the model's rotation first.
void KvMapGeometryNode::LightWithRendererLight(KvLight& light, uint32_t argument, KvLightTestHook test) {
    const bool everywhere = light.mKind == KvLight::kAmbient || light.mKind == KvLight::kDirectional;
    for (auto& group : mGroups) {
        if (!everywhere && !BoxIntersectsSphere(group->mBox, light.mRange, light.mWorldPosition)) {
            continue;
        }
        for (auto& instance : group->mInstances) {
            const KvVector3& c = instance->mWorldSphere.mCenter;
            if (test && light.mKind >= KvLight::kDirectional && light.mKind <= KvLight::kProjector) {
                KvVector3 point = light.mWorldPosition;
                if (light.mKind == KvLight::kDirectional) {
                    const KvVector3 n = light.mWorldDirection.Negated();
                    KvPlane(n.x, n.y, n.z, -KvVector3::Dot(n, light.mWorldPosition)).ProjectPoint(c, point);
                }
                if (test(c, point, instance->mModels[0])) {
                    continue;
                }
            }
            for (KvGeometryObject* model : instance->mModels) {
                if (model) {
                    light.LightObjectVertices(*model, argument != 0);
                }
            }
        }
    }
}
