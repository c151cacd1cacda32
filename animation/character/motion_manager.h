#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/character/motion_manager_interface.h"
#include "animation/skeleton/skeleton_bone.h"

class MotionTable;

// The animated body of one character: its skeleton, its geometry slots and the channels that
// play the shared motions on its bones. Motions live in the program-wide table; skeleton,
// geometry and play state are this character's own.
class MotionManager : public IMotionManager {
public:
    // Frame times a channel accepts; exactly 0 stops the channel's clock.
    static constexpr float kMinFrameTime = 0.01f;
    static constexpr float kMaxFrameTime = 100.0f;

    MotionManager(int32_t axisConvention, const KvVector3& scale);
    ~MotionManager() override;
    MotionManager(const MotionManager&) = delete;
    MotionManager& operator=(const MotionManager&) = delete;

    void SetMotionTable(MotionTable* table) { motionTable = table; }
    MotionTable* GetMotionTable() const { return motionTable; }
    // Takes a skeleton that a loader built; every bone joins the bone table. False when a
    // skeleton is already there or the tree is empty.
    bool AdoptSkeleton(std::unique_ptr<SkeletonBone> root, int32_t count);
    // The model a loader made for a slot; false for a slot out of range.
    bool SetSlotModel(int32_t slot, KvGeometryObject* model);

    SkeletonBone* GetBone(const KvString& name) override;
    SkeletonBone* FindBoneByIndex(int32_t index) override;
    bool SetGeometrySlotCount(int32_t n) override;
    bool LoadCharacter(const KvString& dir, const KvString& file, int32_t slot, bool writeCaches) override;
    bool LoadCharacterCHR(const KvString& file, int32_t slot, bool weighted) override;
    void SetMotionDirectory(const KvString& dir) override { motionDirectory.AssignString(dir); }
    void SetMotionSwitchesA(uint8_t x, uint8_t y, uint8_t z) override;
    void SetMotionSwitchesB(uint8_t x, uint8_t y, uint8_t z) override;
    void SetMotionOffset(const KvVector3& offset) override { motionOffset = offset; }
    bool RegisterMotion(const KvString& name, uint32_t clipTag, uint32_t readerOption, const KvString& alias,
                        bool writeCache, int32_t keyStep, uint32_t textOption, uint32_t flags,
                        uint8_t keyOption) override;
    int32_t SetCurrentGeometry(int32_t slot) override;
    int32_t GetCurrentGeometry() override { return currentGeometry; }
    void QueueMotion(const KvString& motion, bool loop, float blendFrames, const KvString& bone,
                     float startFrame, float fadeOutFrames) override;
    void PlayMotion(const KvString& motion, bool loop, bool takeOver, float blendFrames, const KvString& bone,
                    float startFrame, bool keepIfPlaying, float fadeOutFrames) override;
    void AdvanceMotions(float seconds) override;
    void UpdatePose() override;
    void UpdateAnchors(float seconds) override;
    void UpdateBounds() override;
    void UpdateSkin() override;
    void UpdateAllSkins() override;
    void SetChannelFrameTime(float seconds, const KvString& bone) override;
    float GetChannelFrameTime(const KvString& bone) override;
    void ResetChannelFrameTime(const KvString& bone) override;
    void GetBoneVelocity(KvVector3& out, const KvString& bone) override;
    KvGeometryObject* GetCurrentModel() override;
    int32_t GetBoneCount() override { return boneCount; }
    KvString* GetBoneName(int32_t index) override;
    bool GetBoneTransform(const KvString& bone, KvVector3& pos, KvQuaternion& rot) override;
    bool SetBoneTransform(const KvString& bone, const KvVector3& pos, const KvQuaternion& rot) override;
    KvVector3 GetBoneLocalPosition(const KvString& bone) override;
    void SetBonePosition(const KvVector3& pos, const KvString& bone) override;
    bool SetBoneBlendRotation(const KvString& bone, const KvQuaternion& q, float weight) override;
    bool PreRotateBone(const KvString& bone, const KvQuaternion& q) override;
    bool PostRotateBone(const KvString& bone, const KvQuaternion& q) override;
    void SetBoneAnchor(const KvString& bone, const KvVector3& point, float frames) override;
    LimbAnchor* ReleaseBoneAnchor(const KvString& bone, float frames) override;
    bool IntersectRay(const KvRay& ray, int32_t& outBone, float& outFraction, KvVector3& outPoint) override;
    bool IntersectRayBone(const KvString& bone, const KvRay& ray, int32_t& outBone, float& outFraction,
                          KvVector3& outPoint) override;
    void GetBoneVolumeNormal(KvVector3& out, const KvString& bone, const KvVector3& localPoint) override;
    bool GetBoneVolumeRadius(const KvString& bone, float& out) override;
    bool GetBoneCapsuleRadius(const KvString& bone, float& out) override;
    bool GetBoneVolumeCentre(const KvString& bone, KvVector3& out) override;
    KvBoundingBox* GetBoundingBox() override { return &bounds; }
    uint32_t GetMotionFlags(MotionClip* clip) override;
    MotionClip* GetChannelPreviousMotion(const KvString& bone) override;
    MotionClip* GetChannelOldestMotion(const KvString& bone) override;
    MotionClip* GetChannelMotion(const KvString& bone) override;
    MotionClip* GetChannelQueuedMotion(const KvString& bone) override;
    float GetChannelOldestTime(const KvString& bone) override;
    float GetChannelTime(const KvString& bone) override;
    int32_t GetGeometrySlotCount() override { return geometrySlotCount; }
    void WriteAnimationState(KvBinaryWriter& out) override;
    void ReadAnimationState(KvBinaryReader& in) override;
    // The state of a root bone at rest, and a state read and dropped; false when it is damaged.
    static void WriteRestAnimationState(KvBinaryWriter& out);
    static bool SkipAnimationState(KvBinaryReader& in);
    bool SetBoneScale(const KvVector3& s, const KvString& bone, bool withChildren) override;
    bool SetCharacterScale(const KvVector3& s) override;
    void ClearCharacterScale() override { characterScaleOn = false; }

