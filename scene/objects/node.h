#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/quaternion.h"
#include "foundation/maths/vector.h"
#include "render/images/color.h"
#include "render/objects/scene_object.h"
#include "world/render/world_object.h"

class KvSubMesh;
class KvGeometryObject;
struct KvMountPoint;

// The simulation asks a node for its box by the very name and argument the scene object answers
// with a box of another meaning, so one class cannot answer both: the node answers the
// simulation's question here, under a name of its own.
class KvNodeSimulationFace : public IKvNode {
public:
    bool GetBoundingBox(KvBoundingBox& box) const final { return GetModelBoundingBox(box); }

protected:
    virtual bool GetModelBoundingBox(KvBoundingBox& box) const = 0;
    ~KvNodeSimulationFace() = default;
};

// The inner node of a scene graph: a placed object that owns an ordered list of children and
// passes drawing, hit tests, transform and bound updates, render-state inheritance and the tree
// queries down to them. Its model is by convention its first child. A drawable child shared
// through the model cache goes back to the cache; every other child is deleted with the node.
class KvNode : public KvTransformObject, public KvNodeSimulationFace {
public:
    static constexpr uint32_t kTypeCode = 6;
    // Children a node stream may hold; a deeper or wider tree is damaged data.
    static constexpr uint32_t kMaxChildren = 4096;
    static constexpr int kMaxDepth = 64;

    KvNode();
    ~KvNode() override;
    KvNode(const KvNode&) = delete;
    KvNode& operator=(const KvNode&) = delete;

    // Reads a child of a class the scene library cannot make (morph geometry) from its body:
    // null when the body does not read. The game installs one per type code; null removes it.
    using ChildReader = std::unique_ptr<KvTransformObject> (*)(KvBinaryReader& in);
    static constexpr uint32_t kMaxChildCode = 15;
    static void SetChildReader(uint32_t code, ChildReader reader);
    // Copies such a child for CopyFrom (null when it cannot); without one the copy leaves it out.
    using ChildCopier = std::unique_ptr<KvTransformObject> (*)(const KvTransformObject& child);
    static void SetChildCopier(uint32_t code, ChildCopier copier);

