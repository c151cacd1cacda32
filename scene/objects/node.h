#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/maths/matrix33.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "scene/objects/named_object.h"

// The inner node of a scene graph: a placed object that owns its child nodes and passes
// transform updates and the animation broadcasts down to them.
class KvNode : public KvNamedObject {
public:
    static constexpr uint32_t kTypeCode = 6;
    // Children a node stream may hold; a deeper or wider tree is damaged data.
    static constexpr uint32_t kMaxChildren = 4096;
    static constexpr int kMaxDepth = 64;

    KvNode();
    ~KvNode() override;
    KvNode(const KvNode&) = delete;
    KvNode& operator=(const KvNode&) = delete;

    // The named-object part, then u32 child count and each child as u32 type code and body.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The type code of the class, which a parent writes in front of the child: the type code
    // field is whatever the stream held.
    virtual uint32_t GetNodeKind() const { return kTypeCode; }
    // The placement record of the model files: the model name (kept when none is set yet) and a
    // 4x3 matrix of rotation and scale rows and the translation. The two loader arguments are
    // for subclasses.
    virtual bool ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b);

    // Broadcasts down the tree to the animation controllers below this node.
    virtual void SetControllerFlag(uint8_t value);
    virtual void SetControllerFlagB(uint8_t value, uint8_t recursive);
    virtual void RestartControllers(uint8_t recursive);
    virtual void SetControllerRestartMode(uint32_t mode, uint8_t recursive);
    virtual void RequestControllerRestart(uint8_t value, uint8_t recursive);
    virtual void ClearAnimation();

    void SetLocalPosition(const KvVector3& position) { mLocalPosition = position; }
    // Stored transposed, so GetLocalRotationQuat gives the same rotation back.
    void SetLocalRotationQuat(const KvQuaternion& rotation);
    void SetLocalScale(float scale) { mLocalScale = scale; }
    const KvVector3& GetLocalPosition() const { return mLocalPosition; }
    KvQuaternion& GetLocalRotationQuat(KvQuaternion& out) const;
    float GetLocalScale() const { return mLocalScale; }
    const KvVector3& GetWorldPosition() const { return mWorldPosition; }
    const KvMatrix33& GetWorldRotation() const { return mWorldRotation; }
    float GetWorldScale() const { return mWorldScale; }

    // The world placement from the parent's, then every child's.
    virtual void UpdateTransform();

    void AddChild(std::unique_ptr<KvNode> child);
    uint32_t GetChildCount() const { return static_cast<uint32_t>(mChildren.size()); }
    KvNode* GetChild(uint32_t i) const { return mChildren[i].get(); }
    KvNode* GetParent() const { return mParent; }

    KvString mModelName;

protected:
    bool ReadNode(KvBinaryReader& in, int depth);

private:
    KvVector3 mLocalPosition;
    KvMatrix33 mLocalRotation;
    float mLocalScale = 1.0f;
    KvVector3 mWorldPosition;
    KvMatrix33 mWorldRotation;
    float mWorldScale = 1.0f;
    KvNode* mParent = nullptr;
    std::vector<std::unique_ptr<KvNode>> mChildren;
};
