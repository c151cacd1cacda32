/*
 * Carries out the effect of a hit on a human and keeps the resulting wounds and stun.
 * ApplyCasualty turns raw arrays into vectors for ApplyWound, which records the wound, plays a
 * sound or picks a hit reaction, and then handles death, wounding or stun. The wound count and
 * bone flags are mirrored into the campaign record when there is one, and RestoreWounds reads them
 * back. A stun is timed by mStunStart and mStunDuration: GetStunFraction reports what is left, and
 * UpdateStunRecovery posts a message when the time is up. The bone helpers convert between a
 * bone's space and the world.
 */
#include <algorithm>
#include <cfloat>

#include "animation/human/human_motion.h"
#include "data/files/campaign_state_file.h"
#include "foundation/maths/angles.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "objects/human/sim_human.h"
#include "world/rooms/sim_room.h"

namespace {

constexpr const char* kWoundAvatarWhump = "e_avatar_whump.wav";
constexpr const char* kWoundWhumpSound = "e_wound_whump.wav";
constexpr float kWoundWhumpDelay = 0.05f;
constexpr float kWoundBodyHeight = 0.75f;
constexpr int32_t kWoundCryEvent = 34;
constexpr int32_t kDeathCryEvent = 36;
constexpr int32_t kCampaignWounded = 1;
constexpr int32_t kCampaignKilled = 2;

// Gives 0 while there is no clock, so a stun begun and checked in that condition shows no time
// passing.
float WoundNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

void WoundPostVoiceEvent(int32_t soldier, int32_t event) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* voice = KvGameMessage::Create(kMsgID_VoiceEvent);
    voice->AddInt(soldier);
    voice->AddInt(event);
    voice->AddFloat(0.5f);
    voice->AddInt(-1);
    // The roll is drawn once by the poster and travels in the message, so its recipients share the
    // same number.
    voice->AddInt(GetGlobalRandom().RangeInt(0, 100));
    voice->SetRecipientsMode0(1);
    gKvGameMessageMgr->Post(voice, 0);
    // Drops the reference held since Create; it must come after Post, which still needs the
    // message.
    voice->RemoveRef();
}

} // namespace

int32_t SimHuman::RandomHeadDeathMotion() {
    return HumanMotion::RandomHeadDeathMotion();
}

int32_t SimHuman::GetWeaponSkill() const {
    return mActorData ? mActorData->mWeapon : 0;
}

// The bone frame is relative to the body, so its position is turned by the body's orientation and
// then added to the body's place. With no rotation, a body at (10, 5, 0) and a bone at (0, 0, 1.5)
// give (10, 5, 1.5).
KvVector3 SimHuman::GetBonePosition(int32_t bone) {
    KvVector3 position;
    KvQuaternion rotation;
    mMotion->GetBoneFrame(bone, position, rotation);
    KvVector3 world;
    GetWorldOrientation().RotateVector(world, position);
    return GetWorldPosition() + world;
}

// Turns the vector by the body's orientation combined with the bone's rotation. The bone's
// position is fetched along with the rotation but left out, since a direction has no origin.
KvVector3 SimHuman::BoneToWorldDirection(const KvVector3& direction, int32_t bone) {
    KvVector3 position;
    KvQuaternion rotation;
    mMotion->GetBoneFrame(bone, position, rotation);
    KvQuaternion q = GetWorldOrientation();
    q.MultiplyInPlace(rotation);
    KvVector3 out;
    q.RotateVector(out, direction);
    return out;
}

KvVector3 SimHuman::WorldToBoneDirection(const KvVector3& direction, int32_t bone) {
    KvVector3 position;
    KvQuaternion rotation;
    mMotion->GetBoneFrame(bone, position, rotation);
    KvQuaternion q = GetWorldOrientation();
    q.MultiplyInPlace(rotation);
    KvVector3 out;
    // The conjugate undoes the rotation used by BoneToWorldDirection; it equals the inverse only
    // while the quaternions have unit length.
    q.Conjugate().RotateVector(out, direction);
    return out;
}

