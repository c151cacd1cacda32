/*
 * Answers questions about a scene tree for callers that hold only an IKvNode, by casting it to
 * KvNode and walking its children. It measures how long a tree's animation runs, saves and
 * restores the state of animated nodes, finds mount points and light-bearing nodes by part of
 * their name, and fetches a node's model. Saving and restoring share one walk, ForEachAnimated,
 * whose order is the only link between a record and its node, so both must meet the same animated
 * nodes. A node that is null or no KvNode counts as an empty tree.
 */
#include "display/node_services.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "animation/nodes/animated_node.h"
#include "effects/particles/particle_system.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/lights/light.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"

namespace {

KvNode* AsSceneNode(IKvNode* node) {
    return dynamic_cast<KvNode*>(node);
}

// A controller that has been given keys; an empty one animates nothing.
bool HasRange(const FloatController& controller) {
    return controller.maximum >= controller.minimum;
}

// A ramp plays once; a wrapped or folded one runs for ever.
float ControllerLength(const FloatController& controller) {
    // The longest possible float stands for endless, so one such controller outweighs any finite
    // length in the maximum taken by WalkLength.
    if (controller.kind != FloatController::kKindLinear) {
        return FLT_MAX;
    }
    // A ramp that stands still or runs backwards counts as no length, which also keeps the
    // division below from a zero rate.
    if (controller.rate <= 0.0f) {
        return 0.0f;
    }
    // A ramp from 1 to 4 at a rate of 1.5 takes 3 / 1.5 = 2.
    return (controller.maximum - controller.minimum) / controller.rate;
}

// The length is only ever raised, so the value the caller passes in is a lower limit: starting
// from 5, a tree whose longest ramp is 2 leaves 5.
void WalkLength(const KvNode& node, float& length) {
    if (const auto* animated = dynamic_cast<const AnimatedNode*>(&node);
        animated && HasRange(animated->controller)) {
        length = std::max(length, ControllerLength(animated->controller));
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        if (const auto* particles = dynamic_cast<const ParticleSystem*>(child)) {
            // A part shorter than the tree must not cut the tree's animation short.
            if (HasRange(particles->mController)) {
                length = std::max(length, ControllerLength(particles->mController));
            }
        } else if (const auto* sub = dynamic_cast<const KvNode*>(child)) {
            WalkLength(*sub, length);
        }
    }
}

// Visits a node before its children, in child order. A false from visit skips the rest of that
// node's subtree but not its siblings, so a visitor that wants to stop altogether must go on
// returning false.
template <typename Visit> void ForEachAnimated(KvNode& node, Visit&& visit) {
    if (auto* animated = dynamic_cast<AnimatedNode*>(&node); animated && HasRange(animated->controller)) {
        if (!visit(*animated)) {
            return;
        }
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        if (auto* sub = dynamic_cast<KvNode*>(node.GetChild(i))) {
            ForEachAnimated(*sub, visit);
        }
    }
}

} // namespace

