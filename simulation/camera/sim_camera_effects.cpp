/*
 * Moves the camera's view with sums of sine waves: a shake that fades out, a rumble that runs
 * until stopped, and a vibration from the mount bank. Shake and StartRumble fill a bank of
 * oscillators with random amplitudes and periods, and the update methods add the waves up and pass
 * the sum to Offset. These shift whatever position and direction the camera holds at that moment,
 * so the view has to be set before they run. The console commands reach the same methods through
 * the simulation manager's current camera.
 */
#include <cmath>
#include <cstdlib>

#include "foundation/maths/random.h"
#include "framework/console/console.h"
#include "framework/console/console_command.h"
#include "framework/objects/clock.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/simulation_mgr.h"

namespace {

constexpr float kFloatEpsilon = 1.1920929e-07f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kDefaultStrength = 0.1f;
constexpr float kDefaultDuration = 1.0f;
constexpr float kDefaultPeriod = 0.1f;
const KvVector3 kEffectUp(0.0f, 0.0f, 1.0f);

// A period of 0 would divide by zero; such an oscillator stands still.
float EffectWave(float time, float period, float amplitude) {
    return period != 0.0f ? std::sin(kTwoPi * time / period) * amplitude : 0.0f;
}

// Looked up anew for each command, so the commands act on the current camera and do nothing while
// there is none.
SimCamera* EffectCamera() {
    return gOruSimulationMgr ? gOruSimulationMgr->GetSimCamera() : nullptr;
}

// A decimal argument; anything else counts as 0.
float EffectNumber(const char* text) {
    return text ? static_cast<float>(std::atof(text)) : 0.0f;
}

uint8_t EffectBoom(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (SimCamera* camera = EffectCamera()) {
        // The count includes the command's own name, so three values are needed. With any other
        // count all three defaults are used, never a mixture.
        if (argc == 4) {
            camera->Shake(EffectNumber(argv[1]), EffectNumber(argv[2]), EffectNumber(argv[3]));
        } else {
            camera->Shake(kDefaultStrength, kDefaultDuration, kDefaultPeriod);
        }
    }
    return 1;
}

uint8_t EffectRumbleOn(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (SimCamera* camera = EffectCamera()) {
        if (argc == 3) {
            // Owner 0 is no running rumble's handle, so a stronger rumble already running makes
            // the console's request fail.
            camera->StartRumble(EffectNumber(argv[1]), EffectNumber(argv[2]), 0);
        } else {
            camera->StartRumble(kDefaultStrength, kDefaultPeriod, 0);
        }
    }
    return 1;
}

// The handle "rumbleon" got is kept by nobody, so the command stops whatever rumble runs.
uint8_t EffectRumbleOff(KvConsoleVariable*, int32_t, const char**) {
    if (SimCamera* camera = EffectCamera()) {
        camera->StopAnyRumble();
    }
    return 1;
}

} // namespace

// The mean of two draws falls near the middle of the range more often than a single draw would.
float SimCamera::Draw() {
    return (mRandom->NextUnit() + mRandom->NextUnit()) * 0.5f;
}

void SimCamera::FillBank(Oscillator* bank, float strength, float period) {
    // Each oscillator takes eight numbers from the generator in this fixed order; changing the
    // order changes every bank a given generator state produces.
    for (int32_t i = 0; i < kBankSize; ++i) {
        bank[i].mSideAmplitude = strength * Draw();
        bank[i].mSidePeriod = period * Draw();
        bank[i].mUpAmplitude = strength * Draw();
        bank[i].mUpPeriod = period * Draw();
    }
}

void SimCamera::Shake(float strength, float duration, float period) {
    mShakeOn = 1;
    // A new shake replaces the one still running, bank and remaining time alike; the two are not
    // added.
    mShakeRemaining = mShakeDuration = duration;
    FillBank(mShakeBank, strength, period);
}

int32_t SimCamera::StartRumble(float strength, float period, int32_t ownerHandle) {
    // Only a stronger rumble with another handle refuses the request. An equal one is replaced,
    // and an owner who passes the current handle may weaken its own.
    if (mRumbleStrength > strength && mRumbleHandle != ownerHandle) {
        return -1;
    }
    // Counted only for accepted requests and not reset on stopping, so an old handle does not
    // match a later rumble.
    ++mRumbleCounter;
    mRumbleHandle = mRumbleCounter;
    mRumbleStrength = strength;
    mRumbleOn = 1;
    FillBank(mRumbleBank, strength, period);
    return mRumbleHandle;
}

void SimCamera::StopRumble(int32_t handle) {
    // The holder of a replaced rumble cannot stop its successor.
    if (handle != mRumbleHandle) {
        return;
    }
    mRumbleHandle = 0;
    // With the strength left standing, later weaker rumbles would still be refused.
    mRumbleStrength = 0.0f;
    mRumbleOn = 0;
}

// The same vector goes to place and direction, so the view tilts as well as moves; the direction
// is not made unit length again here.
void SimCamera::Offset(const KvVector3& offset) {
    mPosition += offset;
    mDirection += offset;
}

void SimCamera::UpdateShake() {
    mShakeRemaining -= FrameTime();
    // The frame that ends the shake adds no offset.
    if (mShakeRemaining < kFloatEpsilon) {
        mShakeOn = 0;
        return;
    }
    // The fade falls linearly from 1 to 0. After 0.03 of a 1 second shake it is 0.97, and the
    // waves are read at t = 0.03.
    const float fade = mShakeDuration > 0.0f ? mShakeRemaining / mShakeDuration : 0.0f;
    const float t = mShakeDuration - mShakeRemaining;
    float side = 0.0f;
    float up = 0.0f;
    for (const Oscillator& o : mShakeBank) {
        side += EffectWave(t, o.mSidePeriod, o.mSideAmplitude) * fade;
        up += EffectWave(t, o.mUpPeriod, o.mUpAmplitude) * fade;
    }
    // Looking straight up or down there is no side to sway to; only the up part moves the view.
    KvVector3 across = KvVector3::Cross(mDirection, kEffectUp);
    if (across.LengthSquared() > 1e-12f) {
        across = across * (1.0f / std::sqrt(across.LengthSquared()));
    } else {
        across = KvVector3();
    }
    Offset(across * side + kEffectUp * up);
}

// The waves follow game time and do not fade. The bank's side values are filled as well, but only
// the up part is used here.
void SimCamera::UpdateRumble() {
    const float now = GameTime();
    float up = 0.0f;
    for (const Oscillator& o : mRumbleBank) {
        up += EffectWave(now, o.mUpPeriod, o.mUpAmplitude);
    }
    Offset(kEffectUp * up);
}

// Works like the rumble but on a bank of its own, so both can move the view in the same frame.
void SimCamera::UpdateMountVibration() {
    const float now = GameTime();
    float up = 0.0f;
    for (const Oscillator& o : mMountBank) {
        up += EffectWave(now, o.mUpPeriod, o.mUpAmplitude);
    }
    Offset(kEffectUp * up);
}

void SimCamera::RegisterConsoleCommands() {
    // Registration happens once per program run, however many cameras ask for it. The command
    // objects are static as well and so outlive this call.
    static bool registered = false;
    if (registered) {
        return;
    }
    registered = true;
    static KvConsoleCommand boom("boom", EffectBoom, 0, false);
    static KvConsoleCommand rumbleOn("rumbleon", EffectRumbleOn, 0, false);
    static KvConsoleCommand rumbleOff("rumbleoff", EffectRumbleOff, 0, false);
    RegisterScriptCommands();
    if (KvConsole* console = KvConsole::Get()) {
        console->BuildMaps();
    }
}
