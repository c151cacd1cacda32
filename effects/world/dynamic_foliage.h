#pragma once

#include <cstdint>

class KvCamera;
struct KvVector3;

// The map's plants that bend as the viewer passes. Until the foliage is built the map set-up
// makes none.
class DynamicFoliage {
public:
    void SetDetail(int32_t level) { mDetail = level; }
    void Draw(const KvVector3& viewPosition, KvCamera* camera) { (void)viewPosition, (void)camera; }
    void ReleaseDeviceObjects() {}
    void RestoreDeviceObjects() {}

    int32_t mDetail = 1;
};
