#pragma once

#include <cstdint>
#include <vector>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"

class KvBinaryReader;
class KvBinaryWriter;

// One stored frame of a baked motion: the root position and one rotation per bone, held either
// as floats or, compressed, as 16-bit ten-thousandths.
class MotionKeyRecord {
public:
    // Bones one record may hold; the bytes left bound it first.
    static constexpr int32_t kMaxBones = 1024;
    static constexpr float kPackScale = 10000.0f;

    MotionKeyRecord() = default;

    // Allocates the rotations of the chosen form, each the identity.
    void Init(int32_t boneCountIn, bool compressedIn);
    bool SetRotation(int32_t bone, const KvQuaternion& q);
    bool GetRotation(int32_t bone, KvQuaternion& out) const;

    // u32 frame, u32 bone count, the root position and the rotations as floats. The form the
    // rotations are held in is the record's own; a count over the bytes left fails the read and
    // leaves no rotations.
    bool Read(KvBinaryReader& in);
    bool Write(KvBinaryWriter& out) const;

    static int16_t Pack(float component);
    static float Expand(int16_t stored);

    uint32_t frame = 0;
    int32_t boneCount = 0;
    KvVector3 rootPosition;
    uint8_t compressed = 0;
    std::vector<KvQuaternion> rotations;
    std::vector<int16_t> compactRotations;
};
