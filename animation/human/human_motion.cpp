/*
 * Drives a soldier's body: it loads the skin parts, registers the motions, picks what to play from
 * input, posture and the owner's state, and saves and restores that state. Update chooses the
 * motions and advances them by the frame time; Advance then poses the bones, sets the hand on the
 * weapon and refreshes the bounds. The two share flags, chief among them mBodyMotionSet, which
 * marks the whole body as claimed and keeps UpdateUpperBody from running. Without a skeleton, a
 * fixed pose of balls answers bone and ray queries and the input flags can supply the root speed.
 */
#include "animation/human/human_motion.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "animation/character/motion_manager.h"
#include "animation/character/motion_manager_interface.h"
#include "animation/motion/motion_clip.h"
#include "data/files/actor_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/intersection.h"
#include "foundation/maths/random.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "framework/options/directories.h"
#include "state/game_state_mgr.h"

namespace {

// Walking and running speeds of the stand-in, metres a second.
constexpr float kMotionWalkSpeed = 1.4f;
constexpr float kMotionRunSpeed = 3.2f;
constexpr float kMotionBackwardSpeed = 1.0f;
constexpr float kMotionSidestepSpeed = 1.0f;

// Bits of the soldier's input flags the stand-in reads.
constexpr uint16_t kMotionForward = 0x1;
constexpr uint16_t kMotionBackward = 0x2;
constexpr uint16_t kMotionSidestepLeft = 0x4;
constexpr uint16_t kMotionSidestepRight = 0x8;
constexpr uint16_t kMotionRun = 0x10;
// Two bits in one mask: a non-zero test against it is true when either is down.
constexpr uint16_t kMotionPeek = 0x40 | 0x80;

// A soldier standing at attention, in his own frame (x ahead, y left, z up, feet at 0): a ball
// per bone, indexed by bone id.
struct MotionBoneBall {
    KvVector3 mCentre;
    float mRadius;
};
// Rows follow the order of HumanBoneNames. With y to the left, the right arm and leg have negative
// y. Row 0 is a placeholder with no radius, so loops over the table start at 1.
const MotionBoneBall kMotionStandingPose[HumanMotion::kBoneNodeCount] = {
    {{0.0f, 0.0f, 0.0f}, 0.0f},     {{0.0f, 0.0f, 0.95f}, 0.15f},   {{0.0f, 0.0f, 1.06f}, 0.15f},
    {{0.0f, 0.0f, 1.18f}, 0.16f},   {{0.0f, 0.0f, 1.3f}, 0.16f},    {{0.0f, 0.0f, 1.43f}, 0.05f},
    {{0.0f, 0.0f, 1.48f}, 0.05f},   {{0.0f, 0.0f, 1.6f}, 0.1f},     {{0.0f, -0.23f, 1.27f}, 0.07f},
    {{0.0f, -0.25f, 1.04f}, 0.06f}, {{0.0f, -0.26f, 0.85f}, 0.05f}, {{0.0f, 0.23f, 1.27f}, 0.07f},
    {{0.0f, 0.25f, 1.04f}, 0.06f},  {{0.0f, 0.26f, 0.85f}, 0.05f},  {{0.0f, -0.1f, 0.72f}, 0.1f},
    {{0.0f, -0.1f, 0.38f}, 0.08f},  {{0.0f, -0.1f, 0.08f}, 0.06f},  {{0.12f, -0.1f, 0.04f}, 0.04f},
    {{0.0f, 0.1f, 0.72f}, 0.1f},    {{0.0f, 0.1f, 0.38f}, 0.08f},   {{0.0f, 0.1f, 0.08f}, 0.06f},
    {{0.12f, 0.1f, 0.04f}, 0.04f},
};
// These ids are positions in both the pose table and HumanBoneNames; reordering either one means
// changing them too.
constexpr int32_t kMotionHeadNode = 7;
constexpr int32_t kMotionRightFoot = 16;
constexpr int32_t kMotionRightToe = 17;
constexpr int32_t kMotionLeftFoot = 20;
constexpr int32_t kMotionLeftToe = 21;
constexpr int32_t kMotionLeftThighBone = 18;
// Breaths a second, in radians, and how near the top a breath shows.
constexpr float kMotionBreathLowerRate = 2.0f;
constexpr float kMotionBreathUpperRate = 4.0f;
// A cosine stays above 0.99 for about 0.14 radians on either side of its peak. At 3 radians a
// second that is a window of roughly 0.09 seconds in each breath.
constexpr float kMotionBreathPeak = 0.99f;
// How far a breath swells the upper spine, and along which of its axes.
constexpr float kMotionBreathAmplitude = 0.025f;
// With the amplitude of 0.025, x and z swing between 0.975 and 1.025, while y at weight 0.8 swings
// between 0.98 and 1.02.
constexpr float kMotionBreathWeightX = 1.0f;
constexpr float kMotionBreathWeightY = 0.8f;
constexpr float kMotionBreathWeightZ = 1.0f;
constexpr int32_t kMotionSpineTop = 4;
// One step of either foot every this many metres.
constexpr float kMotionStrideLength = 0.7f;

// The upright head-hit deaths, by name so the numbering stays the shared table's.
const char* const kMotionHeadDeaths[18] = {
    "714_tud_head_f10", "707_tud_head_f3", "723_tud_head_r4", "716_tud_head_l2", "713_tud_head_f9",
    "712_tud_head_f8",  "720_tud_head_r1", "721_tud_head_r2", "701_tud_head_b2", "704_tud_head_b5",
    "708_tud_head_f4",  "710_tud_head_f6", "715_tud_head_l1", "717_tud_head_l3", "724_tud_head_r5",
    "762_tud_face_f1",  "764_tud_face_f2", "766_tud_head",
};

// The near entry of the ray into one bone's ball, ahead of the origin.
bool MotionHitBall(const KvVector3& origin, const KvVector3& direction, int32_t node, float& t) {
    const MotionBoneBall& ball = kMotionStandingPose[node];
    float t1 = 0.0f;
    float t2 = 0.0f;
    if (!IntersectRaySphere(origin, direction, ball.mCentre, ball.mRadius, t1, t2)) {
        return false;
    }
    // When the ray starts inside the ball, t1 is negative and the far crossing t2 is used; if both
    // are negative the ball lies behind. t is overwritten even then, so callers must look at the
    // return value first.
    t = t1 >= 0.0f ? t1 : t2;
    return t >= 0.0f;
}

// The breath swells the upper spine; the dead get the rest scale, so the spine settles.
void BreatheSpine(IMotionManager& character, const KvString& spine, float phase, bool alive) {
    KvVector3 scale(1.0f, 1.0f, 1.0f);
    if (alive) {
        // Halfway between the two rates: 2 + (4 - 2) * 0.5 = 3 radians a second, or one breath in
        // about 2.1 seconds. UpdateBreathPuff works out the same rate and must stay in step with
        // this.
        const float rate = kMotionBreathLowerRate + (kMotionBreathUpperRate - kMotionBreathLowerRate) * 0.5f;
        const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
        const float s = kMotionBreathAmplitude * std::cos(rate * (now + phase));
        scale = KvVector3(1.0f + s * kMotionBreathWeightX, 1.0f + s * kMotionBreathWeightY,
                          1.0f + s * kMotionBreathWeightZ);
    }
    character.SetBoneScale(scale, spine, false);
}

} // namespace

