/*
 * Turns requests that name a bone or a slot into calls on the character's bone tree. The slot
 * count has to be set first, then a skeleton and slot models loaded, because loading checks slots
 * against the count and registering a motion needs the bones. Motions from the shared table are
 * then started on bones, and separate calls advance them, pose the tree and skin the slot models.
 * The root bone pointer also tells whether a skeleton is loaded, and without it the frame calls
 * have no bones to work on.
 */
#include "animation/character/motion_manager.h"

#include "animation/files/character_loader.h"
#include "animation/files/motion_reader.h"
#include "animation/motion/motion_clip.h"
#include "animation/motion/motion_table.h"
#include "foundation/diagnostics/log_stream.h"
#include "render/batches/render_batch.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"

namespace {

// Goes along siblings in a loop and down to children by recursion, so stack depth follows the
// depth of the tree and not its width. A bone without a name stays out of the table, but its
// children are still visited; such a bone can be reached by index, not by name.
void AddTreeToTable(SkeletonBone* bone, SkeletonBoneTable& table) {
    for (; bone; bone = bone->nextSibling.get()) {
        if (bone->name.IsAllocated() && !bone->name.IsEmpty()) {
            table.Add(bone->name, bone);
        }
        AddTreeToTable(bone->firstChild.get(), table);
    }
}

// Depth-first search that checks a bone, then its children, then its next sibling. Should two
// bones carry the same index, the first in that order is returned.
SkeletonBone* FindIndexInTree(SkeletonBone* bone, int32_t index) {
    for (; bone; bone = bone->nextSibling.get()) {
        if (bone->index == index) {
            return bone;
        }
        if (SkeletonBone* found = FindIndexInTree(bone->firstChild.get(), index)) {
            return found;
        }
    }
    return nullptr;
}

} // namespace

// The bone table is created before any skeleton, so name lookups and loaders have a table to work
// with from the start. The scale given here goes to the character loader and the motion reader; it
// is separate from characterScale, which is passed on when posing.
MotionManager::MotionManager(int32_t convention, const KvVector3& characterUnits)
    : boneTable(std::make_unique<SkeletonBoneTable>(KvString(""), nullptr, kSkeletonBoneTableSize)),
      scale(characterUnits), axisConvention(convention) {}

// The shared motion table outlives every character and is left alone. Every slot's model holds
// one model-cache reference; the bones go first since their bindings point into the models. A
// cache that has already dropped the model (or is gone) is not asked again.
MotionManager::~MotionManager() {
    rootBone.reset();
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    for (size_t slot = 0; slot < models.size(); ++slot) {
        KvGeometryObject* model = models[slot];
        const bool cached = model && cache && cache->Owns(model);
        // A cache model the cache has dropped is gone; any other model is its giver's to keep
        // alive until the character goes.
        if (!model || (modelFromCache[slot] && !cached)) {
            // This test comes before the model is dereferenced, as the pointer may no longer be
            // valid. A slot flagged as the cache's whose model the cache no longer owns is
            // skipped; an unflagged model the cache does not own still loses its lent sub-meshes
            // below but is not released.
            continue;
        }
        // Lent sub-meshes go while the reference is still held, since the model may not outlive
        // its release.
        DeleteOwnedSubMeshes(*model);
        if (cached) {
            cache->ReleaseModel(model);
        }
    }
}

// Lent sub-meshes have to sit at the tail to be found. With owned flags no, yes, no, yes, yes the
// last two are removed and the loop stops at the third, so the second stays. A null entry also
// ends the loop.
void MotionManager::DeleteOwnedSubMeshes(KvGeometryObject& model) {
    while (!model.mSubMeshes.empty() && model.mSubMeshes.back() && model.mSubMeshes.back()->mOwned) {
        KvSubMesh* mesh = model.mSubMeshes.back().get();
        // A batch keeps its members by address: it lets go before the sub-mesh goes.
        if (mesh->mBatched && mesh->mBatch) {
            mesh->mBatch->RemoveMesh(mesh);
        }
        // Destroys the sub-mesh, so the raw pointer taken above must not be used after this.
        model.mSubMeshes.pop_back();
    }
}

