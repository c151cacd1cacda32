/*
 * Derives an object's collision shapes from its scene node and releases the sound and model an
 * object holds. BuildSimCollisionShapes takes the overall box first, because the cylinder sizes
 * come from it, and then fills in what the object's 2D and 3D kinds ask for. Box parts are
 * gathered by a recursive walk that reads each node's property text.
 */
#include "objects/object_parts.h"

#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "simulation/controllers/property_lines.h"
#include "world/primitives/collision_face.h"
#include "world/render/world_interface.h"

namespace {

// The key carries its "=", so skipping the key's length leaves just the value. `value` is
// untouched when no line matches.
bool CollisionShapeNamed(const KvString& text, const char* key, KvString& value) {
    const KvString k(key);
    KvString line;
    if (!FindPropertyLine(k, text, line, 0)) {
        return false;
    }
    value = GetPropertyValue(k.Length(), line);
    return true;
}

void CollectBoxParts(OruSimController& object, IKvNode* node, const SimCollisionRules& rules) {
    if (!node) {
        return;
    }
    KvArray<IKvNode*> children;
    GetWorldInterface().GetNodeChildren(node, children);
    KvBoundingBox box;
    const bool hasGeometry = node->GetBoundingBox(box);
    if (!hasGeometry && children.GetCount() == 0) {
        return;
    }
    const KvString text = node->GetPropertyText();
    KvString value;
    // The 3D line is read only when there is no 2D line, so a node with both is judged by its 2D
    // shape. A node without geometry adds no part, but its children are still visited.
    if (hasGeometry && (CollisionShapeNamed(text, "collision2d=", value) ||
                        CollisionShapeNamed(text, "collision3d=", value))) {
        if (rules.mAnyShapeMakesPart || OruSimController::CollisionKindFromName(value) == kCollisionBox) {
            KvSimController::Part part;
            part.mNode = node;
            part.mBox = box;
            object.mParts.Add(part);
        }
    }
    for (IKvNode* child : children) {
        // Passing over a child drops its whole subtree, not just that node.
        if (child && !(rules.mSkipPassedOver && child->IsCollisionSkipped())) {
            CollectBoxParts(object, child, rules);
        }
    }
}

} // namespace

void BuildSimCollisionShapes(OruSimController& object, const SimCollisionRules& rules) {
    // Emptied first, so that building again replaces the old shapes instead of adding to them.
    object.mParts.SetSize(0);
    object.mCollisionModels.SetSize(0);
    KvBoundingBox box;
    if (object.mSceneNode && object.mSceneNode->GetBoundingBox(box)) {
        object.mBox = box;
    } else {
        object.mBox = KvBoundingBox(KvVector3(), KvVector3());
    }
    const KvVector3 size = object.mBox.mMax - object.mBox.mMin;
    // Half the larger horizontal side: a box of 2 by 3 by 5 gives radius 1.5 and height 5.
    const float radius = 0.5f * (size.x > size.y ? size.x : size.y);
    switch (object.mCollision2DKind) {
    case kCollisionBox:
    case kCollisionPolygon:
        CollectBoxParts(object, object.mSceneNode, rules);
        break;
    case kCollisionCylinder:
        object.mCylinder2DHeight = size.z;
        object.mCylinder2DRadius = radius;
        break;
    default:
        break;
    }
    switch (object.mCollision3DKind) {
    case kCollisionBox:
        if (object.mCollision2DKind != kCollisionBox) {
            CollectBoxParts(object, object.mSceneNode, rules);
        }
        break;
    case kCollisionCylinder:
        object.mCylinder3DHeight = size.z;
        object.mCylinder3DRadius = radius;
        break;
    case kCollisionPolygon:
        object.CollectCollisionMeshes(object.mSceneNode, rules.mForcedMeshes);
        break;
    default:
        break;
    }
}

// Takes the pointer by reference and clears it, so a second call does nothing.
void ReleaseSimSound(IOruSoundObject*& sound) {
    if (sound) {
        gIOruSoundMgr->ReleaseSound(sound);
        sound = nullptr;
    }
}

void ReleaseSimModel(OruSimController& object) {
    if (object.mWorldObject) {
        object.mWorldObject->Detach(nullptr);
        GetWorldInterface().DestroyWorldObject(object.mWorldObject);
        // Each pointer is cleared after its release, which makes a repeated call harmless for that
        // part.
        object.mWorldObject = nullptr;
    }
    if (object.mSceneNode) {
        gIOruDisplayMgr->ReleaseModelNode(object.mSceneNode);
        object.mSceneNode = nullptr;
    }
}

void PackMaterialHitBits(const KvCollisionFace* face, uint32_t& code) {
    const KvMaterialRecord* material = face ? face->GetMaterial() : nullptr;
    if (material) {
        // Only the low byte of the id fits: 0x1234 adds 0x3400. Since the bits are ORed in, bits
        // 8-15 of the code should be zero beforehand.
        code |= (material->mMaterialId & 0xFFu) << 8;
    }
}
