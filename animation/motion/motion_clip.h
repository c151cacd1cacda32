#pragma once

#include <cstdint>
#include <vector>

#include "animation/motion/motion_key_record.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"

// What a motion channel asks of the motion it plays.
class IMotionClip {
public:
    virtual int32_t GetLength() const = 0;
    virtual const KvString* GetName() const = 0;
    virtual void GetDisplacement(KvVector3& out) const = 0;
    virtual void GetSecondVector(KvVector3& out) const = 0;
    virtual uint32_t GetTag() const = 0;
    virtual int32_t GetKeyStep() const = 0;
    virtual uint32_t GetFlags() const = 0;

protected:
    ~IMotionClip() = default;
};

// One loaded motion: `length` frames, sampled every `keyStep` frames into key frames of a root
// position and one rotation per bone.
class MotionClip final : public IMotionClip {
public:
    // Frames one clip may hold; the stream's bytes left bound its key frames first.
    static constexpr uint32_t kMaxLength = 1u << 20;
    static constexpr uint32_t kMaxKeyStep = 1u << 16;

    MotionClip(uint32_t clipTagIn, int32_t keyStepIn, uint8_t packedRotationsIn);
    MotionClip(const MotionClip&) = delete;
    MotionClip& operator=(const MotionClip&) = delete;

    int32_t GetLength() const override { return length; }
    const KvString* GetName() const override { return &name; }
    void GetDisplacement(KvVector3& out) const override { out = displacement; }
    void GetSecondVector(KvVector3& out) const override { out = secondVector; }
    uint32_t GetTag() const override { return clipTag; }
    int32_t GetKeyStep() const override { return keyStep; }
    uint32_t GetFlags() const override { return flags; }

    void AllocateKeys(int32_t lengthIn, int32_t boneCount);
    // The key frame holding `frame`, or null outside the clip.
    MotionKeyRecord* GetKeyFrame(int32_t frame);
    const MotionKeyRecord* GetKeyFrame(int32_t frame) const;
    // The weight of `time` between its key frame and the next; the last span ends at the last
    // frame.
    float GetFraction(float time) const;
    // Frames between key frames are accepted and dropped.
    bool SetKeyPosition(int32_t frame, const KvVector3& position);
    bool SetKeyRotation(int32_t frame, int32_t boneIndex, const KvQuaternion& rotation);
    // Whether the frame falls between stored keys, so that setting it keeps nothing and succeeds:
    // a reader need not work out a value for it.
    bool SkipsFrame(int32_t frame) const;

    // u32 length, key count and key step, the key frames, the name and the two vectors. A key
    // step of 0, a length or key count the bytes left cannot hold fails the read and leaves
    // the clip without key frames.
    bool Read(KvBinaryReader& in);
    bool Write(KvBinaryWriter& out) const;

    int32_t length = 0;
    int32_t keyCount = 0;
    std::vector<MotionKeyRecord> keyFrames;
    KvString name;
    uint32_t clipTag;
    KvVector3 displacement;
    KvVector3 secondVector;
    int32_t keyStep;
    uint8_t packedRotations;
    uint32_t flags = 0;

private:
    MotionKeyRecord* KeyFrameToStore(int32_t frame, bool& skip);
};
