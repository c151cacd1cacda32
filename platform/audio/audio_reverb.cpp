/*
 * Gives the mixer a room sound by filling one effect object with a preset and loading it into the
 * slot that sources send to. Create decides once whether the richer EAX reverb or the plain one is
 * used, and loading and reading back follow that choice. The mixer has one error state shared by
 * all calls, so it is emptied before a run of calls and read after it.
 */
#include "platform/audio/audio_reverb.h"

#include <AL/al.h>
#include <AL/efx-presets.h>
#include <AL/efx.h>

#include <algorithm>
#include <cmath>

#include "platform/audio/audio_device.h"

namespace {

// The library's presets in the order of the standard environment numbers.
const EFXEAXREVERBPROPERTIES kReverbPresets[PlatAudioReverb::kPresetCount] = {
    EFX_REVERB_PRESET_GENERIC,    EFX_REVERB_PRESET_PADDEDCELL,    EFX_REVERB_PRESET_ROOM,
    EFX_REVERB_PRESET_BATHROOM,   EFX_REVERB_PRESET_LIVINGROOM,    EFX_REVERB_PRESET_STONEROOM,
    EFX_REVERB_PRESET_AUDITORIUM, EFX_REVERB_PRESET_CONCERTHALL,   EFX_REVERB_PRESET_CAVE,
    EFX_REVERB_PRESET_ARENA,      EFX_REVERB_PRESET_HANGAR,        EFX_REVERB_PRESET_CARPETEDHALLWAY,
    EFX_REVERB_PRESET_HALLWAY,    EFX_REVERB_PRESET_STONECORRIDOR, EFX_REVERB_PRESET_ALLEY,
    EFX_REVERB_PRESET_FOREST,     EFX_REVERB_PRESET_CITY,          EFX_REVERB_PRESET_MOUNTAINS,
    EFX_REVERB_PRESET_QUARRY,     EFX_REVERB_PRESET_PLAIN,         EFX_REVERB_PRESET_PARKINGLOT,
    EFX_REVERB_PRESET_SEWERPIPE,  EFX_REVERB_PRESET_UNDERWATER,    EFX_REVERB_PRESET_DRUGGED,
    EFX_REVERB_PRESET_DIZZY,      EFX_REVERB_PRESET_PSYCHOTIC,
};

// Writes the whole preset into the effect object; nothing is heard until the caller hands the
// effect to the slot. Only the decay time and the two delays follow timeScale, while echo and
// modulation times stay as the preset has them. Errors are not looked at here, because LoadPreset
// reads them once at the end.
void ReverbLoadEax(ALuint effect, const EFXEAXREVERBPROPERTIES& p, float timeScale) {
    alEffectf(effect, AL_EAXREVERB_DENSITY, p.flDensity);
    alEffectf(effect, AL_EAXREVERB_DIFFUSION, p.flDiffusion);
    alEffectf(effect, AL_EAXREVERB_GAIN, p.flGain);
    alEffectf(effect, AL_EAXREVERB_GAINHF, p.flGainHF);
    alEffectf(effect, AL_EAXREVERB_GAINLF, p.flGainLF);
    // The mixer refuses a value outside its range, so the scaled time is clamped first. The EAX
    // maximum is 20 seconds: a 12 second decay at timeScale 2 would be 24 and is held at 20.
    alEffectf(
        effect, AL_EAXREVERB_DECAY_TIME,
        std::clamp(p.flDecayTime * timeScale, AL_EAXREVERB_MIN_DECAY_TIME, AL_EAXREVERB_MAX_DECAY_TIME));
    alEffectf(effect, AL_EAXREVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    alEffectf(effect, AL_EAXREVERB_DECAY_LFRATIO, p.flDecayLFRatio);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    alEffectf(effect, AL_EAXREVERB_REFLECTIONS_DELAY,
              std::clamp(p.flReflectionsDelay * timeScale, AL_EAXREVERB_MIN_REFLECTIONS_DELAY,
                         AL_EAXREVERB_MAX_REFLECTIONS_DELAY));
    alEffectfv(effect, AL_EAXREVERB_REFLECTIONS_PAN, p.flReflectionsPan);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    alEffectf(effect, AL_EAXREVERB_LATE_REVERB_DELAY,
              std::clamp(p.flLateReverbDelay * timeScale, AL_EAXREVERB_MIN_LATE_REVERB_DELAY,
                         AL_EAXREVERB_MAX_LATE_REVERB_DELAY));
    alEffectfv(effect, AL_EAXREVERB_LATE_REVERB_PAN, p.flLateReverbPan);
    alEffectf(effect, AL_EAXREVERB_ECHO_TIME, p.flEchoTime);
    alEffectf(effect, AL_EAXREVERB_ECHO_DEPTH, p.flEchoDepth);
    alEffectf(effect, AL_EAXREVERB_MODULATION_TIME, p.flModulationTime);
    alEffectf(effect, AL_EAXREVERB_MODULATION_DEPTH, p.flModulationDepth);
    alEffectf(effect, AL_EAXREVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    alEffectf(effect, AL_EAXREVERB_HFREFERENCE, p.flHFReference);
    alEffectf(effect, AL_EAXREVERB_LFREFERENCE, p.flLFReference);
    alEffectf(effect, AL_EAXREVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    alEffecti(effect, AL_EAXREVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
}

// The plain reverb has no echo, modulation or panning, and no low-frequency band.
void ReverbLoadStandard(ALuint effect, const EFXEAXREVERBPROPERTIES& p, float timeScale) {
    alEffectf(effect, AL_REVERB_DENSITY, p.flDensity);
    alEffectf(effect, AL_REVERB_DIFFUSION, p.flDiffusion);
    alEffectf(effect, AL_REVERB_GAIN, p.flGain);
    alEffectf(effect, AL_REVERB_GAINHF, p.flGainHF);
    // The same scaling as for EAX, but against the plain reverb's own limits.
    alEffectf(effect, AL_REVERB_DECAY_TIME,
              std::clamp(p.flDecayTime * timeScale, AL_REVERB_MIN_DECAY_TIME, AL_REVERB_MAX_DECAY_TIME));
    alEffectf(effect, AL_REVERB_DECAY_HFRATIO, p.flDecayHFRatio);
    alEffectf(effect, AL_REVERB_REFLECTIONS_GAIN, p.flReflectionsGain);
    alEffectf(effect, AL_REVERB_REFLECTIONS_DELAY,
              std::clamp(p.flReflectionsDelay * timeScale, AL_REVERB_MIN_REFLECTIONS_DELAY,
                         AL_REVERB_MAX_REFLECTIONS_DELAY));
    alEffectf(effect, AL_REVERB_LATE_REVERB_GAIN, p.flLateReverbGain);
    alEffectf(effect, AL_REVERB_LATE_REVERB_DELAY,
              std::clamp(p.flLateReverbDelay * timeScale, AL_REVERB_MIN_LATE_REVERB_DELAY,
                         AL_REVERB_MAX_LATE_REVERB_DELAY));
    alEffectf(effect, AL_REVERB_AIR_ABSORPTION_GAINHF, p.flAirAbsorptionGainHF);
    alEffectf(effect, AL_REVERB_ROOM_ROLLOFF_FACTOR, p.flRoomRolloffFactor);
    alEffecti(effect, AL_REVERB_DECAY_HFLIMIT, p.iDecayHFLimit);
}

} // namespace

// The slot drops its effect and goes first, then the effect. Each id is tested because Create also
// destroys half-built objects through here. OpenAL Soft does not delete a slot a source still
// sends to, so take sources out with SendToReverb(nullptr) beforehand.
PlatAudioReverb::~PlatAudioReverb() {
    if (mSlot) {
        alAuxiliaryEffectSloti(mSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
        alDeleteAuxiliaryEffectSlots(1, &mSlot);
    }
    if (mEffect) {
        alDeleteEffects(1, &mEffect);
    }
    // Empties the error state, so that the next caller does not take a failure from here for its
    // own.
    PlatAudioTakeError();
}

// Builds the slot, then the effect, then settles the effect's type. On any failure the unique_ptr
// releases what was made so far, and `error` may be null if the reason is not wanted.
std::unique_ptr<PlatAudioReverb> PlatAudioReverb::Create(const PlatAudioDevice& device, int32_t* error) {
    auto fail = [error](int32_t code) -> std::unique_ptr<PlatAudioReverb> {
        if (error) {
            *error = code;
        }
        return nullptr;
    };
    if (!device.IsStarted()) {
        return fail(kPlatAudioInvalidContext);
    }
    if (!device.HasEffects()) {
        return fail(kPlatAudioUnsupported);
    }
    // An error left by earlier calls would otherwise be blamed on the slot's creation.
    PlatAudioTakeError();
    std::unique_ptr<PlatAudioReverb> reverb(new PlatAudioReverb());
    alGenAuxiliaryEffectSlots(1, &reverb->mSlot);
    if (const int32_t code = PlatAudioTakeError()) {
        // The id goes back to 0 so the destructor does not delete a name that was never made.
        reverb->mSlot = 0;
        return fail(code);
    }
    alGenEffects(1, &reverb->mEffect);
    if (const int32_t code = PlatAudioTakeError()) {
        reverb->mEffect = 0;
        return fail(code);
    }
    // Setting the type is the test for EAX support: a mixer without it reports an error, and
    // reading that error also clears it for the plain attempt below. The result must be
    // remembered, since the two parameter sets share numbers with different meanings: 5 is the
    // decay time in the plain reverb but the low-frequency gain in EAX.
    alEffecti(reverb->mEffect, AL_EFFECT_TYPE, AL_EFFECT_EAXREVERB);
    reverb->mEaxReverb = PlatAudioTakeError() == kPlatAudioOk;
    if (!reverb->mEaxReverb) {
        alEffecti(reverb->mEffect, AL_EFFECT_TYPE, AL_EFFECT_REVERB);
        if (const int32_t code = PlatAudioTakeError()) {
            return fail(code);
        }
    }
    if (error) {
        *error = kPlatAudioOk;
    }
    return reverb;
}

// Valid indexes are 0 to 25. A NaN timeScale has to be stopped here because std::clamp would let
// it through. A refused argument leaves effect, slot and mPreset untouched.
int32_t PlatAudioReverb::LoadPreset(int32_t index, float timeScale) {
    if (index < 0 || index >= kPresetCount || !std::isfinite(timeScale) || timeScale <= 0.0f) {
        return kPlatAudioInvalidValue;
    }
    PlatAudioTakeError();
    if (mEaxReverb) {
        ReverbLoadEax(mEffect, kReverbPresets[index], timeScale);
    } else {
        ReverbLoadStandard(mEffect, kReverbPresets[index], timeScale);
    }
    // The slot takes a copy of the effect as it is now.
    alAuxiliaryEffectSloti(mSlot, AL_EFFECTSLOT_EFFECT, static_cast<ALint>(mEffect));
    // One read covers the whole run of calls, since OpenAL keeps the first error until it is
    // asked. mPreset changes only if all of them passed.
    const int32_t code = PlatAudioTakeError();
    if (code == kPlatAudioOk) {
        mPreset = index;
    }
    return code;
}

// Only the slot is emptied. The effect object keeps its parameters, so GetDecayTime still answers
// with the last loaded decay while GetPreset gives -1.
int32_t PlatAudioReverb::Clear() {
    alAuxiliaryEffectSloti(mSlot, AL_EFFECTSLOT_EFFECT, AL_EFFECT_NULL);
    mPreset = -1;
    return PlatAudioTakeError();
}

// Reads the effect object and not the preset table, so the answer includes the scaling and the
// clamping. It stays 0 when the mixer refuses the question.
float PlatAudioReverb::GetDecayTime() const {
    ALfloat decay = 0.0f;
    alGetEffectf(mEffect, mEaxReverb ? AL_EAXREVERB_DECAY_TIME : AL_REVERB_DECAY_TIME, &decay);
    PlatAudioTakeError();
    return decay;
}
