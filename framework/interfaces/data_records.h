#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"
#include "foundation/strings/wide_string.h"

// The playback values of one sound, as its category's volume file gives them.
struct SoundVolEntry {
    KvFileName mSoundName;
    float mIntensity = 100.0f;
    float mVolume = 1.0f;
    float mLength = 0.0f;
    float mMinDistance = 1.0f;
    float mMaxDistance = 2000.0f;
    float mRolloff = 2000.0f;
    uint8_t mAmbient = 0;
    // Filled by the data manager: the order in which it first met the name, and the category.
    uint32_t mRunningNumber = 0;
    uint32_t mCategory = 0;
};

// The fastest completion of one mission.
struct BestTimeRecord {
    KvString mMissionFileName;
    KvString mPlayer;
    float mTime = 0.0f;
};

// How one soldier shot with one kind of weapon over a mission.
struct OruShooterCounts {
    uint16_t mShots = 0;
    // Hits on and kills of soldiers of another side; friendly kills are of the own side.
    uint16_t mHits = 0;
    uint16_t mKills = 0;
    uint16_t mFriendlyKills = 0;
};

// A soldier's shooting over the last mission: gun shots, thrown and placed explosives, and the
// name shown for him.
struct ShooterRecord {
    OruShooterCounts mGunfire;
    OruShooterCounts mExplosives;
    KvWString mName;
};
