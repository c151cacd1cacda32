/*
 * Drives what a soldier's body gives off as he moves: footsteps, splashes and ripples, running
 * breath and blinking, along with the run bit that some of it depends on. UpdateWater and
 * UpdateNearCamera leave flags that UpdateFootsteps reads, so they need to run before it to be
 * current. Each foot is followed by the height of its bone, and a landing picks a sound by surface
 * and may post a splash. The effects go out as messages, while sounds are played directly on sound
 * objects kept by the soldier and made when first needed.
 */
#include <vector>

#include "animation/human/human_motion.h"
#include "foundation/maths/random.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/objects/clock.h"
#include "framework/options/options.h"
#include "objects/human/sim_human.h"
#include "state/default_state_mgr.h"
#include "world/primitives/collision_face.h"
#include "world/primitives/floor_triangle.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"

namespace {

// Left foot, right foot, the occasional middle step; by surface type.
const char* const kFootstepSounds[SimHuman::kSurfaceTypeCount * 3] = {
    "f_lgrass.wav",
    "f_rgrass.wav",
    "f_mgrass.wav", // 0
    "f_lcarpet.wav",
    "f_rcarpet.wav",
    "f_mcarpet.wav", // 1
    "f_lconcrete.wav",
    "f_rconcrete.wav",
    "f_mconcrete.wav", // 2
    "f_lhwood.wav",
    "f_rhwood.wav",
    "f_mhwood.wav", // 3
    "f_lhmetal.wav",
    "f_rhmetal.wav",
    "f_mhmetal.wav", // 4
    "f_lasphalt.wav",
    "f_rasphalt.wav",
    "f_masphalt.wav", // 5
    "f_lwading.wav",
    "f_rwading.wav",
    "f_rwading.wav", // 6
    "f_ldirt.wav",
    "f_rdirt.wav",
    "f_mdirt.wav", // 7
    "f_lgrass.wav",
    "f_rgrass.wav",
    "f_mgrass.wav", // 8
    "f_lpuddle.wav",
    "f_rpuddle.wav",
    "f_mpuddle.wav", // 9
    "f_lwading.wav",
    "f_rwading.wav",
    "f_rwading.wav", // 10, the water row
    "",
    "",
    "", // 11
    "f_llmetal.wav",
    "f_rlmetal.wav",
    "f_mlmetal.wav", // 12
    "f_lhmetal.wav",
    "f_rhmetal.wav",
    "f_mhmetal.wav", // 13
    "",
    "",
    "", // 14
    "",
    "",
    "", // 15
    "",
    "",
    "", // 16
    "f_lhsnow.wav",
    "f_rhsnow.wav",
    "f_mhsnow.wav", // 17
    "",
    "",
    "", // 18
    "",
    "",
    "", // 19
    "f_llsnow.wav",
    "f_rlsnow.wav",
    "f_mlsnow.wav", // 20
    "f_lpuddle.wav",
    "f_rpuddle.wav",
    "f_mpuddle.wav", // 21
    "",
    "",
    "", // 22
    "f_lhbrush.wav",
    "f_rhbrush.wav",
    "f_mhbrush.wav", // 23
    "f_lgravel.wav",
    "f_rgravel.wav",
    "f_mgravel.wav", // 24
    "f_lglass.wav",
    "f_rglass.wav",
    "f_rglass.wav", // 25
    "f_lhwood.wav",
    "f_rhwood.wav",
    "f_mhwood.wav", // 26
};
// Replaces the floor's own surface while the soldier is in water, so the wading row is used
// whatever lies beneath.
constexpr int32_t kWaterSurface = 10;
constexpr const char* kIntoWater = "f_inwater.wav";
constexpr const char* kOutOfWater = "f_outwater.wav";

// Added to a point before the level is asked for its water and floors.
constexpr float kWaterProbe = 1.8f;
constexpr float kWaterEffectInterval = 1.0f;
constexpr float kSurfaceTimerInterval = 1.0f;
constexpr float kShallowWater = 1.0f;
constexpr float kFootPointRise = 0.1f;
constexpr float kStepVolumeLow = 0.7f;
constexpr float kStepVolumeHigh = 1.0f;
constexpr float kShuffleVolume = 0.4f;
constexpr int32_t kRightFootBone = 16;
constexpr int32_t kLeftFootBone = 20;
constexpr uint8_t kEffectsGroup = 1;

constexpr const char* kBreathMale = "breath_run_m.wav";
constexpr const char* kBreathFemale = "breath_run_f.wav";
constexpr float kBreathVolume = 0.12f;

constexpr float kBlinkClosed = 0.3f;
constexpr float kBlinkOpen = 5.0f;

float FootstepNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Uses up the caller's reference whether or not there is a message manager, so callers must not
// touch the message afterwards.
void PostToEffects(KvGameMessage* message) {
    message->SetRecipientsMode0(kEffectsGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostAndRelease(message);
    } else {
        message->RemoveRef();
    }
}

// Only the low 16 bits are sent, so 0x10003 goes out as 3; no room is sent as 0xFFFF.
int32_t RoomIdOf(const KvSimRoom* room) {
    return room ? static_cast<int32_t>(room->mId & 0xFFFF) : 0xFFFF;
}

// The heights at which each foot counts as down, right then left.
struct FootThresholds {
    float mRight;
    float mLeft;
};

// The order of the tests is the order of precedence: sidestepping overrides the voice set, and the
// voice set overrides running. The heights are compared with the bone before it is moved into the
// world, so they are measured from the body and not from the level's zero.
FootThresholds ThresholdsFor(uint16_t input, int32_t posture, uint8_t voiceSet) {
    if (input & (SimHuman::kInputSidestepLeft | SimHuman::kInputSidestepRight)) {
        return posture == 1 ? FootThresholds{0.14f, 0.138f} : FootThresholds{0.13f, 0.128f};
    }
    if (voiceSet >= 6) {
        return {0.13f, 0.12f};
    }
    if (input & SimHuman::kInputRun) {
        return {0.162f, 0.162f};
    }
    return {0.141f, 0.15f};
}

} // namespace