HumanMotion::HumanMotion(IHumanMotionOwner* owner)
    : mCharacterObject(gIOruDisplayMgr->CreateMotionManager()), mOwner(owner),
      mBoneMap(std::make_unique<HumanBoneMap>()) {
    // The random offset in seconds keeps soldiers from breathing in unison. At 3 radians a second,
    // 5 seconds span 15 radians, more than two whole breaths, so the full cycle is covered.
    mBreathPhase = GetGlobalRandom().RangeFloat(0.0f, 5.0f);
}

HumanMotion::~HumanMotion() {
    // The bone map's names were taken from this skeleton: the character goes first.
    mCharacterObject.reset();
    if (mBoneMap) {
        mBoneMap->Clear();
        mBoneMap.reset();
    }
}

// Builds the body in a fixed order: part paths, skins, bone map, attachments, scale, motions. The
// bone map is built from the loaded character, so it has to wait for the skins.
void HumanMotion::Load(const ActorFile& actor) {
    // Loaded again (a soldier set up anew by a save read), the parts start from a fresh
    // character as the first load did: read into the old skeleton, each skin would be bound on
    // top of the one already there and the body drawn as many times too large as it was loaded.
    if (mCharacterObject && mCharacterObject->GetBoneCount() > 0) {
        mBoneMap->Clear();
        mCharacterObject.reset(gIOruDisplayMgr->CreateMotionManager());
    }
    // Records a path for each model name in the actor file; its result does not stop the load. The
    // skin loop below takes at most kMaxModelNames of the same names.
    Load(actor.mModelNames);
    IMotionManager* character = mCharacterObject.get();
    const int32_t n = std::min(static_cast<int32_t>(actor.mModelNames.GetCount()), ActorFile::kMaxModelNames);
    if (character) {
        character->SetGeometrySlotCount(n);
    }
    KvFileName file;
    for (int32_t i = 0; i < n; ++i) {
        const KvString& name = actor.mModelNames[i];
        file.FindNamed(name);
        // A part that is missing or fails to load is logged and passed over. The slot number is
        // the name's own index, so a missing second part does not shift the third out of slot 2.
        if (!file.IsEmpty() && file.IsFound()) {
            KvMemoryLog("HumanMotion::Load: Memory before ", name);
            if (!character || !character->LoadCharacterCHR(file, i, true)) {
                KvLog("HumanMotion: Could not load character: ", file);
            }
            KvMemoryLog("HumanMotion::Load: Memory after  ", name);
        } else {
            KvLog("HumanMotion: Could not load character: ", file);
        }
    }
    mBoneMap->Build(character);
    if (character) {
        // The last slot becomes the current geometry: with five names that is slot 4.
        character->SetCurrentGeometry(n - 1);
    }
    if (mOwner) {
        mOwner->SetAttachmentName(IHumanMotionOwner::kAttachHead, actor.GetHeadAttachment());
        mOwner->SetAttachmentName(IHumanMotionOwner::kAttachNeck, actor.GetNeckAttachment());
        mOwner->SetAttachmentName(IHumanMotionOwner::kAttachLeftThigh, actor.GetLeftThighAttachment());
        mOwner->SetAttachmentName(IHumanMotionOwner::kAttachRightThigh, actor.GetRightThighAttachment());
        mOwner->SetAttachmentName(IHumanMotionOwner::kAttachSpineLow, actor.GetSpineLowAttachment());
        mOwner->SetAttachmentName(IHumanMotionOwner::kAttachSpineMid, actor.GetSpineMidAttachment());
    }
    if (character) {
        character->SetCharacterScale(KvVector3(actor.mScaleX, actor.mScaleY, actor.mScaleZ));
    }
    KvMemoryLog("HumanMotion::LoadMotions: Memory before ");
    LoadMotions();
    KvMemoryLog("HumanMotion::LoadMotions: Memory after  ");
}