    void SetVersion(uint32_t version) override;
    // The transform object's part, then u32 child count and each child as u32 type code and
    // body. A child of a kind the node does not make fails the read: its body has no length.
    bool Read(KvBinaryReader& in) override;
    bool Write(KvBinaryWriter& out) const override;
    // The type code of the class, which a parent writes in front of the child: the type code
    // field is whatever the stream held.
    virtual uint32_t GetNodeKind() const { return kTypeCode; }
    // A node record of this version or later carries the node's property text after its
    // placement; earlier records have none.
    static constexpr uint32_t kPropertyTextRecordVersion = 6;
    // The placement record of the model files: the model name (kept when none is set yet) and a
    // 4x3 matrix of rotation and scale rows and the translation, then, from record version
    // kPropertyTextRecordVersion on, the property text. The first loader argument is for
    // subclasses; the second is the record's version.
    virtual bool ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b);
    // The form ReadPlacement takes back, the property text included when there is one.
    virtual bool WritePlacement(KvBinaryWriter& out) const;
    // The version of the node's record in a list of `listVersion`: the version that carries the
    // property text exactly when the node has one.
    uint32_t GetRecordVersion(uint32_t listVersion) const;
    // The record id of the class in a model file's node tree.
    virtual uint32_t GetModelRecordId() const { return 47; }
    // The body of an animation file's record for this node, at the record's version. A node
    // that is not animated has none to read: false.
    virtual bool ReadAnimationRecord(KvBinaryReader& in, uint32_t version) {
        (void)in, (void)version;
        return false;
    }
    virtual bool WriteAnimationRecord(KvBinaryWriter& out) const {
        (void)out;
        return false;
    }

    void SetSorted(uint8_t flag, uint8_t recursive) override;
    void SetDrawDistance(uint32_t value) override;
    void AcquireTextures(uint32_t usage) override;
    void ReleaseTextures() override;
    void Draw(KvCamera* camera, uint32_t category) override;
    void RefreshMaterialState() override;
    void RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query) override;
    void ResetTransform() override;
    void UpdateWorld() override;
    void ComputeWorldBounds() override;
    bool IsNode() const override { return true; }
    KvNode* GetNode() final { return this; }
    virtual bool IsMapGeometryNode() const { return false; }
    // The vertex colours of the geometry below the node, as room lighting rebuilds them: reset
    // to a base colour, brought back into range, and handed on to what draws them.
    virtual void SetCornerColors(const KvColor& color);
    virtual void NormalizeCornerColors();
    virtual void RefreshGeometry();
    // Every sub-mesh of the geometry under the node, the subtree's too.
    void ForEachSubMesh(const std::function<void(KvSubMesh&)>& each);

    // Broadcasts down the tree to the animation controllers below this node.
    virtual void SetControllerFlag(uint8_t value);
    virtual void SetControllerFlagB(uint8_t value, uint8_t recursive);
    virtual void RestartControllers(uint8_t recursive);
    virtual void SetControllerRestartMode(uint32_t mode, uint8_t recursive);
    virtual void RequestControllerRestart(uint8_t value, uint8_t recursive);
    virtual void ClearAnimation();

    // ---- finders: names by prefix without regard to case, "containing" by case-sensitive text ----
    KvGeometryObject* FindFirstDrawable(uint8_t recursive) const;
    KvGeometryObject* DetachFirstDrawable(uint8_t recursive);
    KvGeometryObject* FindDrawableByName(const KvString& name) const;
    // A node child answers with what its own FindNodeContaining finds.
    KvTransformObject* FindDrawableContaining(const KvString& text) const;
    KvNode* FindNodeContaining(const KvString& text);
    KvNode* FindNodeByName(const KvString& name);
    void CollectDrawablesByName(const KvString& name, std::vector<KvGeometryObject*>& list,
                                uint8_t recursive) const;
    void CollectNodesByName(const KvString& name, std::vector<KvNode*>& list, uint8_t recursive);
    void CollectDrawablesContaining(const KvString& text, std::vector<KvGeometryObject*>& list,
                                    uint8_t recursive) const;
    void CollectNodesContaining(const KvString& text, std::vector<KvNode*>& list, uint8_t recursive);
    void CollectDrawables(std::vector<KvGeometryObject*>& list, uint8_t recursive) const;
    void CollectMountPointsByName(const KvString& name, std::vector<KvMountPoint*>& list, uint8_t flag);
    void CollectMountPointsContaining(const KvString& text, std::vector<KvMountPoint*>& list, uint8_t flag);
    // The helper points of the tree's drawables whose names begin with the text in any letter
    // case, in child order, depth first.
    void FindHelpers(const KvString& text, std::vector<KvMountPoint*>& list);
    bool ContainsSerial(uint32_t serial) const;
    KvSceneObject* FindBySerial(uint32_t serial);
    // The first geometry object of the subtree, depth-first, with a mount point of exactly that
    // name; false (and null) when none.
    bool GetMountPointPlacement(const KvString& name, KvVector3& position, KvQuaternion& rotation) const;
    KvMountPoint* FindMountPoint(const KvString& name) const;

    // The box of the children in the node's frame (the point 0 without children); with
    // toParentSpace its two corners are placed by the node's local placement.
    KvBoundingBox& GetTreeBoundingBox(KvBoundingBox& box, uint8_t toParentSpace, uint8_t recursive);

    // Appends the model the cache gives for the file (white corners when asked) as a shared
    // child; false, logged, and the node unchanged when the cache has none.
    bool LoadModel(const KvString& fileName, uint8_t white);
    // Takes the first child off and releases it.
    void UnloadModel();
    // Every drawable of the subtree back to the cache; the other children stay.
    void RemoveDrawables();
    // The transform part and copies of the cameras, geometry and plain nodes below the source;
    // lights and other node classes are not copied.
    KvNode& CopyFrom(const KvNode& source);
    std::unique_ptr<KvNode> Clone() const;

    void SetLocalPosition(const KvVector3& position) { mLocalPosition = position; }
    void SetLocalRotation(const KvMatrix33& rotation) { mLocalRotation = rotation; }
    // Stored transposed, so GetLocalRotationQuat gives the same rotation back.
    void SetLocalRotationQuat(const KvQuaternion& rotation);
    void SetLocalScale(float scale) { mLocalScale = scale; }
    KvQuaternion& GetLocalRotationQuat(KvQuaternion& out) const;
    KvQuaternion& GetWorldRotationQuat(KvQuaternion& out) const;
    const KvVector3& GetWorldPosition() const { return mWorldPosition; }
    const KvMatrix33& GetWorldRotation() const { return mWorldRotation; }
    float GetWorldScale() const { return mWorldScale; }

    // Appends the child; its parent becomes this node unless it is shared. The node owns it.
    void AddChild(KvTransformObject* child);
    void AddChild(std::unique_ptr<KvTransformObject> child) { AddChild(child.release()); }
    // Takes the first entry equal to the child off the list; the child is not released.
    void RemoveChild(KvTransformObject* child);
    uint32_t GetChildCount() const { return static_cast<uint32_t>(mChildren.size()); }
    KvTransformObject* GetChild(uint32_t i) const { return i < mChildren.size() ? mChildren[i] : nullptr; }
    KvTransformObject* GetParent() const { return mParent; }

    // ---- what the simulation asks of a node ----
    KvVector3 GetLocalPosition() const override { return mLocalPosition; }
    KvQuaternion GetLocalOrientation() const override;
    float GetLocalScale() const override { return mLocalScale; }
    void UpdateWorldTransform() override { UpdateTransform(); }
    KvString GetName() const override { return mName; }
    KvString GetPropertyText() const override { return mPropertyText; }
    void AttachModel(const KvString& modelFile) override { LoadModel(modelFile, 0); }
    // The node takes ownership of a child that is a node of this kind.
    void AddChild(IKvNode* child) override;
    void SetLocalTransform(const KvVector3& position, const KvQuaternion& orientation, float scale) override;
    void SetHidden(bool hidden) override { mHidden = hidden ? 1 : 0; }
    bool IsHidden() const override { return mHidden != 0; }
    IKvNode* FindNamedNode(const KvString& name) override { return FindNodeByName(name); }
    bool FindHelperPoint(const KvString& name, KvVector3& position,
                         KvQuaternion& orientation) const override {
        return GetMountPointPlacement(name, position, orientation);
    }
    // The box of the tree below the node in its own frame; false when no geometry is below it.
    bool GetModelBoundingBox(KvBoundingBox& box) const override;

    uint8_t mNodeFlag = 1;
    KvString mModelName;
    // The lines of keys and values the modelling tool gave the node (collision shapes, breakable
    // scenery's settings); only model files carry it, the save stream does not.
    KvString mPropertyText;
    uint8_t mUserFlag = 0;
    // The id effects that follow the node save in its place; all ones for none. A copy has none.
    uint32_t mEffectOwnerId = 0xFFFFFFFFu;

protected:
    bool ReadNode(KvBinaryReader& in, int depth);
    // Places a shared child at this node's world placement, as it is drawn or hit-tested.
    void PlaceShared(KvTransformObject& child) const;
    // Off the list already: back to the model cache, or deleted.
    static void ReleaseChild(KvTransformObject* child);

    std::vector<KvTransformObject*> mChildren;
};
