#pragma once

#include "foundation/strings/string.h"
#include "world/render/world_object.h"

// A scene node that stands where a test puts it, unrotated and unscaled, with the name, property
// text and box a model node of a map would have. It notes being hidden.
class TsPlacedNode final : public IKvNode {
public:
    TsPlacedNode() = default;
    TsPlacedNode(const char* name, const char* propertyText, const KvVector3& position,
                 const KvBoundingBox& box)
        : mPosition(position), mName(name), mPropertyText(propertyText), mBox(box), mHasBox(true) {}

    KvVector3 GetLocalPosition() const override { return mPosition; }
    // With a swing set, the node turns about z by up to mSwingAngle over its animation.
    KvQuaternion GetLocalOrientation() const override {
        if (mSwingLength <= 0.0f) {
            return {};
        }
        return KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), mSwingAngle * mSwingTime / mSwingLength);
    }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    float GetAnimationLength() const override { return mSwingLength; }
    void SetAnimationTime(float time) override {
        mSwingTime = time < 0.0f ? 0.0f : (time > mSwingLength ? mSwingLength : time);
    }
    KvString GetName() const override { return mName; }
    KvString GetPropertyText() const override { return mPropertyText; }
    void SetHidden(bool hidden) override { mHidden = hidden; }
    bool GetBoundingBox(KvBoundingBox& box) const override {
        box = mBox;
        return mHasBox;
    }

    KvVector3 mPosition;
    KvString mName{""};
    KvString mPropertyText{""};
    KvBoundingBox mBox;
    bool mHasBox = false;
    bool mHidden = false;
    float mSwingLength = 0.0f;
    float mSwingAngle = 0.0f;
    float mSwingTime = 0.0f;
};

// The leaf of the door "d_0" of TsSyntheticRoomsMap, hinged at (10, 4.5), with box collision.
inline TsPlacedNode TsSyntheticDoorLeaf() {
    return TsPlacedNode("d_0<door>", "collision2d=box\r\ncollision3d=box\r\n", KvVector3(10.0f, 4.5f, 0.0f),
                        KvBoundingBox(KvVector3(-0.1f, 0.0f, 0.0f), KvVector3(-0.02f, 1.0f, 2.2f)));
}
