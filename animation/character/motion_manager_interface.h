/*
 * Lets owners load, play, pose and query an animated character without depending on how its bones
 * and tables are built. Slots have to be counted before a character is loaded into one, and a
 * skeleton has to be there before motions are registered. The shared motion table is not set
 * through this interface but on MotionManager itself. Bones are named by string, and requests for
 * an unknown bone fail softly, by doing nothing or by returning false, null or a zero value.
 */
#pragma once

#include <cstdint>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/ray.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

// Forward declarations are enough here, since these types appear only as pointers and references.
class KvBinaryReader;
class KvBinaryWriter;
class KvGeometryObject;
struct LimbAnchor;
class MotionClip;
class SkeletonBone;

// One character's animated body as its owners see it. A bone name that was never given text
// means the root bone, except where an operation says it always looks the name up.
class IMotionManager {
public:
    // Looks the name up even if it was never given text, with no root shortcut. The same holds for
    // GetBoneTransform, SetBoneTransform, GetBoneLocalPosition, SetBoneBlendRotation,
    // PreRotateBone, PostRotateBone and SetBoneScale.
    virtual SkeletonBone* GetBone(const KvString& name) = 0;
    virtual SkeletonBone* FindBoneByIndex(int32_t index) = 0;
    // Can succeed once per character and has to come before loading.
    virtual bool SetGeometrySlotCount(int32_t n) = 0;
    virtual bool LoadCharacter(const KvString& dir, const KvString& file, int32_t slot, bool writeCaches) = 0;
    virtual bool LoadCharacterCHR(const KvString& file, int32_t slot, bool weighted) = 0;
    virtual void SetMotionDirectory(const KvString& dir) = 0;
    virtual void SetMotionSwitchesA(uint8_t x, uint8_t y, uint8_t z) = 0;
    virtual void SetMotionSwitchesB(uint8_t x, uint8_t y, uint8_t z) = 0;
    virtual void SetMotionOffset(const KvVector3& offset) = 0;
    virtual bool RegisterMotion(const KvString& name, uint32_t clipTag, uint32_t readerOption,
                                const KvString& alias, bool writeCache, int32_t keyStep, uint32_t textOption,
                                uint32_t flags, uint8_t keyOption) = 0;
    // Returns the slot just given, not the one that was current before.
    virtual int32_t SetCurrentGeometry(int32_t slot) = 0;
    virtual int32_t GetCurrentGeometry() = 0;
    // Takes effect after the frame time is reset, as does PlayMotion; neither reports an unknown
    // motion or bone.
    virtual void QueueMotion(const KvString& motion, bool loop, float blendFrames, const KvString& bone,
                             float startFrame, float fadeOutFrames) = 0;
    virtual void PlayMotion(const KvString& motion, bool loop, bool takeOver, float blendFrames,
                            const KvString& bone, float startFrame, bool keepIfPlaying,
                            float fadeOutFrames) = 0;
    virtual void AdvanceMotions(float seconds) = 0;
    virtual void UpdatePose() = 0;
    virtual void UpdateAnchors(float seconds) = 0;
    virtual void UpdateBounds() = 0;
    virtual void UpdateSkin() = 0;
    virtual void UpdateAllSkins() = 0;
    virtual void SetChannelFrameTime(float seconds, const KvString& bone) = 0;
    virtual float GetChannelFrameTime(const KvString& bone) = 0;
    virtual void ResetChannelFrameTime(const KvString& bone) = 0;
    virtual void GetBoneVelocity(KvVector3& out, const KvString& bone) = 0;
    // Null while no valid slot is chosen or the chosen slot is empty.
    virtual KvGeometryObject* GetCurrentModel() = 0;
    virtual int32_t GetBoneCount() = 0;
    virtual KvString* GetBoneName(int32_t index) = 0;
    virtual bool GetBoneTransform(const KvString& bone, KvVector3& pos, KvQuaternion& rot) = 0;
    virtual bool SetBoneTransform(const KvString& bone, const KvVector3& pos, const KvQuaternion& rot) = 0;
    virtual KvVector3 GetBoneLocalPosition(const KvString& bone) = 0;
    virtual void SetBonePosition(const KvVector3& pos, const KvString& bone) = 0;
    virtual bool SetBoneBlendRotation(const KvString& bone, const KvQuaternion& q, float weight) = 0;
    virtual bool PreRotateBone(const KvString& bone, const KvQuaternion& q) = 0;
    virtual bool PostRotateBone(const KvString& bone, const KvQuaternion& q) = 0;
    virtual void SetBoneAnchor(const KvString& bone, const KvVector3& point, float frames) = 0;
    virtual LimbAnchor* ReleaseBoneAnchor(const KvString& bone, float frames) = 0;
    virtual bool IntersectRay(const KvRay& ray, int32_t& outBone, float& outFraction,
                              KvVector3& outPoint) = 0;
    virtual bool IntersectRayBone(const KvString& bone, const KvRay& ray, int32_t& outBone,
                                  float& outFraction, KvVector3& outPoint) = 0;
    virtual void GetBoneVolumeNormal(KvVector3& out, const KvString& bone, const KvVector3& localPoint) = 0;
    virtual bool GetBoneVolumeRadius(const KvString& bone, float& out) = 0;
    virtual bool GetBoneCapsuleRadius(const KvString& bone, float& out) = 0;
    virtual bool GetBoneVolumeCentre(const KvString& bone, KvVector3& out) = 0;
    // Points to the character's own box, so the contents change with the next UpdateBounds and the
    // caller must not delete it.
    virtual KvBoundingBox* GetBoundingBox() = 0;
    virtual uint32_t GetMotionFlags(MotionClip* clip) = 0;
    // Virtual so that an owner holding a std::unique_ptr to this interface destroys the full
    // character, which gives its model references back.
    virtual ~IMotionManager() = default;
    virtual MotionClip* GetChannelPreviousMotion(const KvString& bone) = 0;
    virtual MotionClip* GetChannelOldestMotion(const KvString& bone) = 0;
    virtual MotionClip* GetChannelMotion(const KvString& bone) = 0;
    // May name a motion that is still waiting, while GetChannelMotion answers with one that has
    // started.
    virtual MotionClip* GetChannelQueuedMotion(const KvString& bone) = 0;
    virtual float GetChannelOldestTime(const KvString& bone) = 0;
    virtual float GetChannelTime(const KvString& bone) = 0;
    virtual int32_t GetGeometrySlotCount() = 0;
    virtual void WriteAnimationState(KvBinaryWriter& out) = 0;
    // Has to be called at the same place in the stream where WriteAnimationState was, even for a
    // character that failed to load, because the bytes are there in either case.
    virtual void ReadAnimationState(KvBinaryReader& in) = 0;
    virtual bool SetBoneScale(const KvVector3& s, const KvString& bone, bool withChildren) = 0;
    virtual bool SetCharacterScale(const KvVector3& s) = 0;
    virtual void ClearCharacterScale() = 0;
};