namespace {

constexpr uint32_t kMotionSetHitFlagsStanding = 0x0000E1;
constexpr uint32_t kMotionSetHitFlagsCrouched = 0x0000E2;

// Compares the whole flag word, not single bits: a row with one of these values plus a further bit
// is not counted as a hit reaction.
bool IsMotionSetHitReaction(const HumanMotionSetRow& row) {
    return row.flags == kMotionSetHitFlagsStanding || row.flags == kMotionSetHitFlagsCrouched;
}

// Registers the table's rows picked by the predicate, in table order. LoadMotions sets the
// switches and the offset before each call, so a run belongs directly after the settings meant for
// it.
void RegisterMotionSetRun(IMotionManager& character, bool (*inRun)(const HumanMotionSetRow&)) {
    for (const HumanMotionSetRow& row : kHumanMotionSet) {
        if (inRun(row)) {
            const KvString alias;
            character.RegisterMotion(KvString(row.name), 0, 1, alias, false, row.keyStep, 0, row.flags, 0);
        }
    }
}

} // namespace

// Makes four passes over one table. The first and third use opposite tests on the 'A' rows, so
// each such row is registered once; a row whose option set is not 'A', 'B' or 'C' is left out.
void HumanMotion::LoadMotions() {
    IMotionManager* character = mCharacterObject.get();
    if (!character) {
        return;
    }
    const KvDirectories* folders = gKvGameStateMgr ? gKvGameStateMgr->GetDirectories() : nullptr;
    // Without a game state or its directories, the motions come from the data\motion folder.
    const KvString motionFolder(folders ? folders->mMotions : KvString("data\\motion"));
    character->SetMotionDirectory(motionFolder);
    // The hit reactions are read after the climbs, with the ground drift taken out again.
    character->SetMotionSwitchesA(1, 1, 0);
    character->SetMotionSwitchesB(1, 1, 1);
    character->SetMotionOffset(KvVector3(0.0f, 0.0f, 0.0f));
    RegisterMotionSetRun(*character, [](const HumanMotionSetRow& row) {
        return row.optionSet == 'A' && !IsMotionSetHitReaction(row);
    });
    // Climbs keep their rise and are lifted onto the ledge.
    character->SetMotionSwitchesA(1, 1, 1);
    character->SetMotionSwitchesB(1, 1, 1);
    character->SetMotionOffset(KvVector3(0.0f, 0.0f, 0.9f));
    RegisterMotionSetRun(*character, [](const HumanMotionSetRow& row) { return row.optionSet == 'B'; });
    character->SetMotionSwitchesA(1, 1, 0);
    character->SetMotionSwitchesB(1, 1, 1);
    // The climbs' lift of 0.9 has to be cleared here, or it would still be set while the hit
    // reactions are registered.
    character->SetMotionOffset(KvVector3(0.0f, 0.0f, 0.0f));
    RegisterMotionSetRun(*character, [](const HumanMotionSetRow& row) {
        return row.optionSet == 'A' && IsMotionSetHitReaction(row);
    });
    // The rest keeps its root as recorded; the other defaults stay as they are.
    character->SetMotionSwitchesA(0, 0, 0);
    // The offset is still zero from the hit reactions' run, so just the first group of switches
    // changes for these rows.
    RegisterMotionSetRun(*character, [](const HumanMotionSetRow& row) { return row.optionSet == 'C'; });
}

// True when at least one bit of the mask is set on the clip. A null clip or a missing character
// gives false, so channel results can be passed in unchecked.
bool HumanMotion::HasFlag(MotionClip* clip, uint32_t bit) const {
    return clip && mCharacterObject && (mCharacterObject->GetMotionFlags(clip) & bit) != 0;
}

namespace {

// A clip without a name matches neither candidate.
bool MotionNameIs(MotionClip* clip, const char* a, const char* b) {
    if (!clip) {
        return false;
    }
    const KvString* name = clip->GetName();
    return name && (*name == a || *name == b);
}

} // namespace

bool HumanMotion::IsBinocularRaiseMotion(MotionClip* clip) {
    return MotionNameIs(clip, "135_tue_binoc_bgn", "562_tpe_binoc_bgn");
}

bool HumanMotion::IsBinocularUseMotion(MotionClip* clip) {
    return MotionNameIs(clip, "1006_tue_binoc_use_base", "1022_tpe_binoc_use_base");
}

bool HumanMotion::IsPlayingWalkCycle() const {
    if (!mCharacterObject || !mBoneMap) {
        return false;
    }
    const KvString& thigh = mBoneMap->GetBoneNodeName(kMotionLeftThighBone);
    // Asks the channel that drives the left thigh and not the base channel, so the answer is about
    // what the legs are playing.
    return HasFlag(mCharacterObject->GetChannelMotion(thigh), kMotionFlagWalkCycle);
}

// Returns the live node transform when there are bone volumes, otherwise the standing pose in the
// soldier's own frame. Ids outside 1 to kBoneNodeCount - 1 give false and a default position and
// rotation.
bool HumanMotion::GetBoneFrame(int32_t bone, KvVector3& position, KvQuaternion& rotation) const {
    rotation = KvQuaternion();
    if (bone < 1 || bone >= kBoneNodeCount) {
        position = KvVector3();
        return false;
    }
    if (HasBoneVolumes()) {
        return mCharacterObject->GetBoneTransform(mBoneMap->GetBoneNodeName(bone), position, rotation);
    }
    position = kMotionStandingPose[bone].mCentre;
    // Foot and toe share one lift, so they rise together as AdvanceSteps moves the step phase.
    if (bone >= kMotionRightFoot && bone <= kMotionRightToe) {
        position.z += GetFootLift(true);
    } else if (bone >= kMotionLeftFoot && bone <= kMotionLeftToe) {
        position.z += GetFootLift(false);
    }
    return true;
}

