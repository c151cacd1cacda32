#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "animation/motion/motion_records.h"
#include "animation/skeleton/bone_volume.h"
#include "foundation/containers/hash_table.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/matrix43.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/ray.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class KvBinaryReader;
class KvBinaryWriter;
class KvGeometryObject;
class MotionClip;
class SkeletonBone;

// A character's bones by name.
using SkeletonBoneTable = KvHashTable<KvString, SkeletonBone*>;
inline constexpr int32_t kSkeletonBoneTableSize = 255;

// Which vertices of one geometry slot's model follow a bone, as offsets in the bone's frame.
struct SkinBinding {
    KvGeometryObject* model = nullptr;
    std::vector<int32_t> vertexIndices;
    // Kept for the character loader's own use.
    std::vector<int32_t> linkIndices;
    std::vector<KvVector3> localOffsets;
    uint8_t weighted = 0;
    std::vector<float> weights;
    // The model's vertex count when the indices were last checked against it; skinning runs
    // only on checked indices and only while the model still has that many vertices.
    size_t checkedVertexCount = 0;
    bool indicesChecked = false;

    // Drops every vertex whose index lies outside the model, with its offset and weight.
    void CheckIndices();
};

// A transform of the character file that rides on a bone without deforming anything.
struct AttachedFrameSource {
    KvVector3 localPosition;
    KvQuaternion localRotation;
};

struct AttachedFrame {
    const AttachedFrameSource* source = nullptr;
    KvVector3 worldPosition;
    KvQuaternion worldRotation;
};

// A bone's spare shape record; made with the bone and not read after.
struct BoneShape {
    int32_t kind = 1;
    KvBoundingBox box{KvVector3(-1.0f, -0.1f, -1.0f), KvVector3(0.0f, 0.1f, 0.8f)};
    KvVector3 lower{-1.0f, -1.0f, -1.0f};
    KvVector3 upper{1.0f, 1.0f, 1.0f};
};

// One bone of a character's skeleton. A bone owns its first child and its next sibling, so the
// root owns the tree; operations on a bone visit its subtree and its following siblings. Any
// bone becomes a motion channel when a motion is first played on it: its play list then drives
// it and the bones below it, down to the next channel.
class SkeletonBone {
public:
    // Seconds per motion frame until a channel is given another rate.
    static constexpr float kDefaultFrameTime = 0.016666f;
    // Longest step one advance takes, in seconds.
    static constexpr float kMaxStepSeconds = 600.0f;
    // How deep bone records may nest (each sibling and each child is one level) and how many
    // one read may make: a hostile cache can neither exhaust the stack nor memory.
    static constexpr int32_t kMaxRecordDepth = 512;
    static constexpr uint32_t kMaxRecordBones = 1024;
    // Vertices one binding record may bind.
    static constexpr uint32_t kMaxBindingVertices = 1u << 22;
    // Smallest bone record: flags, transforms, an empty name, the index and no volume.
    static constexpr size_t kMinRecordBytes = 131;

    SkeletonBone();
    ~SkeletonBone();
    SkeletonBone(const SkeletonBone&) = delete;
    SkeletonBone& operator=(const SkeletonBone&) = delete;

    // Tree and records.

    // Gives this bone's subtree and following siblings `n` empty bindings; false when this
    // bone has bindings already or n < 1.
    bool AllocateBindings(int32_t n);
    bool AddBoundVertex(int32_t vertexIndex, int32_t slot, bool weighted, float weight);
    // Binds the slot of this subtree and its following siblings to the model at the bind
    // pose: world bind transforms, the vertices' offsets, and for slot 0 the volumes.
    void Bind(KvGeometryObject* model, int32_t slot, bool weighted);
    void SetBindingModel(KvGeometryObject* model, int32_t slot);
    void SetOwnScale(const KvVector3& scale, bool withSiblings, bool withChildren);
    void ExtendBounds(KvBoundingBox& box) const;

    // The bone record of a root, its following siblings and their subtrees, each bone added to
    // `table` under its name. Null on damaged data, with the table as it was before.
    static std::unique_ptr<SkeletonBone> ReadTree(KvBinaryReader& in, SkeletonBoneTable& table);
    void WriteTree(KvBinaryWriter& out) const;
    // The binding records of one slot: this bone's, its following siblings' and then its
    // children's, each replacing what the binding held. The indices are checked when a model
    // is set.
    bool ReadBindings(KvBinaryReader& in, int32_t slot);
    void WriteBindings(KvBinaryWriter& out, int32_t slot) const;

    // Pose and skin.

