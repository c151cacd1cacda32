#pragma once

#include <cstdint>

#include "foundation/maths/matrix33.h"
#include "scene/objects/node.h"

// A node that turns its subtree towards the camera each time it is drawn: mode 0 on all axes,
// 1 about the node's z axis only, 2 along the camera's axes; any other mode keeps the rotation.
class KvBillboardNode : public KvNode {
public:
    KvBillboardNode() = default;

    // The node's stream, then the facing mode.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    bool ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) override;
    bool WritePlacement(KvBinaryWriter& out) const override;
    uint32_t GetModelRecordId() const override { return 48; }
    void Draw(KvCamera* camera, uint32_t category) override;
    void ComputeWorldTransform() override;

    // Sets the world rotation to the saved one turned towards the camera at `eye` with the
    // camera frame's axes, and updates the children.
    void FaceCamera(const KvVector3& eye, const KvVector3& forward, const KvVector3& up,
                    const KvVector3& right);

    uint32_t mFacingMode = 0;
    KvMatrix33 mSavedRotation;
};