// The radius comes from the standing pose even when a skeleton is loaded. Id 0 and ids out of
// range give 0.
float HumanMotion::GetBoneSize(int32_t bone) const {
    return bone >= 1 && bone < kBoneNodeCount ? kMotionStandingPose[bone].mRadius : 0.0f;
}

void HumanMotion::UpdateBreathPuff(float gameTime) {
    if (!mOwner || mOwner->IsDead()) {
        return;
    }
    const float rate = kMotionBreathLowerRate + (kMotionBreathUpperRate - kMotionBreathLowerRate) * 0.5f;
    // Uses the phase and rate of BreatheSpine, so the puff shows as the spine is at its widest.
    // The effect is requested on every update inside the peak window, not once a breath: at 30
    // updates a second that is about three requests. The room is asked about only once the cosine
    // test has passed.
    if (std::cos(rate * (gameTime + mBreathPhase)) > kMotionBreathPeak && mOwner->IsInColdRoom()) {
        mOwner->EmitBreathEffect();
    }
}

// In the standing pose a node number is the bone id itself, as IntersectStandingPose reports it. A
// number out of range becomes 0, no bone.
int32_t HumanMotion::GetBoneIdOfNode(int32_t node) const {
    if (HasBoneVolumes()) {
        return mBoneMap->GetBoneOfNode(node);
    }
    return node >= 1 && node < kBoneNodeCount ? node : 0;
}

// Brings the ray into the soldier's own frame and tests it against the pose's balls. The outputs
// are written only on a hit, so a caller must not read them after false.
bool HumanMotion::IntersectStandingPose(const KvRay& ray, const KvQuaternion& orientation,
                                        const KvVector3& position, int32_t& node, float& fraction,
                                        KvVector3& pointInNode) const {
    // The conjugate undoes a rotation only for a unit quaternion, so the orientation must be
    // normalised. The direction is rotated but not moved, since it has no position.
    const KvQuaternion inverse = orientation.Conjugate();
    KvVector3 origin;
    KvVector3 direction;
    inverse.RotateVector(origin, ray.mOrigin - position);
    inverse.RotateVector(direction, ray.mDirection);
    float best = FLT_MAX;
    int32_t found = 0;
    float t = 0.0f;
    // The head is tried first and wins outright: a ray that passes through a hand and then the
    // head reports the head. The other balls are compared by distance only when the head is
    // missed.
    if (MotionHitBall(origin, direction, kMotionHeadNode, t)) {
        best = t;
        found = kMotionHeadNode;
    } else {
        for (int32_t i = 1; i < kBoneNodeCount; ++i) {
            if (MotionHitBall(origin, direction, i, t) && t < best) {
                best = t;
                found = i;
            }
        }
    }
    if (found == 0) {
        return false;
    }
    // A hit on the pose reports the fraction as 1, wherever along the ray it fell; the exact place
    // is given by pointInNode.
    fraction = 1.0f;
    node = found;
    // The hit point relative to the ball's centre. For a soldier at the origin, unturned, a ray
    // from (-5, 0, 1.6) along +x enters the head ball at t = 4.9, at (-0.1, 0, 1.6); less the
    // centre (0, 0, 1.6) that leaves (-0.1, 0, 0).
    pointInNode = origin + direction * best - kMotionStandingPose[found].mCentre;
    return true;
}

int32_t HumanMotion::RandomHeadDeathMotion() {
    // The names are looked up once, on the first call, and the indices kept for later ones. The
    // motion table must therefore be usable by the first call.
    static const int32_t* const kIndices = [] {
        static int32_t indices[18];
        for (int32_t i = 0; i < 18; ++i) {
            indices[i] = MotionIndexOf(KvString(kMotionHeadDeaths[i]));
        }
        return indices;
    }();
    return kIndices[GetGlobalRandom().RangeInt(0, 17)];
}

bool HumanMotion::HasSkeleton() const {
    return mCharacterObject && mCharacterObject->GetBoneCount() > 0 && mBoneMap->GetNodeCount() > 0;
}

void HumanMotion::UpdateSpeedMode() {
    // Fast outranks run, so both keys together give 3. The result stays within 1 to 3, the range
    // RestoreState accepts.
    mSpeedMode = (mInputFlags & kMoveFast) ? 3 : (mInputFlags & kMoveRun) ? 2 : 1;
}

// Runs one step: choose the motions, advance them, then aim and breathe on top, and last read back
// what plays. Once mDeathMotionDone is set, nothing more is chosen or advanced.
void HumanMotion::Update() {
    UpdateBreathPuff(gKvClock ? gKvClock->GetGameTime() : 0.0f);
    if (!HasSkeleton()) {
        UpdateStandIn();
    } else {
        mBodyMotionSet = 0;
        // A body without an owner counts as alive.
        const bool alive = !mOwner || !mOwner->IsDead();
        const KvString base;
        if (!mDeathMotionDone) {
            UpdateBodyState();
            // The upper body gets its own motion only if the body step left it free; a pending
            // throw or posture 3 also holds it back.
            if (!mBodyMotionSet && !mThrowPending && mPosture != 3) {
                UpdateUpperBody();
            }
            // A manned gun's range pose is a frame, not a motion that runs.
            if (mOnMountedGun) {
                mCharacterObject->SetChannelFrameTime(0.0f, base);
            } else {
                mCharacterObject->ResetChannelFrameTime(base);
            }
            mCharacterObject->AdvanceMotions(gKvClock ? gKvClock->GetGameFrameTime() : 0.0f);
            if (alive && !IsPlayingHitReaction() && !mOnMountedGun && !mSecondUseActive) {
                UpdateBodyAim();
            } else if (mOnMountedGun) {
                AimMountedGun();
            }
            BreatheSpine(*mCharacterObject, mBoneMap->GetBoneNodeName(kMotionSpineTop), mBreathPhase, alive);
        }
        // Read back after the advance, so the members hold what plays now. The next step's choices
        // rely on them, as the throw test on mLeftArmMotion does.
        mBaseMotion = mCharacterObject->GetChannelMotion(base);
        mLeftArmMotion = mCharacterObject->GetChannelMotion(mBoneMap->GetBoneNodeName(11));
        mRightArmMotion = mCharacterObject->GetChannelMotion(mBoneMap->GetBoneNodeName(8));
        // A wound's flag lasts as long as its reaction plays, so the hit step lets go of the body.
        mHitReactionPending = IsPlayingHitReaction() ? 1 : 0;
        ReconcileWithOwner();
    }
    UpdateTimers();
    // Stored last, because this step still compares the new keys with the old ones. Copied
    // earlier, a key would never look freshly pressed.
    mPrevInputFlags = mInputFlags;
    mPrevActionFlags = mActionFlags;
}

