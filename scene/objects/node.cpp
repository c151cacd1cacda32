#include "scene/objects/node.h"

#include "foundation/maths/matrix43.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"

KvNode::KvNode() {
    mTypeCode = kTypeCode;
}

KvNode::~KvNode() = default;

bool KvNode::Read(KvBinaryReader& in) {
    return ReadNode(in, 0);
}

bool KvNode::ReadNode(KvBinaryReader& in, int depth) {
    mChildren.clear();
    if (!KvNamedObject::Read(in)) {
        return false;
    }
    const uint32_t count = in.ReadU32();
    // A child is at least its type code and an empty named-object part.
    if (!in.CheckCount(count, 16, kMaxChildren) || (count > 0 && depth >= kMaxDepth)) {
        in.ReportDamage("KvNode");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        // Only plain nodes are streamed children so far; an unknown body has no length to skip.
        if (in.ReadU32() != kTypeCode) {
            in.ReportDamage("KvNode child");
            mChildren.clear();
            return false;
        }
        auto child = std::make_unique<KvNode>();
        if (!child->ReadNode(in, depth + 1)) {
            mChildren.clear();
            return false;
        }
        AddChild(std::move(child));
    }
    return in.Ok();
}

bool KvNode::Write(KvBinaryWriter& out) const {
    KvNamedObject::Write(out);
    out.WriteU32(GetChildCount());
    for (const auto& child : mChildren) {
        out.WriteU32(child->GetNodeKind());
        child->Write(out);
    }
    return true;
}

bool KvNode::ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) {
    (void)a;
    (void)b;
    KvString modelName;
    ReadKvString(in, modelName);
    KvMatrix43 placement;
    for (float& f : placement.m) {
        f = in.ReadF32();
    }
    if (!in.Ok()) {
        return false;
    }
    if (!mModelName.IsAllocated()) {
        mModelName = modelName;
    }
    KvVector3 scale;
    placement.GetTranslation(mLocalPosition);
    mLocalScale = placement.GetScale(scale).x;
    placement.RemoveScale();
    KvMatrix33 rotation(placement.m[0], placement.m[1], placement.m[2], placement.m[3], placement.m[4],
                        placement.m[5], placement.m[6], placement.m[7], placement.m[8]);
    KvQuaternion q;
    q.SetFromMatrix(rotation);
    SetLocalRotationQuat(q);
    return true;
}

void KvNode::SetControllerFlag(uint8_t value) {
    for (const auto& child : mChildren) {
        child->SetControllerFlag(value);
    }
}

void KvNode::SetControllerFlagB(uint8_t value, uint8_t recursive) {
    if (recursive) {
        for (const auto& child : mChildren) {
            child->SetControllerFlagB(value, recursive);
        }
    }
}

void KvNode::RestartControllers(uint8_t recursive) {
    if (recursive) {
        for (const auto& child : mChildren) {
            child->RestartControllers(recursive);
        }
    }
}

void KvNode::SetControllerRestartMode(uint32_t mode, uint8_t recursive) {
    if (recursive) {
        for (const auto& child : mChildren) {
            child->SetControllerRestartMode(mode, recursive);
        }
    }
}

void KvNode::RequestControllerRestart(uint8_t value, uint8_t recursive) {
    if (recursive) {
        for (const auto& child : mChildren) {
            child->RequestControllerRestart(value, recursive);
        }
    }
}

void KvNode::ClearAnimation() {
    for (const auto& child : mChildren) {
        child->ClearAnimation();
    }
}

void KvNode::SetLocalRotationQuat(const KvQuaternion& rotation) {
    mLocalRotation.SetFromQuaternion(rotation);
    mLocalRotation.Transpose();
}

KvQuaternion& KvNode::GetLocalRotationQuat(KvQuaternion& out) const {
    KvMatrix33 m = mLocalRotation;
    m.Transpose();
    out.SetFromMatrix(m);
    return out;
}

void KvNode::UpdateTransform() {
    if (mParent) {
        KvVector3 turned;
        Vector3TimesMatrix33(turned, mLocalPosition, mParent->mWorldRotation);
        mWorldPosition = mParent->mWorldPosition + turned * mParent->mWorldScale;
        Matrix33Multiply(mWorldRotation, mLocalRotation, mParent->mWorldRotation);
        mWorldScale = mLocalScale * mParent->mWorldScale;
    } else {
        mWorldPosition = mLocalPosition;
        mWorldRotation = mLocalRotation;
        mWorldScale = mLocalScale;
    }
    for (const auto& child : mChildren) {
        child->UpdateTransform();
    }
}

void KvNode::AddChild(std::unique_ptr<KvNode> child) {
    child->mParent = this;
    mChildren.push_back(std::move(child));
}
