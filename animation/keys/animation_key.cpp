/*
 * Stores, loads and blends the keys of an animation track. CreateAnimationKey makes an empty key
 * of the wanted kind, and Read then fills it in the same field order that Write uses. The base key
 * carries a tag and a time and has neutral answers for range and interpolation, which PositionKey
 * and RotationKey replace with real ones.
 */
#include "animation/keys/animation_key.h"

#include "animation/keys/tcb_position_key.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

bool AnimationKey::Read(KvBinaryReader& in) {
    keyTag = in.ReadU32();
    keyTime = in.ReadF32();
    return in.Ok();
}

bool AnimationKey::Write(KvBinaryWriter& out) const {
    out.WriteU32(keyTag);
    out.WriteF32(keyTime);
    return true;
}

// The base has no range to offer: it returns false and leaves both outputs untouched.
bool AnimationKey::GetTimeRange(uint32_t count, AnimationKey* const* keys, float& first, float& last) {
    (void)count;
    (void)keys;
    (void)first;
    (void)last;
    return false;
}

void AnimationKey::Interpolate(KvVector3& out, float t, const AnimationKey& next) const {
    (void)t;
    (void)next;
    out = kVector3Zero;
}

void AnimationKey::Interpolate(KvQuaternion& out, float t, const AnimationKey& next) const {
    (void)t;
    (void)next;
    out = KvQuaternion();
}

bool PositionKeyStep::Read(KvBinaryReader& in) {
    AnimationKey::Read(in);
    ReadVector3(in, value);
    return in.Ok();
}

bool PositionKeyStep::Write(KvBinaryWriter& out) const {
    AnimationKey::Write(out);
    WriteVector3(out, value);
    return true;
}

bool RotationKeyStep::Read(KvBinaryReader& in) {
    AnimationKey::Read(in);
    // The vector comes before the rotation in the stream. Write has to keep the same order.
    ReadVector3(in, value);
    ReadFloat4(in, rotation);
    return in.Ok();
}

bool RotationKeyStep::Write(KvBinaryWriter& out) const {
    AnimationKey::Write(out);
    WriteVector3(out, value);
    WriteFloat4(out, rotation);
    return true;
}

namespace {
// Reads just the two ends, so the keys must be sorted by time: 0, 10 and 25 give 0 and 25. A
// single key gives the same time twice, and an empty track returns false without setting the
// outputs.
bool TrackSpan(uint32_t count, AnimationKey* const* keys, float& first, float& last) {
    if (count == 0) {
        return false;
    }
    first = keys[0]->keyTime;
    last = keys[count - 1]->keyTime;
    return true;
}
} // namespace

bool PositionKey::GetTimeRange(uint32_t count, AnimationKey* const* keys, float& first, float& last) {
    return TrackSpan(count, keys, first, last);
}

// Here t is the fraction of the way to the next key and is not clamped. From 2 to 6 at 0.25 the
// result is 1.5 + 1.5 = 3.
void PositionKey::Interpolate(KvVector3& out, float t, const AnimationKey& next) const {
    KvVector3 to;
    next.GetValue(to);
    out = KvVector3((1.0f - t) * value.x + t * to.x, (1.0f - t) * value.y + t * to.y,
                    (1.0f - t) * value.z + t * to.z);
}

bool RotationKey::GetTimeRange(uint32_t count, AnimationKey* const* keys, float& first, float& last) {
    return TrackSpan(count, keys, first, last);
}

void RotationKey::Interpolate(KvQuaternion& out, float t, const AnimationKey& next) const {
    KvQuaternion to;
    next.GetValue(to);
    QuaternionSlerp(out, rotation, to, t);
}

// The caller owns the key, and must test for null, which an unknown kind returns.
std::unique_ptr<AnimationKey> CreateAnimationKey(uint32_t kind) {
    switch (kind) {
    case AnimationKey::kKindPositionStep:
        return std::make_unique<PositionKeyStep>();
    case AnimationKey::kKindRotationStep:
        return std::make_unique<RotationKeyStep>();
    case AnimationKey::kKindPosition:
        return std::make_unique<PositionKey>();
    case AnimationKey::kKindRotation:
        return std::make_unique<RotationKey>();
    case AnimationKey::kKindTcbPosition:
        return std::make_unique<TcbPositionKey>();
    default:
        return nullptr;
    }
}