// The root is passed by value, so a refused tree is destroyed with the parameter. The count is
// taken as given and not compared with the tree.
bool MotionManager::AdoptSkeleton(std::unique_ptr<SkeletonBone> root, int32_t count) {
    if (rootBone || !root || count < 1) {
        return false;
    }
    rootBone = std::move(root);
    boneCount = count;
    AddTreeToTable(rootBone.get(), *boneTable);
    return true;
}

bool MotionManager::SetSlotModel(int32_t slot, KvGeometryObject* model) {
    if (slot < 0 || slot >= geometrySlotCount) {
        return false;
    }
    StoreSlotModel(slot, model);
    return true;
}

// Whether the cache owns the model is recorded now because it can't be worked out later: once the
// cache has dropped a model, it looks the same as one that never came from there. The destructor
// relies on this flag. The slot is not checked here, so callers must have done so.
void MotionManager::StoreSlotModel(int32_t slot, KvGeometryObject* model) {
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    models[static_cast<size_t>(slot)] = model;
    modelFromCache[static_cast<size_t>(slot)] = model && cache && cache->Owns(model) ? 1 : 0;
}

// The test is for allocation, not for text: a name that is allocated but empty goes to the table
// and does not mean the root. Without a skeleton the shortcut gives null, so callers must check
// the result.
SkeletonBone* MotionManager::ResolveBone(const KvString& name) {
    if (!name.IsAllocated()) {
        return rootBone.get();
    }
    return boneTable->Get(name);
}

SkeletonBone* MotionManager::GetBone(const KvString& name) {
    return boneTable->Get(name);
}

SkeletonBone* MotionManager::FindBoneByIndex(int32_t index) {
    return FindIndexInTree(rootBone.get(), index);
}

// Works once: a count of 0 means not set yet, and in that state the loaders refuse whatever slot
// they are given. After a call with 3, slots 0 to 2 are valid, and a later call with 5 returns
// false and leaves the 3 slots as they are.
bool MotionManager::SetGeometrySlotCount(int32_t n) {
    if (geometrySlotCount != 0 || n < 1) {
        return false;
    }
    geometrySlotCount = n;
    models.assign(static_cast<size_t>(n), nullptr);
    modelFromCache.assign(static_cast<size_t>(n), 0);
    return true;
}

// Tries the binary caches first and falls back to the character's source. If there is no skeleton
// and its cache fails, the source supplies skeleton and geometry together. If a skeleton is there,
// either from before or from its cache, only the geometry is missing, and the source is asked not
// to make a new skeleton. Filling a second slot therefore keeps the bones the first one brought.
bool MotionManager::LoadCharacter(const KvString& dir, const KvString& file, int32_t slot, bool writeCaches) {
    if (slot < 0 || slot >= geometrySlotCount) {
        KvLog("MOTIONMANAGER: slot ", slot, " of ", file, " is outside the ", geometrySlotCount, " slots");
        return false;
    }
    if (!rootBone && !LoadSkeletonCache(dir, file)) {
        return LoadCharacterSource(dir, file, slot, true, writeCaches);
    }
    if (LoadGeometryCache(dir, file, slot)) {
        return true;
    }
    return LoadCharacterSource(dir, file, slot, false, writeCaches);
}

// The first successful load brings the skeleton; later ones fill a slot for the bones already
// there. Model and root are taken from the local loader after it succeeds, so a failure leaves the
// slot and the root pointer alone. The loader receives the bone table, which this method does not
// fill itself as AdoptSkeleton does.
bool MotionManager::LoadCharacterCHR(const KvString& file, int32_t slot, bool weighted) {
    if (slot < 0 || slot >= geometrySlotCount) {
        KvLog("MOTIONMANAGER: slot ", slot, " of ", file, " is outside the ", geometrySlotCount, " slots");
        return false;
    }
    CharacterLoader loader(static_cast<uint32_t>(axisConvention));
    loader.scale = scale;
    const bool newSkeleton = !rootBone;
    if (!loader.LoadCharacterCHR(KvFileName(file), boneTable.get(), slot, geometrySlotCount, newSkeleton,
                                 weighted)) {
        return false;
    }
    StoreSlotModel(slot, loader.TakeModel());
    if (newSkeleton) {
        rootBone = loader.TakeRootBone();
        // Without a root the count stays 0, in line with the test RegisterMotion makes.
        boneCount = rootBone ? loader.boneCount : 0;
    }
    return true;
}