void HumanMotion::UpdateTimers() {
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    mTimeSincePeek += dt;
    mTimeSincePostureChange += dt;
    // Counts unbroken running: forward, speed mode 2, posture 0. Any other state, speed mode 3
    // included, starts it again from zero.
    if ((mInputFlags & kMoveForward) && mSpeedMode == 2 && mPosture == 0) {
        mRunTime += dt;
    } else {
        mRunTime = 0.0f;
    }
    if (mTurnActive) {
        mTurnTimer += dt;
        if (mTurnTimer > mTurnDuration) {
            mTurnActive = 0;
        }
    }
}

void HumanMotion::Advance() {
    if (mDeathMotionDone || !HasSkeleton()) {
        return;
    }
    // The pose comes first, so the hand is placed on this step's bones; the bounds are refreshed
    // after the hand and anchors have been dealt with.
    mCharacterObject->UpdatePose();
    const bool alive = !mOwner || !mOwner->IsDead();
    if (!mOnMountedGun && alive && MayHoldWeapon()) {
        PlaceHandOnWeapon();
    }
    const float dt = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    // A step with no elapsed time, as when the clock stands still, takes the other branch and lets
    // go of the anchors.
    if ((mOnMountedGun || MayHoldWeapon()) && dt > 0.0f) {
        mCharacterObject->UpdateAnchors(dt);
    } else {
        ReleaseHandAnchors();
    }
    mCharacterObject->UpdateBounds();
    UpdateViewOffset();
}

// Tries the body's states in order of priority and stops at the first that applies: death, fall,
// mounted gun, hit, one-shot, loop, surrender, peek, climb, reload, use, second use, sensor, then
// trigger and movement. Moving a block changes what can interrupt what. A branch that sets
// mBodyMotionSet to 1 takes the arms as well as the legs.
void HumanMotion::UpdateBodyState() {
    mRootSpeed = KvVector3();
    mReloadHandled = 0;
    mHandsFree = 0;
    UpdateSpeedMode();
    if (mOwner && mOwner->IsDead()) {
        UpdateDead();
        mBodyMotionSet = 1;
        // A gunner who dies at the gun lets go of it here, since the mounted gun branch below is
        // no longer reached.
        if (mOnMountedGun) {
            mOnMountedGun = 0;
            ReleaseHandAnchors();
        }
        return;
    }
    if (mOwner && mOwner->IsFalling()) {
        UpdateFall();
        mBodyMotionSet = 1;
        return;
    }
    // mLeavingMountedGun keeps this branch running after the owner has stopped manning the gun, so
    // the leaving motion can finish.
    if ((mOwner && mOwner->IsManningGun()) || mLeavingMountedGun) {
        UpdateMountedGun();
        mBodyMotionSet = 1;
        return;
    }
    if (mHitReactionPending || (mOwner && mOwner->IsStunned())) {
        PlayHitReaction();
        mBodyMotionSet = 1;
        return;
    }
    // While the posture or the weapon is changing, one-shot and looping motions wait. The owner is
    // asked again on each step, so a request that still stands is taken up once the change is
    // over.
    const bool changing = mPostureTransition || mSwitchingWeapon || mDrawing || mHolstering;
    if (mOwner && mOwner->GetOneShotMotion() != 0 && !changing) {
        PlayOneShotMotion();
        mBodyMotionSet = 1;
        return;
    }
    if (mOwner && mOwner->GetLoopingMotion() != 0 && !changing) {
        PlayLoopingMotion();
        mBodyMotionSet = 1;
        return;
    }
    if (mOwner && mOwner->IsSurrendering()) {
        if (!mSurrendered) {
            PlaySurrender();
        }
        mBodyMotionSet = 1;
        return;
    }
    // Last step's keys are included, so a peek lasts one step beyond its key: pressed on step 5
    // and released on step 6, it still runs on step 6 and ends on step 7.
    const uint16_t keys = mInputFlags | mPrevInputFlags;
    if (keys & (kMovePeekLeft | kMovePeekRight)) {
        mTimeSincePeek = 0.0f;
        mBodyMotionSet = 0;
        // Left is tested first and wins when both peek keys are down; 0 is left and 1 is right.
        PlayPeek((keys & kMovePeekLeft) ? 0 : 1);
        const bool trigger = ((mActionFlags | mPrevActionFlags) & kActionTriggerBit) || mThrowActive;
        const int32_t kind = mOwner ? mOwner->GetHeldItemKind() : IHumanMotionOwner::kHeldNothing;
        if (trigger && !mReloading && !mPostureTransition) {
            if (kind == IHumanMotionOwner::kHeldThrownItem) {
                UpdateThrow();
                mBodyMotionSet = 1;
                return;
            }
        } else {
            const bool firing = mOwner && mOwner->IsFiring();
            // With motion type 3 the arms are left to UpdateUpperBody while the weapon fires or is
            // not ready, and movement is skipped so the peek stays.
            if (mOwner && mOwner->GetHeldItemMotionType() == 3 && (firing || !mWeaponReady)) {
                mBodyMotionSet = 0;
                return;
            }
            // An active peek holds its place: movement and idling are not considered until it
            // ends.
            if (mPeekActive) {
                return;
            }
        }
        UpdateTriggerAndMovement();
        return;
    }
    if (mClimbState != 0) {
        UpdateClimb();
        mBodyMotionSet = 1;
        return;
    }
    // Posture 2 reloads with the whole body. Postures 0 and 1 do so only when standing still and
    // not set to reload with the arms alone; otherwise the step goes on to movement with
    // mReloadHandled still 0.
    if (WantsMagazineChange() &&
        (mPosture == 2 || ((mPosture == 0 || mPosture == 1) && !Moving() && !mReloadArmsOnly))) {
        ChangeMagazine(mOwner ? mOwner->GetHeldItemMotionType() : -1);
        mBodyMotionSet = 1;
        mReloadHandled = 1;
        // The legs may still be in a walk cycle when the reload begins, so they are blended to
        // idle; otherwise they would go on walking on the spot.
        if (IsPlayingWalkCycle()) {
            PlayIdleBlend(20.0f);
        }
        return;
    }
    if (mUseRequested || mUseActive) {
        UpdateUse();
        mBodyMotionSet = 1;
        return;
    }
    if (mSecondUseRequested || mSecondUseActive) {
        UpdateSecondUse();
        mBodyMotionSet = 1;
        return;
    }
    if (mSensorRequested) {
        PlaceSensor();
        mBodyMotionSet = 1;
        return;
    }
    UpdateTriggerAndMovement();
}