// Gives -1 when no floor material is known; users have to test for that before indexing by
// surface.
int32_t SimHuman::GetSurfaceType() const {
    const auto* material = static_cast<const KvMaterialRecord*>(mFloorMaterial);
    return material ? static_cast<int32_t>(material->mMaterialId) : -1;
}

// Sets mInWater and, while it holds, posts surface effects at intervals of more than a second. The
// soldier is in water when the surface found lies above his unraised probe point.
void SimHuman::UpdateWater() {
    const KvVector3 probe = mState.mPosition + mCollisionOffset;
    const KvFloorTriangle* triangle = nullptr;
    float surface = 0.0f;
    if (!mLevel ||
        !mLevel->FindHighestSecondaryTriangle(probe + KvVector3(0.0f, 0.0f, kWaterProbe), triangle,
                                              surface) ||
        !triangle || probe.z >= surface) {
        mInWater = 0;
        return;
    }
    mInWater = 1;
    float& timer = mFootstepTimers[0];
    const float now = FootstepNow();
    // -1 marks a timer that has not been started. The first wet update only starts it, so the
    // first effect comes more than a second later. Leaving the water does not reset it.
    if (timer == -1.0f) {
        timer = now;
        return;
    }
    if (now - timer <= kWaterEffectInterval) {
        return;
    }
    timer = now;
    // The water's plane through the triangle at the probe.
    const float span = 0.1f;
    // The rise of the surface over 0.1 in x and in y gives its slope, and (-dx, -dy, 0.1) stands
    // at right angles to it. Level water gives (0, 0, 1); water rising along x tilts the normal
    // back towards negative x.
    const float dx = triangle->HeightAt(probe.x + span, probe.y) - surface;
    const float dy = triangle->HeightAt(probe.x, probe.y + span) - surface;
    KvVector3 normal(-dx, -dy, span);
    normal.Normalize();
    const KvVector3 onSurface(probe.x, probe.y, surface);
    KvGameMessage* around = KvGameMessage::Create(kMsgID_WaterSurfaceEffect);
    around->AddFloat3(normal.x, normal.y, normal.z);
    // The plane's constant, chosen so that the dot product of normal and point plus this is 0 on
    // the surface. Level water at height 2 gives -2.
    around->AddFloat(-KvVector3::Dot(normal, onSurface));
    // The effect stays on this machine: the group's mode 0 is the local player alone.
    around->AddParam(KvVoidPtr::CreateWith(&mMotion->mCharacter));
    PostToEffects(around);
    KvGameMessage* ripple = KvGameMessage::Create(kMsgID_WadingRipple);
    ripple->AddFloat3(probe.x, probe.y, probe.z);
    ripple->AddInt(RoomIdOf(mRoom));
    PostToEffects(ripple);
}