// Both switch sets are copied into the reader by RegisterMotion, so a change affects motions
// registered afterwards and not those already loaded.
void MotionManager::SetMotionSwitchesA(uint8_t x, uint8_t y, uint8_t z) {
    switchesA[0] = x;
    switchesA[1] = y;
    switchesA[2] = z;
}

void MotionManager::SetMotionSwitchesB(uint8_t x, uint8_t y, uint8_t z) {
    switchesB[0] = x;
    switchesB[1] = y;
    switchesB[2] = z;
}

// Needs a skeleton and a motion table. Directory, switches, offset and scale are used as they
// stand at the time of the call, so they have to be set beforehand.
bool MotionManager::RegisterMotion(const KvString& name, uint32_t clipTag, uint32_t readerOption,
                                   const KvString& alias, bool writeCache, int32_t keyStep,
                                   uint32_t textOption, uint32_t flags, uint8_t keyOption) {
    if (!rootBone || boneCount < 1 || !motionTable) {
        return false;
    }
    MotionReader reader(static_cast<uint32_t>(axisConvention), boneCount);
    reader.scale = scale;
    for (int i = 0; i < 3; ++i) {
        reader.switchesA[i] = switchesA[i];
        reader.switchesB[i] = switchesB[i];
    }
    reader.motionOffset = motionOffset;
    if (!reader.Load(motionDirectory, name, motionTable, boneTable.get(), readerOption, alias, clipTag,
                     writeCache, keyStep, textOption, keyOption)) {
        return false;
    }
    // The clip is looked up under the alias if that has text, otherwise under the name: for name
    // "walk" and alias "patrol" the flags go to "patrol". The table is shared, so other characters
    // that play the clip see the same flags. A lookup that finds nothing still counts as success.
    const KvString& key = alias.IsAllocated() && !alias.IsEmpty() ? alias : name;
    if (MotionClip* clip = motionTable->FindMotion(key)) {
        clip->flags = flags;
    }
    return true;
}

// The slot is stored unchecked; SkinSlot and GetCurrentModel do the range check when they use it.
// Choosing the slot that is already current does not raise the changed flag.
int32_t MotionManager::SetCurrentGeometry(int32_t slot) {
    if (slot != currentGeometry) {
        geometryChanged = true;
    }
    currentGeometry = slot;
    return slot;
}

// An unknown bone or motion is ignored without a log line and leaves the channel as it was. The
// frame time is reset before the motion starts, so a special frame time has to be set after this
// call.
void MotionManager::QueueMotion(const KvString& motion, bool loop, float blendFrames, const KvString& bone,
                                float startFrame, float fadeOutFrames) {
    SkeletonBone* target = ResolveBone(bone);
    MotionClip* clip = motionTable ? motionTable->FindMotion(motion) : nullptr;
    if (!target || !clip) {
        return;
    }
    target->ResetFrameTime();
    target->StartMotion(clip, loop, blendFrames, startFrame, fadeOutFrames);
}

void MotionManager::PlayMotion(const KvString& motion, bool loop, bool takeOver, float blendFrames,
                               const KvString& bone, float startFrame, bool keepIfPlaying,
                               float fadeOutFrames) {
    SkeletonBone* target = ResolveBone(bone);
    MotionClip* clip = motionTable ? motionTable->FindMotion(motion) : nullptr;
    if (!target || !clip) {
        return;
    }
    // The reset comes before StartMotionNow sees keepIfPlaying, so it happens even if the motion
    // is already playing.
    target->ResetFrameTime();
    target->StartMotionNow(clip, loop, takeOver, blendFrames, startFrame, keepIfPlaying, fadeOutFrames);
}

void MotionManager::AdvanceMotions(float seconds) {
    if (rootBone) {
        rootBone->AdvanceChannels(seconds, nullptr);
    }
}

// The character scale is read at this moment; a scale set later shows in the next pose.
void MotionManager::UpdatePose() {
    if (rootBone) {
        rootBone->PoseTree(nullptr, nullptr, 1.0f, characterScaleOn, characterScale);
    }
}

