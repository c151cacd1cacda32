#pragma once

#include <cstdint>

#include "foundation/maths/bounding_box.h"
#include "foundation/maths/quaternion.h"
#include "foundation/strings/string.h"

// Handles of the render side's rooms and portals; the simulation only passes them back. The
// render side's room and portal classes derive from them, so a handle is never cast between
// unrelated types.
class KvRenderRoom {};
class KvRenderPortal {};
// The handle of a render model: the render side's geometry derives from it.
class KvRenderModel {};

class KvNode;

// What the simulation asks of a scene node that places a controller.
class IKvNode {
public:
    // The render side's node behind the handle, for the code above the scene that works on it
    // every frame and so without a cast through the hierarchy; null for any other node.
    virtual KvNode* GetNode() { return nullptr; }
    virtual KvVector3 GetLocalPosition() const = 0;
    virtual KvQuaternion GetLocalOrientation() const = 0;
    virtual float GetLocalScale() const = 0;
    virtual void UpdateWorldTransform() = 0;
    // The name that carries a model node's object tag, and the flag the tag sets.
    virtual KvString GetName() const { return KvString(""); }
    virtual void SetTagFlag(bool on) { (void)on; }
    virtual bool GetTagFlag() const { return false; }
    // The node's user properties: lines of a key ending in "=" and its value.
    virtual KvString GetPropertyText() const { return KvString(""); }
    // Collision set-up passes over the node and what is below it.
    virtual bool IsCollisionSkipped() const { return false; }
    // Shows the model of the file below this node.
    virtual void AttachModel(const KvString& modelFile) { (void)modelFile; }
    // Adds a node below this one, which keeps a reference to it.
    virtual void AddChild(IKvNode* child) { (void)child; }
    // ---- what breakable scenery asks of its model; a node without a model answers as empty ----
    virtual void SetLocalTransform(const KvVector3& position, const KvQuaternion& orientation, float scale) {
        (void)position, (void)orientation, (void)scale;
    }
    // The node moves with its object instead of standing still with the map.
    virtual void SetDynamic(bool on) { (void)on; }
    // A hidden node and what is below it is not drawn.
    virtual void SetHidden(bool hidden) { (void)hidden; }
    virtual bool IsHidden() const { return false; }
    // The animated transforms of the node and its children are driven by the animation time.
    virtual void SetAnimationFlags() {}
    virtual void SetAnimationPlayback(bool on) { (void)on; }
    // The node's own animation: its length in seconds (0 for none) and its pose at a time in it.
    virtual float GetAnimationLength() const { return 0.0f; }
    virtual void SetAnimationTime(float time) { (void)time; }
    // A transform node that an animation moves.
    virtual bool IsAnimatedTransform() const { return false; }
    // The box of the node and its children in the node's frame; false for a node with no geometry.
    virtual bool GetBoundingBox(KvBoundingBox& box) const {
        (void)box;
        return false;
    }
    // ---- what a mounted gun asks of its model; a node without a model has neither ----
    // The node of that name below this one, or null.
    virtual IKvNode* FindNamedNode(const KvString& name) {
        (void)name;
        return nullptr;
    }
    // A helper point of the node, in the node's frame; false when it has none of that name.
    virtual bool FindHelperPoint(const KvString& name, KvVector3& position, KvQuaternion& orientation) const {
        (void)name, (void)position, (void)orientation;
        return false;
    }
    // ---- what a vehicle's turret asks of its model ----
    // The node this one hangs below; null for a model's root.
    virtual IKvNode* GetParentNode() const { return nullptr; }

protected:
    ~IKvNode() = default;
};

// What the simulation asks of the render-side object that shows a controller.
class IKvWorldObject {
public:
    // 0: the controller's node is placed in this object's frame; 1: the node is in world space;
    // anything else: bring the object up to date first, then as 1.
    virtual int32_t GetKind() const = 0;
    virtual void BringUpToDate() = 0;
    virtual KvVector3 GetWorldPosition() const = 0;
    virtual KvQuaternion GetWorldOrientation() const = 0;
    virtual float GetWorldScale() const = 0;
    // Null: the object is in no room.
    virtual void SetRenderRoom(KvRenderRoom* room) = 0;
    // The word that says how the object is shown; a controller's object takes 2.
    virtual void SetMode(int32_t mode) { (void)mode; }
    virtual void SetName(const KvString& name) { (void)name; }
    // The name of the map room a room's object shows.
    virtual KvString GetName() const { return KvString(""); }
    // Shows the node's scene object as part of this object.
    virtual void Attach(IKvNode* node) { (void)node; }
    // Null takes off every node attached.
    virtual void Detach(IKvNode* node) { (void)node; }

protected:
    ~IKvWorldObject() = default;
};