// Picks the sound for one step and also keeps track of entering and leaving water, so a call has a
// side effect and should stand for a real step. Null means that nothing is to be played.
const char* SimHuman::GetFootstepSoundName(int32_t variant, int32_t surface) {
    if (surface < 0 || surface >= kSurfaceTypeCount || variant < 0 || variant > 2) {
        return nullptr;
    }
    // The first step after a change plays the splash in or out in place of the step, and
    // mWasInWater is brought level so that it plays once. The range test above comes first, so a
    // step on an unknown surface does not use the change up.
    if (mInWater && !mWasInWater) {
        mWasInWater = 1;
        return kIntoWater;
    }
    if (!mInWater && mWasInWater) {
        mWasInWater = 0;
        return kOutOfWater;
    }
    // Of the numbers drawn only 5, 10 and 15 divide by 5, so roughly one step in four takes the
    // middle sound.
    if (GetGlobalRandom().RangeInt(4, 16) % 5 == 0) {
        variant = 2;
    }
    if (mInWater) {
        surface = kWaterSurface;
    }
    // Three names to a surface: surface 7 with variant 1 is entry 22, the right foot on dirt. Rows
    // of empty names are silent surfaces.
    const char* name = kFootstepSounds[surface * 3 + variant];
    return name[0] ? name : nullptr;
}

void SimHuman::UpdateFootsteps() {
    if (!IsAlive()) {
        return;
    }
    // Sounds that could not be created are tried again on the next call; until both exist no foot
    // is followed.
    for (IOruSoundObject*& sound : mFootstepSounds) {
        if (!sound) {
            sound = gIOruSoundMgr->CreateSound3D(true);
            if (sound) {
                sound->FollowOwner(this);
            }
        }
    }
    if (!mFootstepSounds[0] || !mFootstepSounds[1]) {
        return;
    }
    const uint16_t input = mState.mActionFlags;
    // A soldier at rest is skipped only once both feet are down. If he stops with a foot in the
    // air, the work goes on until it has landed.
    if (!(input & kInputMoving) && mFootFlagA && mFootFlagB) {
        return;
    }
    const FootThresholds down = ThresholdsFor(input, mMotion->mPosture, mVoiceSet);
    struct Foot {
        int32_t mBone;
        float mThreshold;
        uint8_t& mFlag;
        IOruSoundObject* mSound;
        int32_t mVariant;
        uint8_t& mDeep;
    };
    // The flags are held by reference, so writing through a Foot changes the soldier. The right
    // foot goes with sound object 1 and variant 1, the left with 0 and 0.
    Foot feet[2] = {{kRightFootBone, down.mRight, mFootFlagA, mFootstepSounds[1], 1, mDeepWater[0]},
                    {kLeftFootBone, down.mLeft, mFootFlagB, mFootstepSounds[0], 0, mDeepWater[1]}};
    for (Foot& foot : feet) {
        KvVector3 bone;
        KvQuaternion rotation;
        mMotion->GetBoneFrame(foot.mBone, bone, rotation);
        const uint8_t isDown = bone.z <= foot.mThreshold ? 1 : 0;
        if (isDown == foot.mFlag) {
            continue;
        }
        // Stored before the tests below, so a foot that lands while the camera is far off is not
        // heard late when the camera comes near.
        foot.mFlag = isDown;
        if (!isDown || !mNearCamera || !mFloorMaterial) {
            continue;
        }
        // The bone is given relative to the body, so it has to be turned and moved before it can
        // place a sound or splash.
        KvVector3 turned;
        GetWorldOrientation().RotateVector(turned, bone);
        const KvVector3 point = mState.mPosition + turned + KvVector3(0.0f, 0.0f, kFootPointRise);
        if (const char* name = GetFootstepSoundName(foot.mVariant, GetSurfaceType())) {
            float volume = GetGlobalRandom().RangeFloat(kStepVolumeLow, kStepVolumeHigh);
            // Shuffling brings the random range of 0.7 to 1.0 down to 0.28 to 0.4.
            if (input & kInputShuffle) {
                volume *= kShuffleVolume;
            }
            foot.mSound->SetGains(volume, 0.0f);
            foot.mSound->PlayFile(name, point, kSoundRoomNotLookedUp, 0, volume);
        }
        if (!mInWater || !mLevel) {
            continue;
        }
        const KvVector3 probe = point + KvVector3(0.0f, 0.0f, kWaterProbe);
        const KvFloorTriangle* triangle = nullptr;
        float water = 0.0f;
        float floor = 0.0f;
        // Both the water's height and the floor's are needed to tell the depth; without either
        // there is no splash.
        if (!mLevel->FindHighestSecondaryTriangle(probe, triangle, water) ||
            !mLevel->FindFloorBelow(probe, triangle, floor)) {
            continue;
        }
        // Water at 2.0 over a floor at 1.4 is 0.6 deep and splashes. From a depth of 1 upwards the
        // foot is only marked as deep, and nothing here takes that mark down again.
        if (water - floor < kShallowWater) {
            KvGameMessage* splash = KvGameMessage::Create(kMsgID_FootSplash);
            splash->AddFloat3(point.x, point.y, point.z);
            splash->AddInt(RoomIdOf(mRoom));
            PostToEffects(splash);
        } else {
            foot.mDeep = 1;
        }
    }
}