namespace OruNodeServices {

void GetTreeAnimationLength(IKvNode* node, float& length) {
    if (const KvNode* scene = AsSceneNode(node)) {
        WalkLength(*scene, length);
    }
}

void WriteAnimationState(KvBinaryWriter& out, IKvNode* node) {
    KvNode* scene = AsSceneNode(node);
    if (!scene) {
        return;
    }
    // No count, node name or controller minimum is written. The order of fields here must match
    // ReadAnimationState, and a node without a range gets no record in either direction.
    ForEachAnimated(*scene, [&out](AnimatedNode& animated) {
        out.WriteF32(animated.mLocalPosition.x);
        out.WriteF32(animated.mLocalPosition.y);
        out.WriteF32(animated.mLocalPosition.z);
        for (float value : animated.mLocalRotation.m) {
            out.WriteF32(value);
        }
        out.WriteF32(animated.controller.maximum);
        out.WriteF32(animated.controller.rate);
        out.WriteU8(animated.controller.userFlagA);
        return true;
    });
}

bool ReadAnimationState(KvBinaryReader& in, IKvNode* node) {
    KvNode* scene = AsSceneNode(node);
    if (!scene) {
        // Nothing was written for such a node, so reading nothing is a success and the stream
        // stays where it is.
        return true;
    }
    bool ok = true;
    ForEachAnimated(*scene, [&in, &ok](AnimatedNode& animated) {
        // After a failure the walk still reaches sibling branches; this keeps them from reading
        // further or being changed.
        if (!ok) {
            return false;
        }
        const size_t offset = in.Position();
        // The whole record must be there before any of it is read, so a short one never leaves a
        // node half restored.
        if (in.Failed() || in.Remaining() < kAnimationStateSize) {
            KvLog("OruDisplayMgr::ReadNodeAnimationState: ", in.Source(), ": the state of node \"",
                  animated.GetName(), "\" at offset ", static_cast<uint64_t>(offset), " is cut short");
            // The caller's check at the end of its record sees the damage too.
            uint8_t rest[kAnimationStateSize];
            in.ReadBytes(rest, sizeof rest);
            ok = false;
            return false;
        }
        // The values go into locals first and reach the node only after the check below. Nodes
        // restored before a bad record keep their new state.
        KvVector3 position;
        position.x = in.ReadF32();
        position.y = in.ReadF32();
        position.z = in.ReadF32();
        KvMatrix33 rotation;
        for (float& value : rotation.m) {
            value = in.ReadF32();
        }
        const float end = in.ReadF32();
        const float rate = in.ReadF32();
        const uint8_t flag = in.ReadU8();
        // An end before the start would take the node out of the animated ones, and every record
        // after it would be read into the wrong node at the next load.
        bool finite = std::isfinite(end) && std::isfinite(rate) && end >= animated.controller.minimum &&
                      std::isfinite(position.x) && std::isfinite(position.y) && std::isfinite(position.z);
        for (float value : rotation.m) {
            finite = finite && std::isfinite(value);
        }
        if (!finite) {
            KvLog("OruDisplayMgr::ReadNodeAnimationState: ", in.Source(), ": the state of node \"",
                  animated.GetName(), "\" at offset ", static_cast<uint64_t>(offset), " is out of range");
            // The bytes were all present, so the reader has seen nothing wrong by itself and must
            // be marked as failed by hand.
            in.SetFailed();
            ok = false;
            return false;
        }
        animated.mLocalPosition = position;
        animated.mLocalRotation = rotation;
        animated.controller.maximum = end;
        animated.controller.rate = rate;
        animated.SetControllerFlag(flag);
        // The restart is asked for last, when the new end, rate and flag are already in place.
        animated.RequestControllerRestart(flag, 0);
        return true;
    });
    return ok;
}

// Takes the first mount point whose name contains the text, so "muzzle" also finds "muzzle_01".
// Without recurse only direct children are searched. On a miss the output arguments are left
// untouched.
bool FindNamedPoint(IKvNode* node, const KvString& name, KvString& foundName, KvVector3& position,
                    KvQuaternion& orientation, IKvNode*& owner, bool recurse) {
    KvNode* scene = AsSceneNode(node);
    if (!scene || !name.IsAllocated()) {
        return false;
    }
    for (uint32_t i = 0; i < scene->GetChildCount(); ++i) {
        KvTransformObject* child = scene->GetChild(i);
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child);
            geometry && !geometry->mMountPoints.empty()) {
            for (const KvMountPoint& point : geometry->mMountPoints) {
                if (point.mName.Contains(name)) {
                    foundName = point.mName;
                    position = point.mPosition;
                    orientation = point.mRotation;
                    // The owner is the node directly above the geometry, which in a recursive
                    // search may lie deep below the node first passed in.
                    owner = scene;
                    return true;
                }
            }
        } else if (auto* sub = dynamic_cast<KvNode*>(child); sub && recurse) {
            if (FindNamedPoint(sub, name, foundName, position, orientation, owner, recurse)) {
                return true;
            }
        }
    }
    return false;
}

void CollectLightNodes(IKvNode* node, const KvString& text, std::vector<IKvNode*>& out) {
    KvNode* scene = AsSceneNode(node);
    if (!scene) {
        return;
    }
    // The flag is gathered over all children before anything is added, so a node with several
    // matching lights is listed once.
    bool holds = false;
    for (uint32_t i = 0; i < scene->GetChildCount(); ++i) {
        if (const auto* light = dynamic_cast<const KvLight*>(scene->GetChild(i));
            light && light->mName.Contains(text)) {
            holds = true;
        }
    }
    if (holds) {
        out.push_back(scene);
    }
    // Nodes below are searched whether or not this one matched, and a parent comes before its
    // descendants. The results are added to whatever out already holds.
    for (uint32_t i = 0; i < scene->GetChildCount(); ++i) {
        if (auto* sub = dynamic_cast<KvNode*>(scene->GetChild(i))) {
            CollectLightNodes(sub, text, out);
        }
    }
}

KvGeometryObject* GetNodeModel(IKvNode* node) {
    const KvNode* scene = AsSceneNode(node);
    return scene ? scene->FindFirstDrawable(0) : nullptr;
}

} // namespace OruNodeServices
