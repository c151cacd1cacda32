// The ground vehicle's engine: an idle and a drive loop chosen by its kind, on its engine block.
#include <cmath>
#include <cstdlib>

#include "data/files/vehicle_file.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "objects/object_parts.h"
#include "objects/vehicles/sim_ground_vehicle.h"
#include "simulation/camera/sim_camera.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"

namespace {

// Without an engine block the engine sounds this far above the vehicle's position.
constexpr float kGroundEngineLift = 1.5f;
// A track texture that does not move.
constexpr float kGroundStillTrack = 1e9f;
// Speeds at or below this count as standing still for the tracked sounds, the rumble and the track
// marks.
constexpr float kGroundMoving = 1e-6f;
// Upper limits for the drive and idle loop frequencies, however fast the vehicle goes.
constexpr int32_t kTrackedTopDrive = 22050;
constexpr int32_t kTrackedTopIdle = 18000;
// A moving tank this near the camera rumbles it.
constexpr float kRumbleReach = 35.0f;

// One row of the tracked table: the file for the idle loop and the file for the drive loop.
struct GroundEngineSounds {
    const char* mIdle;
    const char* mDrive;
};

} // namespace

// Sets only file names and the drive threshold; no sound is made here. mKind is tried first, and
// mTrackedType counts only when no case matches.
void SimGroundVehicle::ChooseEngineSounds() {
    // Indexed directly by mTrackedType, so the rows must keep the order of the enum from
    // kTrackedMobileHowitzer to kTrackedOther. A new type needs its row at the same place.
    static const GroundEngineSounds kTracked[] = {
        {"v_bmp3.wav", "v_bmp_g.wav"},     // mobile howitzer
        {"v_brad_id.wav", "v_m1_c.wav"},   // brad
        {"v_m1_id.wav", "v_m1_c.wav"},     // tank_m1
        {"v_bmp3.wav", "v_bmp3_g.wav"},    // bmp
        {"v_t72_id.wav", "v_t72_pav.wav"}, // t72
        {"v_t72_id.wav", "v_t72_pav.wav"}, // t80
        {"v_bmp3.wav", "v_bmp_g.wav"},     // other
    };
    mDriveThreshold = 1.0f;
    switch (mKind) {
    case kGroundVehicleJeep:
        mIdleFile = "v_car_idle.wav";
        mDriveFile = "v_humvee_c.wav";
        return;
    case kGroundVehicleHumvee:
    case kGroundVehiclePickup:
        mIdleFile = "v_humvee_id.wav";
        mDriveFile = "v_humvee_g.wav";
        return;
    case kGroundVehicleTruck:
        // Once per vehicle, so one truck keeps its engine.
        if (!mIdleFile) {
            mIdleFile = GetGlobalRandom().NextBool() ? "v_dieseltruck2.wav" : "v_dieseltruck1.wav";
        }
        mDriveFile = "v_apc_g.wav";
        return;
    default:
        break;
    }
    if (mTrackedType >= kTrackedMobileHowitzer && mTrackedType <= kTrackedOther) {
        mIdleFile = kTracked[mTrackedType].mIdle;
        mDriveFile = kTracked[mTrackedType].mDrive;
        mDriveThreshold = 2.0f;
        return;
    }
    // A wheeled vehicle of no known kind has no engine to hear.
    mIdleFile = nullptr;
    // The null names make MakeEngineSound return null, and CreateEngineSounds then leaves both
    // loops unmade.
    mDriveFile = nullptr;
}

// Prepares a looping sound that follows the vehicle but does not start it. The file is only tested
// for null here; whoever starts the loop passes the name to PlayFile.
IOruSoundObject* SimGroundVehicle::MakeEngineSound(const char* file, float threshold) {
    if (!file) {
        return nullptr;
    }
    IOruSoundObject* sound = gIOruSoundMgr->CreateSound3D(true);
    if (!sound) {
        return nullptr;
    }
    sound->FollowOwner(this);
    sound->SetLooping(true);
    sound->SetMoveThreshold(threshold);
    return sound;
}

// Makes only the loops that are missing, so it may be called again at any time. Without an idle
// loop it returns early, and no drive loop is made either.
void SimGroundVehicle::CreateEngineSounds() {
    ChooseEngineSounds();
    if (!mIdleSound) {
        mIdleSound = MakeEngineSound(mIdleFile, 1.0f);
        if (!mIdleSound) {
            return;
        }
        if (!mWheeled) {
            mIdleSound->SetFrequency(kTrackedIdleFrequency);
        }
    }
    // No real frequency equals -1, so the next SetIdleFrequency call gets past its equality test
    // and starts the loop, even at the frequency just set above.
    mIdleFrequency = -1;
    if (!mDriveSound) {
        mDriveSound = MakeEngineSound(mDriveFile, mDriveThreshold);
    }
    PlaceEngineSounds();
}