// These four are called every frame by owners whose load may have failed: without a skeleton
// they have nothing to work on and do nothing.
void MotionManager::UpdateAnchors(float seconds) {
    if (!rootBone) {
        return;
    }
    rootBone->UpdateAnchors(seconds);
    rootBone->ApplyAims(characterScaleOn, characterScale);
}

void MotionManager::UpdateBounds() {
    // Done even without a skeleton, so GetBoundingBox does not show an old extent. The bones
    // extend the box they are given, which has to start out empty.
    bounds.Reset();
    if (rootBone) {
        rootBone->ExtendBounds(bounds);
    }
}

// Holds the checks for both callers: UpdateSkin may pass the initial -1, and UpdateAllSkins also
// steps over empty slots. The range test has to stand before the vector is indexed.
void MotionManager::SkinSlot(int32_t slot) {
    if (!rootBone || slot < 0 || slot >= geometrySlotCount || !models[static_cast<size_t>(slot)]) {
        return;
    }
    rootBone->SkinModel(slot);
}

void MotionManager::UpdateSkin() {
    SkinSlot(currentGeometry);
}

void MotionManager::UpdateAllSkins() {
    for (int32_t slot = 0; slot < geometrySlotCount; ++slot) {
        SkinSlot(slot);
    }
}

// Values other than 0 are held between the two limits: 0.005 and -1 become 0.01, and 250 becomes
// 100. Exactly 0 passes through unchanged.
void MotionManager::SetChannelFrameTime(float seconds, const KvString& bone) {
    SkeletonBone* target = ResolveBone(bone);
    if (!target) {
        return;
    }
    float clamped = seconds;
    if (clamped != 0.0f) {
        if (clamped < kMinFrameTime) {
            clamped = kMinFrameTime;
        } else if (clamped >= kMaxFrameTime) {
            clamped = kMaxFrameTime;
        }
    }
    target->SetFrameTime(clamped);
}

// Reads the bone itself and does not go up to a parent channel as GetChannelTime does. The 0 for
// an unknown bone looks the same as a stopped clock.
float MotionManager::GetChannelFrameTime(const KvString& bone) {
    SkeletonBone* target = ResolveBone(bone);
    return target ? target->frameTime : 0.0f;
}

void MotionManager::ResetChannelFrameTime(const KvString& bone) {
    if (SkeletonBone* target = ResolveBone(bone)) {
        target->ResetFrameTime();
    }
}

// An unknown bone gives a zero velocity. With the character scale on, each axis is multiplied by
// its own factor: (1, 2, 0) at scale (2, 3, 1) becomes (2, 6, 0).
void MotionManager::GetBoneVelocity(KvVector3& out, const KvString& bone) {
    out = KvVector3();
    SkeletonBone* target = ResolveBone(bone);
    if (!target) {
        return;
    }
    target->GetVelocity(out);
    if (characterScaleOn) {
        out = KvVector3(out.x * characterScale.x, out.y * characterScale.y, out.z * characterScale.z);
    }
}

KvGeometryObject* MotionManager::GetCurrentModel() {
    if (currentGeometry < 0 || currentGeometry >= geometrySlotCount) {
        return nullptr;
    }
    return models[static_cast<size_t>(currentGeometry)];
}

KvString* MotionManager::GetBoneName(int32_t index) {
    SkeletonBone* bone = FindBoneByIndex(index);
    return bone ? &bone->name : nullptr;
}

// On failure both outputs keep their old values, so callers have to look at the result before
// using them.
bool MotionManager::GetBoneTransform(const KvString& bone, KvVector3& pos, KvQuaternion& rot) {
    SkeletonBone* target = GetBone(bone);
    if (!target) {
        return false;
    }
    pos = target->worldPosition;
    rot = target->worldRotation;
    return true;
}

// Writes the world values at once, whereas SetBonePosition and the two rotate methods store a
// value and mark it as pending.
bool MotionManager::SetBoneTransform(const KvString& bone, const KvVector3& pos, const KvQuaternion& rot) {
    SkeletonBone* target = GetBone(bone);
    if (!target) {
        return false;
    }
    target->worldPosition = pos;
    target->SetWorldRotation(rot);
    return true;
}