// Handles throws, hand items, the rifle's shot, stance changes, movement and idling, in that
// order. An early return keeps the later ones from replacing the motion just chosen.
void HumanMotion::UpdateTriggerAndMovement() {
    const bool trigger = ((mActionFlags | mPrevActionFlags) & kActionTriggerBit) != 0;
    if ((trigger || mThrowActive || mHandItemActive) && !mReloading && !mPostureTransition) {
        const int32_t kind = mOwner ? mOwner->GetHeldItemKind() : IHumanMotionOwner::kHeldNothing;
        if (kind == IHumanMotionOwner::kHeldThrownItem) {
            UpdateThrow();
            mBodyMotionSet = 1;
            // If no throw is under way after the update, the step carries on, and MoveInDirection
            // may hand the upper body back by clearing mBodyMotionSet.
            if (mThrowActive) {
                return;
            }
        } else if (kind == IHumanMotionOwner::kHeldHandItem && mOwner &&
                   (mOwner->GetHandItemType() == 1 || mOwner->GetHandItemType() == 3)) {
            if (UseHandItem()) {
                mBodyMotionSet = 1;
                return;
            }
        }
        // Ends the step during a peek, so a walk or idle motion does not replace the one PlayPeek
        // chose.
        if (mInputFlags & (kMovePeekLeft | kMovePeekRight)) {
            return;
        }
    } else if (mThrowActive && IsGrenadeThrowMotion(mLeftArmMotion)) {
        // The throw keeps the upper body until 20 frames before its end.
        const KvString& arm = mBoneMap->GetBoneNodeName(11);
        // An active throw gets here only while reloading or changing posture, since the branch
        // above takes it otherwise. With a motion 90 frames long, the throw holds the step until
        // frame 70.
        if (mCharacterObject->GetChannelTime(arm) < static_cast<float>(mLeftArmMotion->GetLength() - 20)) {
            mBodyMotionSet = 0;
            return;
        }
    }
    // A scoped rifle fired standing or lying still plays its shot on the whole body.
    const bool still = (mInputFlags & (kMoveForward | kMoveBackward | kMoveSidestepLeft | kMoveSidestepRight |
                                       kMovePeekLeft | kMovePeekRight)) == 0;
    // The second motion set rules this shot out in posture 0 but not in posture 2.
    if (mOwner && mOwner->IsFiring() && mOwner->GetHeldItemMotionType() == 2 &&
        (mPosture == 0 || mPosture == 2) && still && !(mSecondMotionSet && mPosture == 0)) {
        mCharacterObject->PlayMotion(
            KvString(mPosture == 0 ? "181_tue_snp_fire_c" : "1071_tpe_fire_rfl_recoil"), false, true, 5.0f,
            KvString(), 0.0f, true, 0.0f);
        mBodyMotionSet = 1;
        mFirePoseHeld = 1;
        mFirePoseTime = 0.0f;
        return;
    }
    // The stance key acts on the step it goes down, never while the hands are busy with the
    // weapon; a change under way keeps the body until the target posture's motion plays.
    const bool busy = mSwitchingWeapon || mDrawing || mHolstering || mReloading;
    // Acts on the press alone. A press made while the hands are busy is dropped, not queued: on
    // the next step the key is already among the previous flags, so it has to be released and
    // pressed again.
    if ((mInputFlags & kMoveStanceToggle) && !(mPrevInputFlags & kMoveStanceToggle)) {
        if (!busy) {
            if (mPosture == 0) {
                BeginCrouch();
            } else {
                BeginStand();
            }
            if (mOwner && mOwner->GetHeldItemMotionType() == 5) {
                mBodyMotionSet = 1;
            }
        }
        if (mEyeRising || mEyeLowering) {
            MoveInDirection();
        }
        return;
    }
    if (mPostureTransition) {
        UpdatePostureTransition();
        // Tested again because the update may have just ended the change; the body is claimed only
        // while it is still going on.
        if (mPostureTransition) {
            mBodyMotionSet = 1;
        }
        // The soldier may keep moving while the eye height changes. A movement key then clears
        // mBodyMotionSet and frees the upper body.
        if (mEyeRising || mEyeLowering) {
            MoveInDirection();
        }
        return;
    }
    if (MoveInDirection()) {
        return;
    }
    // Turning on the spot is considered only after MoveInDirection has found no movement key.
    if (mOwner && mOwner->GetTurnInPlaceRequest() == 1) {
        mBodyMotionSet = 0;
        PivotLeft();
    } else if (mOwner && mOwner->GetTurnInPlaceRequest() == 2) {
        mBodyMotionSet = 0;
        PivotRight();
    } else {
        PlayIdle();
    }
}