// Takes the middle of the block's box, so a box from 1 to 2 on an axis gives 1.5, then goes from
// body to model to world space. The sound point therefore follows the body as it sways. Needs an
// engine block.
KvVector3 SimGroundVehicle::GetEngineSoundPoint() {
    const KvVector3 centre = (mEngineBlockBox.mMin + mEngineBlockBox.mMax) * 0.5f;
    return ToWorldPoint(BodyToModel(centre));
}

void SimGroundVehicle::PlaceEngineSounds() {
    if (!mIdleSound && !mDriveSound) {
        return;
    }
    KvVector3 point;
    // This value stays for a point on the engine block. The fallback point uses the vehicle's own
    // room instead.
    uint16_t room = kSoundRoomNotLookedUp;
    if (mHasEngineBlock) {
        point = GetEngineSoundPoint();
    } else {
        point = mCurrentState.mPosition;
        point.z += kGroundEngineLift;
        room = mRoom ? mRoom->mId : kSoundRoomNone;
    }
    for (IOruSoundObject* sound : {mIdleSound, mDriveSound}) {
        if (sound) {
            sound->MoveTo(point, room);
        }
    }
}

// Zero releases the idle loop; another value creates it if needed, sets it and starts it.
// Repeating the last value does nothing.
void SimGroundVehicle::SetIdleFrequency(int32_t hertz) {
    if (mRemoved || hertz == mIdleFrequency) {
        return;
    }
    if (hertz == 0) {
        mIdleFrequency = 0;
        ReleaseSimSound(mIdleSound);
        return;
    }
    if (!mIdleSound) {
        CreateEngineSounds();
        if (!mIdleSound) {
            return;
        }
    }
    // Must come after CreateEngineSounds, which resets this field to -1.
    mIdleFrequency = hertz;
    mIdleSound->SetFrequency(hertz);
    if (!mIdleSound->IsPlaying()) {
        // The loop starts at the position and room that PlaceEngineSounds last gave it.
        const KvEffectParams& at = mIdleSound->GetParams();
        mIdleSound->PlayFile(mIdleFile, at.mSourcePosition, at.mSourceRoomId, -1, 0.0f);
    }
}

void SimGroundVehicle::ReleaseEngineSounds() {
    ReleaseSimSound(mIdleSound);
    ReleaseSimSound(mDriveSound);
}

// The period is the inverse of speed, and its sign gives the direction: negative when the lowest
// throttle bit is clear.
void SimGroundVehicle::RestartTrackScrolling() {
    float speed = mCurrentState.mVelocity.Length();
    if (!(mCurrentState.mThrottle & 1u)) {
        speed = -speed;
    }
    // A speed of 4 gives 250, and -4 gives -250. Zero would divide by zero, so it takes the very
    // long period, as does a speed that is not finite.
    const float period = speed == 0.0f || !std::isfinite(speed) ? kGroundStillTrack : 1000.0f / speed;
    for (const VehicleTrack& track : mTracks) {
        if (track.mNode) {
            GetWorldInterface().SetNodeAnimationPeriod(track.mNode, period);
        }
    }
}

// Turns the emission up or down and leaves the effect itself alive, so a trail can be switched on
// again later. A null trail is skipped.
void SimGroundVehicle::SwitchTrail(EffectInstance* trail, bool on) {
    if (trail) {
        gIOruEffectsMgr->SetEffectEmission(trail, on ? mTrailValues[0] : 0.0f, on ? mTrailValues[1] : 0.0f);
    }
}

// A loop at zero volume is stopped rather than played silently, and starts again when its volume
// rises above zero. Missing loops are skipped.
void SimGroundVehicle::SetEngineVolumes(float idle, float drive) {
    const struct {
        IOruSoundObject* sound;
        const char* file;
        float volume;
    } loops[] = {{mIdleSound, mIdleFile, idle}, {mDriveSound, mDriveFile, drive}};
    for (const auto& loop : loops) {
        if (!loop.sound) {
            continue;
        }
        // Set before PlayFile, so a starting loop does not begin at its old volume.
        loop.sound->SetVolume(loop.volume);
        if (!loop.sound->IsPlaying() && loop.volume > 0.0f) {
            const KvEffectParams& at = loop.sound->GetParams();
            loop.sound->PlayFile(loop.file, at.mSourcePosition, at.mSourceRoomId, -1, 0.0f);
        } else if (loop.sound->IsPlaying() && loop.volume <= 0.0f) {
            loop.sound->Stop();
        }
    }
}

