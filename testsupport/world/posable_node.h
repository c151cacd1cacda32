#pragma once

#include <map>
#include <string>

#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "world/render/world_object.h"

// A model node that keeps the transform it is given, knows its parent and has helper points by
// name (unrotated); what a test's stand-in model needs to be posed by the object it belongs to.
class TsPosableNode : public IKvNode {
public:
    KvVector3 GetLocalPosition() const override { return mPosition; }
    KvQuaternion GetLocalOrientation() const override { return mOrientation; }
    float GetLocalScale() const override { return 1.0f; }
    void UpdateWorldTransform() override {}
    void SetLocalTransform(const KvVector3& position, const KvQuaternion& orientation, float) override {
        mPosition = position;
        mOrientation = orientation;
    }
    IKvNode* GetParentNode() const override { return mParent; }
    bool FindHelperPoint(const KvString& name, KvVector3& position,
                         KvQuaternion& orientation) const override {
        const auto found = mHelpers.find(name.Chars());
        if (found == mHelpers.end()) {
            return false;
        }
        position = found->second;
        orientation = KvQuaternion();
        return true;
    }

    KvVector3 mPosition;
    KvQuaternion mOrientation;
    IKvNode* mParent = nullptr;
    std::map<std::string, KvVector3> mHelpers;
};
