#pragma once

#include <cstdint>

#include "foundation/maths/bounding_box.h"

// The voxel partition of a room. Only the indoor/outdoor kind and the span are kept so far; the
// voxels themselves are filled here when the partition is built.
class KvPartitionGroup {
public:
    virtual ~KvPartitionGroup() = default;
    // 0 indoor, 1 outdoor.
    virtual int32_t GetKind() const = 0;
    virtual void Initialize(const KvVector3& min, const KvVector3& max) {
        mMin = min;
        mMax = max;
    }
    virtual void Reset() { mMin = mMax = KvVector3(); }

    KvVector3 mMin;
    KvVector3 mMax;
};

class KvIndoorPartitionGroup final : public KvPartitionGroup {
public:
    int32_t GetKind() const override { return 0; }
};

class KvOutdoorPartitionGroup final : public KvPartitionGroup {
public:
    int32_t GetKind() const override { return 1; }
};
