/*
 * Stores the rotations of one frame either as floats or as four 16-bit numbers per bone, and
 * converts between the two. Init picks the form and sizes the matching array; SetRotation and
 * GetRotation hide the choice from callers. Read and Write go through them too, so the stream
 * holds floats in both cases and the compressed flag must be chosen before reading.
 */
#include "animation/motion/motion_key_record.h"

#include <cmath>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

int16_t MotionKeyRecord::Pack(float component) {
    // Truncates toward zero; a component no rotation has (or not a number) saturates instead of
    // overflowing the 16 bits.
    const double scaled = static_cast<double>(component) * kPackScale;
    // Written as a negated test so that a NaN, which fails every comparison, also lands here and
    // becomes 0.
    if (!(scaled > -32768.0)) {
        return scaled != scaled ? 0 : INT16_MIN;
    }
    if (scaled >= 32767.0) {
        return INT16_MAX;
    }
    const double truncated = std::trunc(scaled);
    // An expanded value lies just short of its ten-thousandth as a float; it must pack to the
    // same number again, or every save of a packed clip would lose a step.
    const double away = truncated + (scaled < 0.0 ? -1.0 : 1.0);
    // The float 0.7071f scales to about 7070.9997 and truncates to 7070; the next number away from
    // zero, 7071, expands to that same float and is kept. For 0.70710678f the neighbour 7072
    // expands to something else, so 7071 stands.
    if (away >= -32768.0 && away <= 32767.0 && Expand(static_cast<int16_t>(away)) == component) {
        return static_cast<int16_t>(away);
    }
    return static_cast<int16_t>(truncated);
}

float MotionKeyRecord::Expand(int16_t stored) {
    // Divided as a double and rounded once, so equal numbers give equal floats and Pack may
    // compare with ==.
    return static_cast<float>(stored / static_cast<double>(kPackScale));
}

void MotionKeyRecord::Init(int32_t boneCountIn, bool compressedIn) {
    boneCount = boneCountIn < 0 ? 0 : boneCountIn;
    compressed = compressedIn ? 1 : 0;
    // Both arrays are emptied, so after a change of form no rotations of the old one remain.
    rotations.clear();
    compactRotations.clear();
    const size_t n = static_cast<size_t>(boneCount);
    if (compressed) {
        compactRotations.assign(n * 4, 0);
        for (size_t i = 0; i < n; ++i) {
            // The fourth number is w; 10000 expands to 1, which makes the rotation the identity.
            compactRotations[i * 4 + 3] = static_cast<int16_t>(kPackScale);
        }
    } else {
        rotations.assign(n, KvQuaternion());
    }
}

bool MotionKeyRecord::SetRotation(int32_t bone, const KvQuaternion& q) {
    if (bone < 0 || bone >= boneCount) {
        return false;
    }
    const size_t i = static_cast<size_t>(bone);
    if (compressed) {
        compactRotations[i * 4 + 0] = Pack(q.x);
        compactRotations[i * 4 + 1] = Pack(q.y);
        compactRotations[i * 4 + 2] = Pack(q.z);
        compactRotations[i * 4 + 3] = Pack(q.w);
    } else {
        rotations[i] = q;
    }
    return true;
}

bool MotionKeyRecord::GetRotation(int32_t bone, KvQuaternion& out) const {
    // A refused index leaves out untouched.
    if (bone < 0 || bone >= boneCount) {
        return false;
    }
    const size_t i = static_cast<size_t>(bone);
    if (compressed) {
        out = KvQuaternion(Expand(compactRotations[i * 4 + 0]), Expand(compactRotations[i * 4 + 1]),
                           Expand(compactRotations[i * 4 + 2]), Expand(compactRotations[i * 4 + 3]));
    } else {
        out = rotations[i];
    }
    return true;
}

bool MotionKeyRecord::Read(KvBinaryReader& in) {
    frame = in.ReadU32();
    const uint32_t count = in.ReadU32();
    ReadVector3(in, rootPosition);
    // Checked after the root position is read, so that 16 bytes per bone are compared with what is
    // left for the rotations alone.
    if (!in.CheckCount(count, 16, kMaxBones)) {
        in.ReportDamage("MotionKeyRecord bone count");
        Init(0, compressed != 0);
        return false;
    }
    // Sizes the arrays first, because SetRotation refuses bones at or beyond boneCount.
    Init(static_cast<int32_t>(count), compressed != 0);
    for (int32_t bone = 0; bone < boneCount; ++bone) {
        KvQuaternion q;
        ReadFloat4(in, q);
        SetRotation(bone, q);
    }
    return in.Ok();
}

bool MotionKeyRecord::Write(KvBinaryWriter& out) const {
    out.WriteU32(frame);
    out.WriteU32(static_cast<uint32_t>(boneCount));
    WriteVector3(out, rootPosition);
    for (int32_t bone = 0; bone < boneCount; ++bone) {
        KvQuaternion q;
        GetRotation(bone, q);
        WriteFloat4(out, q);
    }
    return true;
}