// Wheeled engines mix the two loops by volume, while UpdateTrackedSounds changes their frequency.
void SimGroundVehicle::UpdateWheeledSounds() {
    if (!IsIntact()) {
        ReleaseEngineSounds();
        return;
    }
    // CreateEngineSounds places the loops itself, so only existing ones need moving here.
    if (!mIdleSound || !mDriveSound) {
        CreateEngineSounds();
    } else {
        PlaceEngineSounds();
    }
    if (mRemoved) {
        SetEngineVolumes(0.0f, 0.0f);
        return;
    }
    const float s = mCurrentState.mVelocity.Length();
    const float p = mPreviousState.mVelocity.Length();
    const float top = mVehicleData ? mVehicleData->mTopSpeed : 0.0f;
    // The test on top also catches missing vehicle data and NaN, and keeps the division below from
    // dividing by zero. Both speeds must be near zero, so the idle-only mix waits until the
    // previous state is still too.
    if (mWheelsSettled || (s <= 0.001f && p <= 0.001f) || !(top > 0.0f)) {
        SetEngineVolumes(1.0f, 0.0f);
        return;
    }
    // With a top speed of 20, a speed of 5 gives share 0.75, idle 0.75 and drive 1. At 16 the
    // share is 0.2, so idle is held at 0.4 and drive is 0.95. Drive begins to fall above three
    // quarters of top speed.
    const float share = 1.0f - s / top;
    const float idle = share < 0.4f ? 0.4f : share;
    const float drive = share + 0.75f > 1.0f ? 1.0f : share + 0.75f;
    SetEngineVolumes(idle, drive);
}

void SimGroundVehicle::UpdateTrackedSounds(float previousSpeed, float speed) {
    if (!IsIntact() || mRemoved) {
        if (mIdleSound) {
            SetIdleFrequency(0);
        }
        if (!IsIntact()) {
            ReleaseSimSound(mDriveSound);
        }
        return;
    }
    const bool moving = speed > kGroundMoving;
    // While the heading differs from the facing, both loops keep their last frequency.
    const bool steering = moving && mCurrentState.mHeading != mCurrentState.mFacing;
    // Runs only on the update where the vehicle comes to rest. Clearing the stored frequency makes
    // the next straight run set it afresh.
    if (!moving && previousSpeed > kGroundMoving && mDriveSound) {
        mDriveSound->Stop();
        mDriveFrequency = 0;
    }
    PlaceEngineSounds();
    // At speed 2, x is 0.5, which adds 5025 to the drive frequency and 3000 to the idle one before
    // the caps.
    const float x = speed * 0.25f;
    if (moving && mDriveSound) {
        if (!steering) {
            int32_t f = kTrackedIdleFrequency + static_cast<int32_t>(x * 10050.0f);
            f = f > kTrackedTopDrive ? kTrackedTopDrive : f;
            // Small changes are ignored, so the frequency moves in steps of more than 200 rather
            // than on every update.
            if (std::abs(f - mDriveFrequency) > 200) {
                mDriveSound->SetFrequency(f);
                mDriveFrequency = f;
            }
        }
        // Outside the steering test, so a vehicle that sets off while turning still starts its
        // drive loop.
        if (!mDriveSound->IsPlaying()) {
            const KvEffectParams& at = mDriveSound->GetParams();
            mDriveSound->PlayFile(mDriveFile, at.mSourcePosition, at.mSourceRoomId, -1, 0.0f);
        }
    }
    if (!steering) {
        int32_t g = kTrackedIdleFrequency + static_cast<int32_t>(x * 6000.0f);
        g = g > kTrackedTopIdle ? kTrackedTopIdle : g;
        if (std::abs(g - mIdleFrequency) >= 201) {
            // This call also creates the loops when there is no idle sound yet. The drive loop
            // made that way is first started on a later update, since its part has already passed.
            SetIdleFrequency(g);
        }
    }
}

// Compares the current state with the previous one, so it has to run while both still hold
// neighbouring updates.
void SimGroundVehicle::UpdateTrackedEffects() {
    const float s = mCurrentState.mVelocity.Length();
    const float p = mPreviousState.mVelocity.Length();
    UpdateTrackedSounds(p, s);
    const bool moving = s > kGroundMoving;
    if (SimCamera* camera = gIOruSimulationMgr->GetSimCamera()) {
        const float d = (camera->GetPosition() - mCurrentState.mPosition).Length();
        // The strength falls in a straight line to zero at the reach: at distance 7 it is 28 / 35
        // * 0.002, or 0.0016. The last handle is passed in again, and -1 means no rumble is held.
        if (moving && !IsDead() && d < kRumbleReach) {
            mRumbleHandle =
                camera->StartRumble((kRumbleReach - d) / kRumbleReach * 0.002f, 0.01f, mRumbleHandle);
        } else if (mRumbleHandle != -1) {
            camera->StopRumble(mRumbleHandle);
            mRumbleHandle = -1;
        }
    }
    // True only when the vehicle starts or stops, so the marks are not switched on every update.
    if (moving != (p > kGroundMoving)) {
        for (const VehicleTrack& track : mTracks) {
            SwitchTrail(track.mTrackMark, moving);
        }
    }
    // The scrolling period depends on speed, so it is left alone while the speed barely changes.
    if (std::fabs(s - p) >= 0.001f) {
        RestartTrackScrolling();
    }
}