// One direction wins, in the order forward, backward, left, right: forward with sidestep left is
// just forward. Movement claims only the legs, so mBodyMotionSet is cleared for the arms. False
// means no movement key was down.
bool HumanMotion::MoveInDirection() {
    if (mInputFlags & kMoveForward) {
        mBodyMotionSet = 0;
        MoveForward();
    } else if (mInputFlags & kMoveBackward) {
        mBodyMotionSet = 0;
        MoveBackward();
    } else if (mInputFlags & kMoveSidestepLeft) {
        mBodyMotionSet = 0;
        MoveLeft();
    } else if (mInputFlags & kMoveSidestepRight) {
        mBodyMotionSet = 0;
        MoveRight();
    } else {
        return false;
    }
    return true;
}

void HumanMotion::UpdateStandIn() {
    // The stand-in's climb is over by the next frame.
    if (mClimbState != 0) {
        mClimbState = 0;
        if (mOwner) {
            mOwner->EndClimbing();
        }
    }
    // With this flag clear, mRootSpeed keeps whatever value it had.
    if (!mRootSpeedFromInput) {
        return;
    }
    float forward = 0.0f;
    if (mInputFlags & kMotionForward) {
        // Only forward movement has a running speed. Unlike MoveInDirection, this adds sidesteps
        // to it: running forward while stepping left gives (3.2, 1.0), about 3.35 metres a second.
        forward = (mInputFlags & kMotionRun) ? kMotionRunSpeed : kMotionWalkSpeed;
    } else if (mInputFlags & kMotionBackward) {
        forward = -kMotionBackwardSpeed;
    }
    float sideways = 0.0f;
    // Left is +y: the right axis is -y.
    if (mInputFlags & kMotionSidestepLeft) {
        sideways = kMotionSidestepSpeed;
    } else if (mInputFlags & kMotionSidestepRight) {
        sideways = -kMotionSidestepSpeed;
    }
    // Posture 3 does not move, whatever keys are down.
    if (mPosture == 3) {
        forward = sideways = 0.0f;
    }
    mRootSpeed = KvVector3(forward, sideways, 0.0f);
}

void HumanMotion::AdvanceSteps(float dt) {
    const float speed = std::sqrt(mRootSpeed.x * mRootSpeed.x + mRootSpeed.y * mRootSpeed.y);
    if (speed > 0.0f && dt > 0.0f) {
        // Half a cycle is one foot's step: at 1.4 metres a second for 0.5 seconds the body covers
        // 0.7 metres, so the phase grows by pi. The remainder keeps it below two pi, however long
        // the walk.
        mStepPhase = std::fmod(mStepPhase + speed * dt * kPi / kMotionStrideLength, kTwoPi);
    } else {
        // Standing still puts both feet down.
        mStepPhase = 0.0f;
    }
}

float HumanMotion::GetFootLift(bool right) const {
    const float s = std::sin(mStepPhase);
    // The sine is positive in the first half of the cycle and lifts the right foot, negative in
    // the second and lifts the left. One foot is thus on the ground at any time, and the top of
    // the lift is kStepLift.
    const float lift = right ? s : -s;
    return lift > 0.0f ? lift * kStepLift : 0.0f;
}

bool HumanMotion::IsPeekHeld() const {
    return IsPeeking() || (mInputFlags & kMotionPeek) != 0;
}

// Adds one path per name, left empty when the file is not found, so an entry's index still matches
// its name. True means the list had names, not that the files exist.
bool HumanMotion::Load(const KvArray<KvString>& modelNames) {
    mCharacter.mPartModels.clear();
    KvFileData* files = GetFileData();
    for (const KvString& name : modelNames) {
        // Only the bare name counts: a model is whatever the data sources hold under it.
        KvString found;
        const KvString bare = KvFileName(name).GetFileName();
        if (files && !bare.IsEmpty()) {
            const int32_t id = files->Register(bare);
            files->FindFile(id);
            const KvFileRecord* record = files->GetRecord(id);
            if (record && record->mFound) {
                found = record->mPath;
            }
        }
        mCharacter.mPartModels.push_back(found);
    }
    return !mCharacter.mPartModels.empty();
}

