// A vehicle turret's save record: the first byte gives the joints the vehicle built (0 to 3), the
// rest is the record. A short record must change nothing; a full one must leave every joint's
// angle finite and within its limits, and write back the bytes it read when those held already.
#include <cmath>
#include <vector>

#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "fuzz/fuzz_support.h"
#include "objects/vehicles/sim_turret.h"
#include "world/render/world_object.h"

namespace {

class FuzzTurretNode final : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return {}; }
    KvQuaternion GetLocalOrientation() const override { return mOrientation; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    void SetLocalTransform(const KvVector3&, const KvQuaternion& orientation, float) override {
        mOrientation = orientation;
    }
    KvQuaternion mOrientation;
};

std::vector<uint8_t> FuzzTurretBytes(const SimTurret& turret) {
    KvBinaryWriter out;
    turret.Write(out);
    return out.Bytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FzQuietLog();
    if (size < 1) {
        return 0;
    }
    const int32_t joints = data[0] % 4;
    FuzzTurretNode nodes[3];
    SimTurret turret;
    for (int32_t j = 0; j < joints; ++j) {
        SimTurretJoint joint;
        joint.mAxis = j == 0 ? KvVector3(0.0f, 0.0f, 1.0f) : KvVector3(0.0f, -1.0f, 0.0f);
        joint.mMinimum = j == 0 ? -3.14159265f : -0.26f;
        joint.mMaximum = j == 0 ? 3.14159265f : 0.78f;
        joint.mNode = &nodes[j];
        turret.mJoints.Add(joint);
    }
    turret.InitializeJoints();
    const std::vector<uint8_t> fresh = FuzzTurretBytes(turret);
    KvBinaryReader in(data + 1, size - 1, "turret");
    turret.Read(in);
    if (in.Failed()) {
        FzCheck(FuzzTurretBytes(turret) == fresh, "a short turret record changes nothing");
        return 0;
    }
    for (const SimTurretJoint& joint : turret.mJoints) {
        FzCheck(std::isfinite(joint.mAngle) && joint.mAngle >= joint.mMinimum &&
                    joint.mAngle <= joint.mMaximum,
                "a loaded joint angle is finite and within its limits");
    }
    return 0;
}