    // Poses this subtree and its following siblings from the channels' play lists.
    void PoseTree(const MotionPlayList* list, const MotionPlayList* outerList, float outerWeight,
                  bool scaleOn, const KvVector3& scale);
    // Moves the slot's vertices with this bone.
    void Skin(int32_t slot) const;
    // On the root: skins every bone's binding of the slot into its model (clearing it first
    // when the root's binding is weighted), gives the model its bounding sphere around the
    // root and tells it that its vertices changed. False when the root's binding has no model.
    bool SkinModel(int32_t slot);
    // Units per frame of the played motions, times the frame rate.
    void GetVelocity(KvVector3& out) const;
    // The first bone whose volume the ray meets: this one, then with `withSiblings` the
    // following siblings' trees, then with `withChildren` this bone's children.
    bool IntersectRay(const KvRay& ray, int32_t& outIndex, float& outFraction, KvVector3& outPoint,
                      bool withSiblings, bool withChildren) const;
    KvVector3 GetVolumeNormal(const KvVector3& localPoint) const { return volume.GetNormal(localPoint); }
    // World to this bone's frame, and the cache of the inverse rotation refreshed.
    KvVector3 ToLocalPoint(const KvVector3& world) const;
    void SetWorldRotation(const KvQuaternion& q);

    // Channels.

    void SetFrameTime(float seconds);
    void ResetFrameTime() { SetFrameTime(defaultFrameTime); }
    // Queued: starts once the playing record is within `blendFrames` of its end.
    void StartMotion(MotionClip* clip, bool loop, float blendFrames, float startFrame, float fadeOutFrames);
    void StartMotionNow(MotionClip* clip, bool loop, bool takeOver, float blendFrames, float startFrame,
                        bool keepIfPlaying, float fadeOutFrames);
    void AdvanceChannels(float seconds, const MotionPlayList* outerList);
    // The rotation of one bone, or the root position, that the list's started records show,
    // each newer one over the older by its weight. False without records or when a key frame
    // lacks the bone.
    static bool SampleRotation(int32_t boneIndex, const MotionPlayList* list, KvQuaternion& out);
    static bool SampleRootPosition(const MotionPlayList* list, KvVector3& out);
    MotionClip* GetPreviousMotion() const { return previousMotion; }
    const MotionPlayInfo* GetOldestStarted() const;
    const MotionPlayInfo* GetNewestStarted() const { return playList.FindLastStarted(); }
    const MotionPlayInfo* GetNewest() const { return playList.GetTail(); }

    // Anchors.

    void SetAnchor(const KvVector3& point, float duration);
    LimbAnchor* ReleaseAnchor(float duration);
    void UpdateAnchors(float seconds);
    void ApplyAims(bool scaleOn, const KvVector3& scale);

    // The root's animation state for saves and replays; clips are found again by name.
    void WriteState(KvBinaryWriter& out) const;
    bool ReadState(KvBinaryReader& in, const IMotionTable& motions);

    SkeletonBone* parent = nullptr;
    std::unique_ptr<SkeletonBone> nextSibling;
    std::unique_ptr<SkeletonBone> firstChild;
    KvVector3 localPosition;
    KvQuaternion localRotation;
    KvMatrix43 bindMatrix;
    KvVector3 worldPosition;
    KvQuaternion sampledRotation;
    KvQuaternion worldRotation;
    float inverseRotationTerms[11];
    KvString name;
    int32_t index = 0;
    KvQuaternion blendRotation;
    float blendWeight = 0.0f;
    bool preRotatePending = false;
    KvQuaternion preRotation;
    bool postRotatePending = false;
    KvQuaternion postRotation;
    bool aimPending = false;
    KvVector3 aimPoint;
    LimbAnchorList anchors;
    bool positionOverridePending = false;
    KvVector3 positionOverride;
    int32_t bindingCount = 0;
    std::vector<SkinBinding> bindings;
    bool ownScaleOn = false;
    KvVector3 ownScale;
    bool effectiveScaleOn = false;
    KvVector3 effectiveScale;

    bool isChannel = false;
    MotionClip* previousMotion = nullptr;
    MotionPlayList playList;
    float framesPerSecond;
    float frameTime = 0.0f;
    float defaultFrameTime = kDefaultFrameTime;
    bool fadingOut = false;
    float fadeInFrames = 0.0f;
    float outerWeight = 1.0f;

    BoneVolume volume;
    BoneShape shape;
    std::vector<std::unique_ptr<AttachedFrame>> attachments;

private:
    struct RecordReader;
    void RefreshInverseTerms();
    void BindBone(KvGeometryObject* model, int32_t slot, bool weighted);
    void PoseBone(const MotionPlayList* list, const MotionPlayList* outerList, float outerWeight,
                  bool scaleOn, const KvVector3& scale);
    void PoseChildren(const MotionPlayList* list, const MotionPlayList* outerList, float outerWeight,
                      bool scaleOn, const KvVector3& scale);
    // Advances the play list by `step` frames; true when the channel's fade-out has ended.
    bool AdvanceList(float step, const MotionPlayList* outerList);
    void UpdateBoneAnchors(float seconds);
    void SolveLimb(const KvVector3& target);
    void ApplyAim(bool scaleOn, const KvVector3& scale);
    void WriteRecord(KvBinaryWriter& out) const;
};