// Breath is heard for the player's own living soldier alone, and only while he runs forward.
// Otherwise the sound object is released when he is dead or not the player's, but merely stopped
// when he slows down, so that the next run can use it again.
void SimHuman::UpdateBreathing() {
    mWhumpPlayed = 0;
    if (mVoiceSound && !mVoiceSound->IsPlaying()) {
        gIOruSoundMgr->ReleaseSound(mVoiceSound);
        mVoiceSound = nullptr;
    }
    if (!IsAlive() || !IsLocalPlayerSoldier()) {
        if (mBreathSound) {
            gIOruSoundMgr->ReleaseSound(mBreathSound);
            mBreathSound = nullptr;
        }
        return;
    }
    const uint16_t input = mState.mActionFlags;
    if ((input & kInputRun) && (input & kInputForward)) {
        if (!mBreathSound) {
            mBreathSound = gIOruSoundMgr->CreateSound3D(true);
            if (!mBreathSound) {
                return;
            }
            mBreathSound->FollowOwner(this);
        }
        // Starting only when silent keeps the loop from beginning anew at each call.
        if (!mBreathSound->IsPlaying()) {
            mBreathSound->SetGains(kBreathVolume, 0.0f);
            mBreathSound->SetLooping(true);
            mBreathSound->PlayFile(HasMaleVoice() ? kBreathMale : kBreathFemale, mSightPoint,
                                   kSoundRoomNotLookedUp, -1, kBreathVolume);
        }
    } else if (mBreathSound) {
        mBreathSound->Stop();
    }
}

void SimHuman::UpdateSurfaceTimer() {
    const int32_t surface = GetSurfaceType();
    if (!IsAlive() || surface < 0 || surface >= kSurfaceTypeCount) {
        return;
    }
    float& timer = mFootstepTimers[1];
    const float now = FootstepNow();
    if (timer == -1.0f || now - timer > kSurfaceTimerInterval) {
        timer = now;
    }
}

void SimHuman::UpdateNearCamera() {
    if (IsLocalPlayerSoldier()) {
        mNearCamera = 1;
        return;
    }
    KvVector3 camera;
    // Squared distances are compared, which spares a square root.
    const float reach = kNearCameraDistance * kNearCameraDistance;
    mNearCamera =
        gIOruSimulationMgr->GetCameraPosition(camera) && (camera - mState.mPosition).LengthSquared() < reach
            ? 1
            : 0;
}

// Swaps two head textures in turn, each shown for a random time. The timer and the flag go on even
// when a texture is missing, so the rhythm does not depend on the swap having been made.
void SimHuman::UpdateBlink() {
    const float now = FootstepNow();
    if (now <= mHeadTextureTime) {
        return;
    }
    KvRenderLayer* shown = mHeadTextures[mAltHeadTexture ? 0 : 1];
    KvRenderLayer* hidden = mHeadTextures[mAltHeadTexture ? 1 : 0];
    if (shown && hidden) {
        // Parts without a model are skipped, but the index still counts them because it also
        // selects the model to change.
        const std::vector<KvString>& parts = mMotion->mCharacter.mPartModels;
        for (size_t i = 0; i < parts.size(); ++i) {
            if (!parts[i].IsEmpty()) {
                gIOruDisplayMgr->ReplaceModelTexture(GetCharacterPartModel(static_cast<int32_t>(i)), shown,
                                                     hidden);
            }
        }
    }
    // Uses the flag before it is turned over: if it is set, the turn now starting is the open one,
    // of up to 5 seconds, otherwise the closed one, of up to 0.3.
    mHeadTextureTime = now + GetGlobalRandom().RangeFloat(0.0f, mAltHeadTexture ? kBlinkOpen : kBlinkClosed);
    mAltHeadTexture = mAltHeadTexture ? 0 : 1;
}

void SimHuman::UpdateRunInput() {
    if (!IsLocalPlayerSoldier()) {
        return;
    }
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const bool alwaysRun = options && options->mAlwaysRun != 0;
    // The toggle reverses the option: with always run on, setting the toggle makes him walk, and
    // with it off the toggle makes him run. Standing still is never running.
    const bool run = (mState.mActionFlags & kInputMoving) && alwaysRun != (mRunToggle != 0);
    // The bit is written both ways, so whatever was in it before is overridden. Breathing and the
    // foot heights read it, and see this choice only if they run afterwards.
    mState.mActionFlags =
        static_cast<uint16_t>(run ? mState.mActionFlags | kInputRun : mState.mActionFlags & ~kInputRun);
}
