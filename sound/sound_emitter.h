#pragma once

#include <array>
#include <cstdint>

#include "foundation/maths/vector.h"
#include "sound/sound_object.h"

class SetupFileSoundEntry;

// The room a placed sound at `point` is heard in, as its parameters keep it.
uint16_t OruSoundRoomAt(const KvVector3& point);

// A mission sound that plays now and then at a random one of its points. A paired record also
// picks a target among its second points each time; the sound loops at its current point until
// the next interval, since nothing yet says how it should travel there.
class OruSoundEmitter final : public OruSoundObject {
public:
    static constexpr int32_t kMaxPoints = 10;
    // What an emitter waits at least between two plays, in seconds.
    static constexpr float kShortestInterval = 3.0f;
    // An interval this long means the emitter never plays.
    static constexpr float kNeverInterval = 10000.0f;

    // `file` is the bare file name the sound tables know.
    OruSoundEmitter(OruSoundMgr& manager, const SetupFileSoundEntry& record, const char* file);
    ~OruSoundEmitter() override;

    void Update(float elapsed) override;

    int32_t GetFirstCount() const { return mFirstCount; }
    int32_t GetSecondCount() const { return mSecondCount; }
    const KvVector3& GetFirstPoint(int32_t i) const { return mFirstPoints[static_cast<size_t>(i)]; }
    const KvVector3& GetSecondPoint(int32_t i) const { return mSecondPoints[static_cast<size_t>(i)]; }
    const KvVector3& GetCurrentPoint() const { return mCurrent; }
    float GetCountdown() const { return mWait; }

private:
    int32_t mFirstCount = 0;
    int32_t mSecondCount = 0;
    std::array<KvVector3, kMaxPoints> mFirstPoints{};
    std::array<KvVector3, kMaxPoints> mSecondPoints{};
    std::array<uint16_t, kMaxPoints> mFirstRooms{};
    std::array<uint16_t, kMaxPoints> mSecondRooms{};
    KvVector3 mCurrent{};
    KvVector3 mTarget{};
    KvVector3 mDirection{};
    float mSpeed = 0.0f;
    float mDistance = 0.0f;
    float mMinimum = 0.0f;
    float mMaximum = 0.0f;
    float mWait = 0.0f;
};