// Either pointer may be null, which gives a default vector; otherwise it must point to at least
// three floats.
void SimHuman::ApplyCasualty(uint8_t bone, uint8_t flags, const float* point, const float* direction,
                             int32_t deathMotion) {
    const KvVector3 p = point ? KvVector3(point[0], point[1], point[2]) : KvVector3();
    const KvVector3 d = direction ? KvVector3(direction[0], direction[1], direction[2]) : KvVector3();
    ApplyWound(bone, flags, p, d, deathMotion);
}

void SimHuman::ApplyWound(uint8_t bone, uint8_t flags, const KvVector3& point, const KvVector3& direction,
                          int32_t deathMotion) {
    // Read once before the hit takes effect, so the later tests agree and a body that was already
    // dead gives no cry or death music.
    const bool alive = IsAlive();
    // A stun or a blocked hit leaves no wound: no bone is marked, the count stays, and the
    // campaign status is not set to wounded.
    const bool recorded = !(flags & (kWoundStun | kWoundBlocked));
    if (recorded) {
        mState.MarkWoundedBone(bone);
        ++mWoundCount;
        if (mCampaignRecord) {
            mCampaignRecord->mWoundCount = mWoundCount;
            // A bone number past the wound locations still adds to the count and is marked in the
            // state, but has no flag to set here.
            if (bone < PersistentActor::kWoundLocationCount) {
                mCampaignRecord->mWoundFlags[bone] = 1;
            }
        }
    }
    const char* whump = alive && IsLocalPlayerSoldier() ? kWoundAvatarWhump : kWoundWhumpSound;
    // The three branches exclude each other: an impact wins over a silent hit, and either one
    // skips the directional reaction.
    if (flags & kWoundImpact) {
        KvVector3 bonePosition;
        KvQuaternion boneRotation;
        mMotion->GetBoneFrame(bone, bonePosition, boneRotation);
        KvVector3 inModel;
        // The hit point is given in the bone's own space, so it is turned by the bone, offset by
        // the bone's position, and only then turned and moved by the body.
        boneRotation.RotateVector(inModel, point);
        KvVector3 world;
        GetWorldOrientation().RotateVector(world, bonePosition + inModel);
        const KvVector3 at = GetWorldPosition() + world;
        if (gKvGameMessageMgr) {
            KvGameMessage* impact = KvGameMessage::Create(kMsgID_BodyImpact);
            impact->AddFloat3(at.x, at.y, at.z);
            impact->SetRecipientsMode0(1);
            gKvGameMessageMgr->Post(impact, 0);
            impact->RemoveRef();
        }
        // The flag is shared with the silent and death branches, so a hit that is both an impact
        // and a kill sounds once.
        if (!mWhumpPlayed) {
            gIOruSoundMgr->PlaySoundAtDelayed(whump, at, kSoundRoomNotLookedUp, kWoundWhumpDelay);
            mWhumpPlayed = 1;
        }
    } else if (flags & kWoundSilent) {
        if ((flags & kWoundWhump) && !mWhumpPlayed) {
            gIOruSoundMgr->PlaySoundAtDelayed(whump,
                                              mState.mPosition + KvVector3(0.0f, 0.0f, kWoundBodyHeight),
                                              kSoundRoomNotLookedUp, kWoundWhumpDelay);
            mWhumpPlayed = 1;
        }
    } else if (!(flags & kWoundNoReaction)) {
        // Which way the hit came from, against where the body faces.
        mMotion->mHitReactionPending = 1;
        // Both vectors are flattened, so the height of the shot does not matter, and the direction
        // is reversed to point back to where the hit came from.
        const KvVector3 f(mState.mHeadingVector.x, mState.mHeadingVector.y, 0.0f);
        const KvVector3 b(-direction.x, -direction.y, 0.0f);
        const float a = AngleBetweenVectors(f, b);
        // The sign of this 2D cross product tells the sides apart. Facing (0, 1) and hit along
        // (-1, 0), b is (1, 0), the angle is 90 degrees and c is -1, giving code 2. Under 45
        // degrees gives 0, and 135 or more keeps 1.
        const float c = f.x * b.y - f.y * b.x;
        int32_t code = 1;
        if (a < kPi / 4.0f) {
            code = 0;
        } else if (a < 3.0f * kPi / 4.0f) {
            code = c <= 0.0f ? 2 : 3;
        }
        mMotion->mHitReactionDirection = code;
    }
    if (flags & kWoundKilled) {
        SetAttachedLight(false);
        mMotion->mDeathMotion = deathMotion;
        if (alive && IsLocalPlayerSoldier()) {
            if (!mWhumpPlayed) {
                gIOruSoundMgr->PlaySoundAtDelayed(
                    kWoundAvatarWhump, GetPosition(),
                    mRoom ? static_cast<uint16_t>(mRoom->mId) : kSoundRoomNotLookedUp, 0.0f);
                mWhumpPlayed = 1;
            }
            gIOruSoundMgr->PlayDeathMusic();
        }
        if (mCampaignRecord) {
            mCampaignRecord->mStatus = kCampaignKilled;
        }
        if (alive) {
            WoundPostVoiceEvent(GetId(), kDeathCryEvent);
        }
        if (mState.mWeaponByte) {
            StopFiring();
        }
        mState.NoteHitTime();
        // Leaving here keeps the wounded status and a stun from being applied on top of a kill.
        return;
    }
    if (recorded) {
        // A later wound to a body must not turn a killed record back into a wounded one.
        if (mCampaignRecord && mCampaignRecord->mStatus != kCampaignKilled) {
            mCampaignRecord->mStatus = kCampaignWounded;
        }
        mWasWounded = 1;
        if (alive) {
            if (!(flags & kWoundNoReaction)) {
                WoundPostVoiceEvent(GetId(), kWoundCryEvent);
            }
            mState.mActionFlags =
                static_cast<uint16_t>(mState.mActionFlags & ~(kInputPeekLeft | kInputPeekRight));
        }
    }
    if (flags & kWoundStun) {
        ResetControls();
        mState.mActionFlags =
            static_cast<uint16_t>(mState.mActionFlags & ~(kInputPeekLeft | kInputPeekRight));
        // A new stun during an old one restarts the time from now instead of adding to it.
        mStunStart = WoundNow();
        mStunDuration = kStunDuration;
        SetStunned(true);
    }
}