namespace {

// The record's fields in their stream order, one transfer each. The reserved slots keep their
// widths: they are written with the values a fresh controller would give them and dropped on
// reading, since nothing here uses them.
template <class Motion, class Io> void VisitStateRecord(Motion& m, Io& io) {
    int32_t reservedDraw = -1;
    uint8_t reservedSensor = 0;
    int32_t reservedOneShot = 0;
    uint8_t reservedOneShotFlag = 0;
    uint8_t reservedUse = 0;
    // Writing and reading share this one list, so the two cannot drift apart. Moving, adding or
    // retyping a field changes the saved layout, and kStateRecordBytes has to follow.
    io(m.mPosture);
    io(m.mPostureTransition);
    io(m.mThrowRequested);
    io(m.mThrowKind);
    io(m.mThrowActive);
    io(m.mThrowPending);
    io(m.mThrowTime);
    io(m.mThrowTimer);
    io(m.mThrowLength);
    io(m.mReleaseTime);
    io(m.mThrowArmsBusy);
    io(m.mSpeedMode);
    io(m.mDeathMotionDone);
    io(m.mReloadSoundPlayed);
    io(m.mReloading);
    io(m.mReloadFrames);
    io(m.mReloadTimer);
    io(m.mReloadDuration);
    io(m.mBodyMotionSet);
    io(m.mAimOffset);
    io(m.mAimPitchHalf);
    io(m.mAimPitch);
    io(m.mSwitchingWeapon);
    io(m.mHolstering);
    io(m.mDrawing);
    io(reservedDraw);
    io(m.mDrawMotion);
    io(m.mDrawFrames);
    io(m.mHolsterFrames);
    io(m.mDrawTimer);
    io(m.mHolsterTimer);
    io(m.mDrawDuration);
    io(m.mHolsterDuration);
    io(m.mBinocularsUp);
    io(m.mHandItemActive);
    io(m.mHandItemTimer);
    io(m.mHandItemDuration);
    io(m.mHandItemPlaying);
    io(m.mHandItemDone);
    io(m.mSensorActive);
    io(m.mSensorTimer);
    io(m.mSensorDuration);
    io(m.mItemPlaced);
    io(m.mSensorRequested);
    io(reservedSensor);
    io(m.mSecondMotionSet);
    io(m.mFirePoseHeld);
    io(m.mFirePoseTime);
    io(m.mOneShotActive);
    io(reservedOneShot);
    io(reservedOneShotFlag);
    io(m.mProgressIndicator);
    io(m.mHandsFree);
    io(m.mUsePhase);
    io(m.mUseRequested);
    io(m.mUseActive);
    io(m.mUseEnd);
    io(reservedUse);
    io(m.mUseUnlock);
    io(m.mUseStartTime);
    io(m.mPeekActive);
    io(m.mClimbState);
    io(m.mClimbDuration);
    io(m.mClimbTimer);
    io(m.mUseIndicatorKind);
}

// The field's type selects the width: one byte for uint8_t, four for int32_t and float. The reader
// takes references, so a field of another type will not compile there.
struct StateRecordWriter {
    KvBinaryWriter& out;
    void operator()(uint8_t v) { out.WriteU8(v); }
    void operator()(int32_t v) { out.WriteI32(v); }
    void operator()(float v) { out.WriteF32(v); }
};

struct StateRecordReader {
    KvBinaryReader& in;
    bool finite = true;
    // Flags come back as 0 or 1, whatever non-zero byte was stored.
    void operator()(uint8_t& v) { v = in.ReadU8() != 0 ? 1 : 0; }
    void operator()(int32_t& v) { v = in.ReadI32(); }
    void operator()(float& v) {
        v = in.ReadF32();
        // One NaN or infinity marks the whole record as bad, but reading goes on, so the remaining
        // fields still come from their proper places.
        finite = finite && std::isfinite(v);
    }
};

// Both ends are allowed.
bool InRange(int32_t value, int32_t low, int32_t high) {
    return value >= low && value <= high;
}

} // namespace

void HumanMotion::SaveState(KvBinaryWriter& out) const {
    StateRecordWriter writer{out};
    VisitStateRecord(*this, writer);
    // The animation block is written with or without a character, so a reader finds the same two
    // parts in the same order.
    if (mCharacterObject) {
        mCharacterObject->WriteAnimationState(out);
    } else {
        MotionManager::WriteRestAnimationState(out);
    }
}

// Takes the record whole or not at all: it is read over the live fields, checked, and rolled back
// if a check fails. A caller learns of failure from the stream.
void HumanMotion::RestoreState(KvBinaryReader& in) {
    // Too short a stream is turned away before anything is touched, so no rollback is needed here.
    if (in.Failed() || in.Remaining() < kStateRecordBytes) {
        in.SetFailed();
        return;
    }
    // What the controller holds now comes back if the record turns out to be damaged.
    KvBinaryWriter before;
    StateRecordWriter keep{before};
    VisitStateRecord(*this, keep);
    StateRecordReader reader{in};
    VisitStateRecord(*this, reader);
    // Values that select a case or a table entry are checked before other code uses them;
    // mDrawMotion, for one, must lie below kMotionNameCount.
    bool sound = in.Ok() && reader.finite && InRange(mPosture, 0, 3) && InRange(mSpeedMode, 1, 3) &&
                 InRange(mThrowKind, 0, 1) && InRange(mDrawMotion, 0, kMotionNameCount - 1) &&
                 InRange(mUsePhase, 0, 3) && InRange(mClimbState, 0, 2) &&
                 (mUseIndicatorKind == 0 || mUseIndicatorKind == 9);
    // The character's state is tried on a copy first: a damaged one must not drop the motions
    // the character plays now.
    if (sound) {
        // The copy has its own read position, so in still stands at the start of the animation
        // block for the real read below.
        KvBinaryReader probe = in;
        sound = MotionManager::SkipAnimationState(probe);
    }
    if (!sound) {
        // Reads the values kept beforehand through the same field list, which puts each one back
        // where it came from.
        KvBinaryReader back(before.Bytes().data(), before.Bytes().size());
        StateRecordReader restore{back};
        VisitStateRecord(*this, restore);
        in.SetFailed();
        return;
    }
    if (!mCharacterObject) {
        // There is nothing to restore into, but the block is still consumed so that whatever
        // follows in the stream is read from the right place.
        MotionManager::SkipAnimationState(in);
        return;
    }
    mCharacterObject->ReadAnimationState(in);
    // The bones and the bounds are the restored play state's before the next step poses them.
    mCharacterObject->UpdatePose();
    mCharacterObject->UpdateBounds();
}