    // The cache readers on bytes already read; `cacheName` names the file in log lines and its
    // base name is the model's key in the model cache.
    bool ReadSkeletonCache(KvBinaryReader& in, const KvString& cacheName);
    bool ReadGeometryCache(KvBinaryReader& in, const KvString& cacheName, int32_t slot);

    const SkeletonBone* GetRootBone() const { return rootBone.get(); }
    bool IsGeometryChanged() const { return geometryChanged; }
    bool IsScaleChanged() const { return scaleChanged; }

private:
    // The binary caches beside a character text file, and the text file itself.
    bool LoadSkeletonCache(const KvString& dir, const KvString& file);
    bool LoadGeometryCache(const KvString& dir, const KvString& file, int32_t slot);
    bool LoadCharacterSource(const KvString& dir, const KvString& file, int32_t slot, bool newSkeleton,
                             bool writeCaches);
    void ClearSlotBindings(int32_t slot);

    // Unallocated means the root; used by the operations with the root shortcut.
    SkeletonBone* ResolveBone(const KvString& name);
    void SkinSlot(int32_t slot);
    void StoreSlotModel(int32_t slot, KvGeometryObject* model);
    // From the last sub-mesh back, those the model was lent for this character, up to the first
    // one it was not.
    static void DeleteOwnedSubMeshes(KvGeometryObject& model);

    int32_t geometrySlotCount = 0;
    std::vector<KvGeometryObject*> models;
    // The slot's model was the model cache's when it was stored.
    std::vector<uint8_t> modelFromCache;
    int32_t currentGeometry = -1;
    bool geometryChanged = false;
    bool scaleChanged = false;
    std::unique_ptr<SkeletonBoneTable> boneTable;
    std::unique_ptr<SkeletonBone> rootBone;
    int32_t boneCount = 0;
    KvVector3 scale;
    int32_t axisConvention = 0;
    MotionTable* motionTable = nullptr;
    bool characterScaleOn = false;
    KvVector3 characterScale;
    KvBoundingBox bounds;
    KvString motionDirectory{""};
    uint8_t switchesA[3] = {0, 0, 0};
    uint8_t switchesB[3] = {0, 0, 0};
    KvVector3 motionOffset;
};
