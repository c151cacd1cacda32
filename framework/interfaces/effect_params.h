#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class KvSimController;

// Room id a 3D sound caches before its room is looked up, and the one it caches for no room.
inline constexpr uint16_t kSoundRoomNotLookedUp = 0xFFFF;
inline constexpr uint16_t kSoundRoomNone = 0xFFF;

// How one sound is heard: its distances, gains, volumes, motion and the room it is in. Its owner
// fills it, the device takes a copy of it whole, and the sound propagation through the rooms works
// on copies of its own.
struct KvEffectParams {
    // The device's minimum distance, up to which the sound is not attenuated; the reference
    // distance of the propagation and of the software attenuation too.
    float mReferenceDistance = 0.0f;
    // The device's maximum distance, beyond which it attenuates the sound no further.
    float mDeviceMaxDistance = 10000.0f;
    // The straight-line distance beyond which the propagation no longer carries the sound (its
    // rolloff); the device never sees it.
    float mMaxDistance = 2000.0f;
    // The two propagation gains, 0 to 1; the sound is heard at their sum, clamped to 1.
    float mGain = 1.0f;
    float mSecondOutput = 1.0f;
    // The sound's own linear volume, from the sound-volume data.
    float mVolume = 1.0f;
    // The final linear volume, 0 to 1, that goes to the device.
    float mOutputVolume = 1.0f;
    // Engine units per second.
    KvVector3 mVelocity;
    uint16_t mSourceRoomId = kSoundRoomNotLookedUp;
    KvVector3 mSourcePosition;
    // Set by the owner and carried for the propagation.
    uint8_t mFlag = 0;
    uint32_t mValue = 0;
    // The controller the sound follows, for the propagation to know the listener's own sounds;
    // never stored or sent.
    const KvSimController* mOwner = nullptr;
};
