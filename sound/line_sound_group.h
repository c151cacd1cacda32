#pragma once

#include <array>
#include <cstdint>

#include "foundation/maths/segment.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

class IOruSoundMgr;
class IOruSoundObject;
class SetupFileSoundEntry;

// One piece of a sound line, with the sound it has while the listener is near.
struct LineSoundSegment {
    KvSegment mSegment;
    KvVector3 mDirection{};
    KvVector3 mClosest{};
    float mDistanceSquared = 0.0f;
    IOruSoundObject* mSound = nullptr;
};

// A sound that runs along a line of points (a river, a road) and follows the listener along it:
// the one or two pieces nearest to him sound, each at its point nearest to him.
class LineSoundGroup {
public:
    static constexpr int32_t kMaxSegments = 40;
    // Farther than this (80 units, squared) a piece is silent.
    static constexpr float kAudibleSquared = 6400.0f;
    // Neighbouring pieces play at slightly different rates, so that they do not sound as one.
    static constexpr int32_t kEvenFrequency = 22050;
    static constexpr int32_t kOddFrequency = 21050;

    // `file` is the bare file name the sound tables know; `sounds` makes and takes back the sounds.
    LineSoundGroup(IOruSoundMgr& sounds, const SetupFileSoundEntry& record, const char* file);
    ~LineSoundGroup();
    LineSoundGroup(const LineSoundGroup&) = delete;
    LineSoundGroup& operator=(const LineSoundGroup&) = delete;

    void Update(const KvVector3& listener);

    int32_t GetSegmentCount() const { return mCount; }
    const LineSoundSegment& GetSegment(int32_t i) const { return mSegments[static_cast<size_t>(i)]; }
    float GetEndMargin() const { return mEndMargin; }

private:
    KvVector3 SoundPoint(const LineSoundSegment& segment) const;

    IOruSoundMgr& mSounds;
    int32_t mCount = 0;
    float mEndMargin = 0.0f;
    float mEndMarginSquared = 0.0f;
    KvString mFile;
    float mVolume = 1.0f;
    uint8_t mNoise = 0;
    std::array<LineSoundSegment, kMaxSegments> mSegments{};
};
