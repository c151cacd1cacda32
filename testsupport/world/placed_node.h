#pragma once

#include "world/render/world_object.h"

// A scene node that stands where a test puts it, unrotated and unscaled.
class TsPlacedNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return mPosition; }
    KvQuaternion GetLocalOrientation() const override { return {}; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    KvVector3 mPosition;
};