float SimHuman::GetStunFraction() const {
    if (!mStunned || !(mStunDuration > 0.0f)) {
        return 0.0f;
    }
    // Falls from 1 to 0: one second into a four-second stun gives 0.75. The clamp holds it at 0
    // when the stun is overdue but still flagged.
    return std::max(1.0f - (WoundNow() - mStunStart) / mStunDuration, 0.0f);
}

// Only the owner of group 1 ends a stun, and it does so by message; mStunned itself is left
// unchanged here.
void SimHuman::UpdateStunRecovery() {
    if (!KvOwnsGroup(1) || !mStunned || WoundNow() - mStunStart < mStunDuration || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* end = KvGameMessage::Create(kMsgID_StunEnd);
    end->AddLong(GetId());
    end->SetRecipientsMode1(1);
    gKvGameMessageMgr->PostIfGroupOwner(1, end, 0);
    end->RemoveRef();
}

void SimHuman::ResetControls() {
    mState.mVelocity = KvVector3();
    mState.mActionFlags = 0;
    mState.mItemFlags = 0;
    mRunToggle = 0;
    mState.mFieldOfView = kDefaultViewAngle;
    mState.mDefaultFieldOfView = kDefaultViewAngle;
}

// Sets the count and marks directly instead of going through ApplyWound, which would count the
// wounds again and replay sounds and cries.
void SimHuman::RestoreWounds() {
    if (!mCampaignRecord) {
        return;
    }
    mWoundCount = mCampaignRecord->mWoundCount;
    for (int32_t bone = kHumanBoneSpineFirst; bone <= kHumanBoneLegLast; ++bone) {
        if (mCampaignRecord->mWoundFlags[bone]) {
            mState.MarkWoundedBone(bone);
        }
    }
}

void SimHuman::SetAttachedLight(bool on) {
    // Switching on waits for the effects manager's attached lights; off releases what is there.
    if (!on && mLightOn) {
        ReleaseLight();
    }
}
