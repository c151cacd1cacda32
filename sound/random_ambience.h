#pragma once

#include <cstdint>

#include "foundation/maths/vector.h"

class IOruSimulationMgr;
class IOruSoundMgr;
class IOruSoundObject;
class KvRandom;
class SetupFileSoundEntry;

// A sound that strikes now and then at a random one of its points, heard later the farther the
// point is (sound travels 375 units a second); each strike tells the effects manager first, so
// that thunder's lightning comes before its rumble.
class RandomAmbience {
public:
    static constexpr int32_t kMaxPoints = 10;
    static constexpr float kSecondsPerUnit = 0.0026666666f;

    virtual ~RandomAmbience();
    RandomAmbience(const RandomAmbience&) = delete;
    RandomAmbience& operator=(const RandomAmbience&) = delete;

    virtual void Update(float elapsed);

    int32_t GetPointCount() const { return mPointCount; }
    float GetCountdown() const { return mCountdown; }
    const IOruSoundObject* GetSound() const { return mSound; }
    bool IsThunder() const { return mThunder != 0; }

protected:
    // A record without points makes no sound at all: there is nowhere to strike.
    RandomAmbience(IOruSoundMgr& sound, KvRandom& random, const IOruSimulationMgr& rooms,
                   const SetupFileSoundEntry& record, const char* name, float minDelay, float maxDelay,
                   bool thunder);

private:
    IOruSoundMgr& mSoundMgr;
    KvRandom& mRandom;
    int32_t mPointCount = 0;
    float mMinInterval = 0.0f;
    float mMaxInterval = 0.0f;
    float mMinDelay;
    float mMaxDelay;
    uint8_t mThunder;
    uint8_t mAmbient;
    KvVector3 mPoints[kMaxPoints];
    uint16_t mRooms[kMaxPoints] = {};
    float mCountdown = 0.0f;
    IOruSoundObject* mSound = nullptr;
};

// Thunder: "thunder" records, its sound well after the flash.
class ThunderAmbience final : public RandomAmbience {
public:
    ThunderAmbience(IOruSoundMgr& sound, KvRandom& random, const IOruSimulationMgr& rooms,
                    const SetupFileSoundEntry& record, const char* name)
        : RandomAmbience(sound, random, rooms, record, name, 2.25f, 2.75f, true) {}
};

// Other random effects of the world: "ambient_fx_" records.
class AmbientEffectAmbience final : public RandomAmbience {
public:
    AmbientEffectAmbience(IOruSoundMgr& sound, KvRandom& random, const IOruSimulationMgr& rooms,
                          const SetupFileSoundEntry& record, const char* name)
        : RandomAmbience(sound, random, rooms, record, name, 1.25f, 1.75f, false) {}
};