// Callers pass known bones; an unknown one reads as the origin.
KvVector3 MotionManager::GetBoneLocalPosition(const KvString& bone) {
    SkeletonBone* target = GetBone(bone);
    return target ? target->localPosition : KvVector3();
}

// The bone's local and world positions do not change here, so reading them right after this call
// gives the old values.
void MotionManager::SetBonePosition(const KvVector3& pos, const KvString& bone) {
    if (SkeletonBone* target = ResolveBone(bone)) {
        target->positionOverride = pos;
        target->positionOverridePending = true;
    }
}

// The weight is stored as given, without a range check.
bool MotionManager::SetBoneBlendRotation(const KvString& bone, const KvQuaternion& q, float weight) {
    SkeletonBone* target = GetBone(bone);
    if (!target) {
        return false;
    }
    target->blendRotation = q;
    target->blendWeight = weight;
    return true;
}

// A second call replaces the stored rotation instead of combining with it. Rotations before and
// after have separate fields, so one of each can be pending.
bool MotionManager::PreRotateBone(const KvString& bone, const KvQuaternion& q) {
    SkeletonBone* target = GetBone(bone);
    if (!target) {
        return false;
    }
    target->preRotation = q;
    target->preRotatePending = true;
    return true;
}

bool MotionManager::PostRotateBone(const KvString& bone, const KvQuaternion& q) {
    SkeletonBone* target = GetBone(bone);
    if (!target) {
        return false;
    }
    target->postRotation = q;
    target->postRotatePending = true;
    return true;
}

void MotionManager::SetBoneAnchor(const KvString& bone, const KvVector3& point, float frames) {
    if (SkeletonBone* target = ResolveBone(bone)) {
        target->SetAnchor(point, frames);
    }
}

LimbAnchor* MotionManager::ReleaseBoneAnchor(const KvString& bone, float frames) {
    SkeletonBone* target = ResolveBone(bone);
    return target ? target->ReleaseAnchor(frames) : nullptr;
}

bool MotionManager::IntersectRay(const KvRay& ray, int32_t& outBone, float& outFraction,
                                 KvVector3& outPoint) {
    return rootBone && rootBone->IntersectRay(ray, outBone, outFraction, outPoint, true, true);
}

bool MotionManager::IntersectRayBone(const KvString& bone, const KvRay& ray, int32_t& outBone,
                                     float& outFraction, KvVector3& outPoint) {
    SkeletonBone* target = ResolveBone(bone);
    return target && target->IntersectRay(ray, outBone, outFraction, outPoint, false, false);
}

void MotionManager::GetBoneVolumeNormal(KvVector3& out, const KvString& bone, const KvVector3& localPoint) {
    SkeletonBone* target = ResolveBone(bone);
    out = target ? target->GetVolumeNormal(localPoint) : KvVector3();
}

// Like the two getters below, reports an unknown bone through the result and leaves the output
// alone.
bool MotionManager::GetBoneVolumeRadius(const KvString& bone, float& out) {
    SkeletonBone* target = ResolveBone(bone);
    if (!target) {
        return false;
    }
    out = target->volume.volumeRadius;
    return true;
}

bool MotionManager::GetBoneCapsuleRadius(const KvString& bone, float& out) {
    SkeletonBone* target = ResolveBone(bone);
    if (!target) {
        return false;
    }
    out = target->volume.capsuleRadius;
    return true;
}

bool MotionManager::GetBoneVolumeCentre(const KvString& bone, KvVector3& out) {
    SkeletonBone* target = ResolveBone(bone);
    if (!target) {
        return false;
    }
    out = target->volume.volumeCentre;
    return true;
}

// Accepting null lets the result of a channel query be passed straight in; a channel with no
// motion then reads as flags 0.
uint32_t MotionManager::GetMotionFlags(MotionClip* clip) {
    return clip ? clip->GetFlags() : 0u;
}

// Goes from the bone up through its parents and returns the first hit, so a bone without a motion
// of its own reports the one that drives it from above. If a hand is no channel, the arm is a
// channel with nothing to report and the spine has a motion, the hand gets the spine's. The five
// queries below climb the same way.
MotionClip* MotionManager::GetChannelPreviousMotion(const KvString& bone) {
    for (SkeletonBone* b = ResolveBone(bone); b; b = b->parent) {
        if (b->isChannel && b->GetPreviousMotion()) {
            return b->GetPreviousMotion();
        }
    }
    return nullptr;
}

