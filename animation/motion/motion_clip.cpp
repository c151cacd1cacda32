/*
 * Holds a motion sampled every keyStep frames and maps frame numbers to its key frames by integer
 * division. AllocateKeys or Read sets up length, keyStep and keyFrames together, and lookups and
 * stores rely on the three agreeing. Both setters go through KeyFrameToStore, which tells a frame
 * between keys from one that has no place in the clip. Read replaces the key step given at
 * construction but keeps the tag, the flags and the choice of packed rotations.
 */
#include "animation/motion/motion_clip.h"

#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

MotionClip::MotionClip(uint32_t clipTagIn, int32_t keyStepIn, uint8_t packedRotationsIn)
    : clipTag(clipTagIn), keyStep(keyStepIn < 1 ? 1 : keyStepIn), packedRotations(packedRotationsIn) {}

void MotionClip::AllocateKeys(int32_t lengthIn, int32_t boneCount) {
    length = lengthIn < 0 ? 0 : lengthIn;
    // Rounded up so that a partial last span still gets its key: 31 frames at step 4 give 7.75,
    // hence 8 keys, the last at frame 28.
    keyCount = static_cast<int32_t>(std::ceil(static_cast<double>(length) / keyStep));
    keyFrames.assign(static_cast<size_t>(keyCount), MotionKeyRecord());
    for (int32_t k = 0; k < keyCount; ++k) {
        keyFrames[static_cast<size_t>(k)].Init(boneCount, packedRotations != 0);
        keyFrames[static_cast<size_t>(k)].frame = static_cast<uint32_t>(k * keyStep);
    }
}

const MotionKeyRecord* MotionClip::GetKeyFrame(int32_t frame) const {
    if (frame < 0 || frame >= length || keyFrames.empty() || frame / keyStep >= keyCount) {
        return nullptr;
    }
    return &keyFrames[static_cast<size_t>(frame / keyStep)];
}

MotionKeyRecord* MotionClip::GetKeyFrame(int32_t frame) {
    // Casting const away is allowed because this overload runs on a clip that is not const.
    return const_cast<MotionKeyRecord*>(static_cast<const MotionClip*>(this)->GetKeyFrame(frame));
}

float MotionClip::GetFraction(float time) const {
    const float s = static_cast<float>(keyStep);
    const float k = std::trunc(time / s) * s;
    // Valid for times from 0 to just below length, where k stays below length and the last divisor
    // is positive. With length 31 and step 4, time 29 has k = 28; 28 + 4 passes the end, so the
    // weight is 1 / 3 instead of 1 / 4.
    if (k + s < static_cast<float>(length)) {
        return (time - k) / s;
    }
    return (time - k) / (static_cast<float>(length) - k);
}

bool MotionClip::SkipsFrame(int32_t frame) const {
    if (frame <= 0 || frame >= length || keyFrames.empty()) {
        return false;
    }
    // Below 2^24 both are whole floats and the float remainder is the integer one; it is asked
    // for every frame of every motion read.
    constexpr int32_t kWholeFloats = 1 << 24;
    if (keyStep > 0 && frame < kWholeFloats) {
        return frame % keyStep != 0;
    }
    return std::fmod(static_cast<float>(frame), static_cast<float>(keyStep)) != 0.0f;
}

// Gives the key frame, or null with skip telling why: true for a frame between keys, false for one
// the clip cannot store.
MotionKeyRecord* MotionClip::KeyFrameToStore(int32_t frame, bool& skip) {
    skip = false;
    if (frame < 0 || frame >= length || keyFrames.empty()) {
        return nullptr;
    }
    if (SkipsFrame(frame)) {
        skip = true;
        return nullptr;
    }
    // A clip read with fewer key frames than its length asks for has none for the last ones.
    if (frame / keyStep >= keyCount) {
        return nullptr;
    }
    return &keyFrames[static_cast<size_t>(frame / keyStep)];
}

bool MotionClip::SetKeyPosition(int32_t frame, const KvVector3& position) {
    bool skip;
    MotionKeyRecord* key = KeyFrameToStore(frame, skip);
    if (key) {
        key->rootPosition = position;
    }
    // A dropped frame counts as success, so a caller may set every frame in turn and treat false
    // as an error.
    return key || skip;
}

bool MotionClip::SetKeyRotation(int32_t frame, int32_t boneIndex, const KvQuaternion& rotation) {
    bool skip;
    MotionKeyRecord* key = KeyFrameToStore(frame, skip);
    if (key) {
        return key->SetRotation(boneIndex, rotation);
    }
    // The bone index is checked only by a key frame, so a dropped frame accepts any index.
    return skip;
}

bool MotionClip::Read(KvBinaryReader& in) {
    keyFrames.clear();
    keyCount = 0;
    const uint32_t storedLength = in.ReadU32();
    const uint32_t storedKeys = in.ReadU32();
    const uint32_t storedStep = in.ReadU32();
    // A key frame is at least its frame, bone count and root position.
    if (!in.Ok() || storedLength > kMaxLength || storedStep < 1 || storedStep > kMaxKeyStep ||
        !in.CheckCount(storedKeys, 20, kMaxLength)) {
        in.ReportDamage("MotionClip");
        length = 0;
        return false;
    }
    length = static_cast<int32_t>(storedLength);
    keyStep = static_cast<int32_t>(storedStep);
    keyFrames.resize(storedKeys);
    for (MotionKeyRecord& key : keyFrames) {
        // The stream does not say which form the rotations take, so it must be set before the
        // record reads and allocates them.
        key.compressed = packedRotations != 0 ? 1 : 0;
        if (!key.Read(in)) {
            break;
        }
    }
    keyCount = static_cast<int32_t>(storedKeys);
    ReadKvString(in, name);
    ReadVector3(in, displacement);
    ReadVector3(in, secondVector);
    // A name or vector cut short also discards the key frames already read; with length 0 as well,
    // GetKeyFrame then returns null for any frame.
    if (!in.Ok()) {
        keyFrames.clear();
        keyCount = 0;
        length = 0;
        return false;
    }
    return true;
}

bool MotionClip::Write(KvBinaryWriter& out) const {
    out.WriteU32(static_cast<uint32_t>(length));
    // Must equal keyFrames.size(): the loop below writes the vector, while Read takes this number
    // as the count of records to expect.
    out.WriteU32(static_cast<uint32_t>(keyCount));
    out.WriteU32(static_cast<uint32_t>(keyStep));
    for (const MotionKeyRecord& key : keyFrames) {
        key.Write(out);
    }
    WriteKvString(out, name);
    WriteVector3(out, displacement);
    WriteVector3(out, secondVector);
    return true;
}
