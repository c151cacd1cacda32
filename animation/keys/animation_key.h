#pragma once

#include <cstdint>
#include <memory>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

class KvBinaryReader;
class KvBinaryWriter;

// A timed key of an animated node's track. The kind is not part of the key's own stream: the
// track writes it in front of every key, and CreateAnimationKey makes the key back from it.
class AnimationKey {
public:
    enum : uint32_t {
        kKindPositionStep = 1,
        kKindRotationStep = 2,
        kKindPosition = 3,
        kKindRotation = 4,
        kKindTcbPosition = 5,
    };

    explicit AnimationKey(uint32_t kind) : keyKind(kind) {}
    virtual ~AnimationKey() = default;
    AnimationKey(const AnimationKey&) = delete;
    AnimationKey& operator=(const AnimationKey&) = delete;

    // u32 tag and f32 time, then what the kind adds.
    virtual bool Read(KvBinaryReader& in);
    virtual bool Write(KvBinaryWriter& out) const;
    // The time span of a track of `count` keys whose first key this is; false for the kinds
    // that report none (the track's range is then left as it was).
    virtual bool GetTimeRange(uint32_t count, AnimationKey* const* keys, float& first, float& last);
    // The value between this key (t = 0) and `next` (t = 1).
    virtual void Interpolate(KvVector3& out, float t, const AnimationKey& next) const;
    virtual void Interpolate(KvQuaternion& out, float t, const AnimationKey& next) const;
    // The key's own value, where a sample falls on or beyond it.
    virtual void GetValue(KvVector3& out) const { out = kVector3Zero; }
    virtual void GetValue(KvQuaternion& out) const { out = KvQuaternion(); }

    uint32_t keyTag = 0;
    const uint32_t keyKind;
    float keyTime = 0.0f;
};

// Kinds 1 and 2 keep their data but neither report a range nor interpolate.
class PositionKeyStep : public AnimationKey {
public:
    PositionKeyStep() : AnimationKey(kKindPositionStep) {}
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    using AnimationKey::GetValue;
    void GetValue(KvVector3& out) const override { out = value; }

    KvVector3 value;

protected:
    explicit PositionKeyStep(uint32_t kind) : AnimationKey(kind) {}
};

class RotationKeyStep : public AnimationKey {
public:
    RotationKeyStep() : AnimationKey(kKindRotationStep) {}
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    using AnimationKey::GetValue;
    void GetValue(KvQuaternion& out) const override { out = rotation; }

    KvVector3 value;
    KvQuaternion rotation;

protected:
    explicit RotationKeyStep(uint32_t kind) : AnimationKey(kind) {}
};

class PositionKey : public PositionKeyStep {
public:
    PositionKey() : PositionKeyStep(kKindPosition) {}
    bool GetTimeRange(uint32_t count, AnimationKey* const* keys, float& first, float& last) override;
    using AnimationKey::Interpolate;
    void Interpolate(KvVector3& out, float t, const AnimationKey& next) const override;
};

class RotationKey : public RotationKeyStep {
public:
    RotationKey() : RotationKeyStep(kKindRotation) {}
    bool GetTimeRange(uint32_t count, AnimationKey* const* keys, float& first, float& last) override;
    using AnimationKey::Interpolate;
    // Spherical, along the shorter arc.
    void Interpolate(KvQuaternion& out, float t, const AnimationKey& next) const override;
};

// A new key of that kind, or null for a kind no track takes.
std::unique_ptr<AnimationKey> CreateAnimationKey(uint32_t kind);