MotionClip* MotionManager::GetChannelOldestMotion(const KvString& bone) {
    for (SkeletonBone* b = ResolveBone(bone); b; b = b->parent) {
        if (b->isChannel) {
            if (const MotionPlayInfo* record = b->GetOldestStarted()) {
                return record->clip;
            }
        }
    }
    return nullptr;
}

MotionClip* MotionManager::GetChannelMotion(const KvString& bone) {
    for (SkeletonBone* b = ResolveBone(bone); b; b = b->parent) {
        if (b->isChannel) {
            if (const MotionPlayInfo* record = b->GetNewestStarted()) {
                return record->clip;
            }
        }
    }
    return nullptr;
}

MotionClip* MotionManager::GetChannelQueuedMotion(const KvString& bone) {
    for (SkeletonBone* b = ResolveBone(bone); b; b = b->parent) {
        if (b->isChannel) {
            // Asks for the newest record without requiring that it has started, which is the
            // difference from GetChannelMotion.
            if (const MotionPlayInfo* record = b->GetNewest()) {
                return record->clip;
            }
        }
    }
    return nullptr;
}

// Climbs as GetChannelOldestMotion does, so the time belongs to the motion that method returns. A
// 0 can mean a motion at its start or none at all; the motion query tells them apart.
float MotionManager::GetChannelOldestTime(const KvString& bone) {
    for (SkeletonBone* b = ResolveBone(bone); b; b = b->parent) {
        if (b->isChannel) {
            if (const MotionPlayInfo* record = b->GetOldestStarted()) {
                return record->time;
            }
        }
    }
    return 0.0f;
}

float MotionManager::GetChannelTime(const KvString& bone) {
    for (SkeletonBone* b = ResolveBone(bone); b; b = b->parent) {
        if (b->isChannel) {
            if (const MotionPlayInfo* record = b->GetNewestStarted()) {
                return record->time;
            }
        }
    }
    return 0.0f;
}

// A character without a skeleton writes and reads a bone at rest in its place, so that what
// follows the state in its owner's stream stays where readers look for it.
void MotionManager::WriteAnimationState(KvBinaryWriter& out) {
    if (rootBone) {
        rootBone->WriteState(out);
    } else {
        WriteRestAnimationState(out);
    }
}

void MotionManager::ReadAnimationState(KvBinaryReader& in) {
    // Without a motion table the stored motions can't be looked up, so the state is read past even
    // if there is a skeleton.
    if (rootBone && motionTable) {
        rootBone->ReadState(in, *motionTable);
    } else {
        SkipAnimationState(in);
    }
}

// Uses the same WriteState as a real root, so the two layouts can't drift apart.
void MotionManager::WriteRestAnimationState(KvBinaryWriter& out) {
    SkeletonBone().WriteState(out);
}

namespace {

// Finds no motion under any name, which lets ReadState run without a real table.
class EmptyMotionTable final : public IMotionTable {
public:
    MotionClip* FindMotion(const KvString& name) const override {
        (void)name;
        return nullptr;
    }
};

} // namespace

// Parses into a throwaway bone with the normal reading code, so the stream moves on without
// touching a character.
bool MotionManager::SkipAnimationState(KvBinaryReader& in) {
    static const EmptyMotionTable kNoMotions;
    SkeletonBone scratch;
    return scratch.ReadState(in, kNoMotions);
}

bool MotionManager::SetBoneScale(const KvVector3& s, const KvString& bone, bool withChildren) {
    SkeletonBone* target = GetBone(bone);
    if (!target) {
        return false;
    }
    target->SetOwnScale(s, false, withChildren);
    scaleChanged = true;
    return true;
}

// Needs no skeleton: the value is kept for later poses, anchor updates and velocity queries.
// ClearCharacterScale turns off the switch but keeps the value and does not raise the changed
// flag.
bool MotionManager::SetCharacterScale(const KvVector3& s) {
    characterScaleOn = true;
    characterScale = s;
    scaleChanged = true;
    return true;
}
