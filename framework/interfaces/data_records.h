#pragma once

#include <cstdint>

#include "foundation/files/file_name.h"
#include "foundation/strings/string.h"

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
