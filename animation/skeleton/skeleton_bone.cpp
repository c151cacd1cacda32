/*
 * Poses a tree of bones from motion play lists and moves the vertices of bound models along with
 * it. Bones own their first child and next sibling, and point back at their parent, so a call on
 * one bone usually covers its following siblings as well. Bindings are allocated first, then
 * filled vertex by vertex and completed by Bind, or read from a stream and given a model by
 * SetBindingModel. After that, each frame poses the tree before SkinModel writes vertices. The
 * cached inverse rotation terms must be refreshed whenever a world rotation changes.
 */
#include "animation/skeleton/skeleton_bone.h"

#include <algorithm>
#include <bit>

#include "animation/motion/motion_clip.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/objects/geometry_object.h"

namespace {
KvVector3 MultiplyPerAxis(const KvVector3& a, const KvVector3& b) {
    return {a.x * b.x, a.y * b.y, a.z * b.z};
}

// The bone, its subtree, then its following siblings and theirs: every parent before its
// children.
template <typename Bone, typename Visit> void VisitDepthFirst(Bone* bone, Visit&& visit) {
    // Siblings are walked by the loop and only children recurse, so long sibling chains cost no
    // stack. For A with child B and sibling C with child D, the order is A, B, C, D.
    for (; bone; bone = bone->nextSibling.get()) {
        visit(*bone);
        VisitDepthFirst(bone->firstChild.get(), visit);
    }
}

// The bone, its following siblings' trees, then its children: the order of the binding records.
template <typename Bone, typename Visit> bool VisitSiblingsFirst(Bone* bone, Visit&& visit) {
    if (!bone) {
        return true;
    }
    // The first visit that returns false ends the whole walk. For A with child B and sibling C
    // with child D, the order is A, C, D, B, and reader and writer must both keep to it.
    return visit(*bone) && VisitSiblingsFirst(bone->nextSibling.get(), visit) &&
           VisitSiblingsFirst(bone->firstChild.get(), visit);
}
} // namespace

// Drops indices that fall outside the model by compacting the arrays in place, so that Skin can
// index vertices without testing each one. With 4 vertices, the indices 0, 7, 2 become 0, 2. No
// model counts as zero vertices and empties the list.
void SkinBinding::CheckIndices() {
    const size_t vertexCount = model ? model->mPositions.size() : 0;
    // Offsets and weights are compacted only if they run parallel to the indices. This has to be
    // settled before the resize below changes the sizes.
    const bool withOffsets = localOffsets.size() == vertexIndices.size();
    const bool withWeights = weights.size() == vertexIndices.size();
    size_t kept = 0;
    for (size_t i = 0; i < vertexIndices.size(); ++i) {
        const int32_t vertex = vertexIndices[i];
        if (vertex < 0 || static_cast<size_t>(vertex) >= vertexCount) {
            continue;
        }
        vertexIndices[kept] = vertex;
        if (withOffsets) {
            localOffsets[kept] = localOffsets[i];
        }
        if (withWeights) {
            weights[kept] = weights[i];
        }
        ++kept;
    }
    vertexIndices.resize(kept);
    if (withOffsets) {
        localOffsets.resize(kept);
    }
    if (withWeights) {
        weights.resize(kept);
    }
    // Skin compares this with the model's current size, to notice a model that has shrunk since
    // the check.
    checkedVertexCount = vertexCount;
    indicesChecked = true;
}

SkeletonBone::SkeletonBone() : framesPerSecond(1.0f / kDefaultFrameTime) {
    // The terms have to match the initial rotation, as ToLocalPoint may be called before any pose.
    RefreshInverseTerms();
}

SkeletonBone::~SkeletonBone() = default;

void SkeletonBone::RefreshInverseTerms() {
    // The conjugate stands for the inverse of a unit rotation. Keeping its terms spares
    // ToLocalPoint, BindBone and IntersectRay from forming them on each call.
    worldRotation.Conjugate().GetRotationTerms(inverseRotationTerms);
}

void SkeletonBone::SetWorldRotation(const KvQuaternion& q) {
    worldRotation = q;
    RefreshInverseTerms();
}

KvVector3 SkeletonBone::ToLocalPoint(const KvVector3& world) const {
    KvVector3 local;
    // Translation comes off before the rotation is undone, the reverse of how a pose places a
    // point.
    RotateVectorByTerms(local, world - worldPosition, inverseRotationTerms);
    return local;
}

// Gives n empty slots to this bone, its following siblings and all their descendants. It stops at
// the first bone that already has slots, and the bones handled before that one keep theirs.
bool SkeletonBone::AllocateBindings(int32_t n) {
    if (bindingCount > 0 || n < 1) {
        return false;
    }
    for (SkeletonBone* bone = this; bone; bone = bone->nextSibling.get()) {
        if (bone->bindingCount > 0) {
            return false;
        }
        bone->bindings.assign(static_cast<size_t>(n), SkinBinding());
        bone->bindingCount = n;
        if (bone->firstChild && !bone->firstChild->AllocateBindings(n)) {
            return false;
        }
    }
    return true;
}

bool SkeletonBone::AddBoundVertex(int32_t vertexIndex, int32_t slot, bool weighted, float weight) {
    if (slot < 0 || slot >= bindingCount) {
        return false;
    }
    SkinBinding& binding = bindings[static_cast<size_t>(slot)];
    binding.vertexIndices.push_back(vertexIndex);
    if (weighted) {
        binding.weights.push_back(weight);
    }
    // The new index has not been compared with a model and has no offset yet, so Skin passes over
    // this binding until Bind completes it.
    binding.indicesChecked = false;
    return true;
}

void SkeletonBone::Bind(KvGeometryObject* model, int32_t slot, bool weighted) {
    if (!model) {
        return;
    }
    // Parents come before children because BindBone builds each world pose on its parent's
    // finished one.
    VisitDepthFirst(this, [&](SkeletonBone& bone) { bone.BindBone(model, slot, weighted); });
}

void SkeletonBone::BindBone(KvGeometryObject* model, int32_t slot, bool weighted) {
    if (slot < 0 || slot >= bindingCount) {
        return;
    }
    SkinBinding& binding = bindings[static_cast<size_t>(slot)];
    binding.model = model;
    binding.weighted = weighted ? 1 : 0;
    // The rest pose is rebuilt from the local transforms, replacing whatever pose was there,
    // because the offsets below must be measured against it.
    if (parent) {
        parent->worldRotation.RotateVector(worldPosition, localPosition);
        worldPosition += parent->worldPosition;
        QuaternionMultiply(worldRotation, parent->worldRotation, localRotation);
    } else {
        worldPosition = localPosition;
        worldRotation = localRotation;
    }
    RefreshInverseTerms();

    // A weighted binding holds one weight per vertex; links made without one weigh nothing.
    if (weighted) {
        binding.weights.resize(binding.vertexIndices.size(), 0.0f);
    }
    // Old offsets are all recomputed below, so they are cleared rather than compacted with the
    // indices.
    binding.localOffsets.clear();
    const size_t before = binding.vertexIndices.size();
    binding.CheckIndices();
    if (binding.vertexIndices.size() != before) {
        KvLog("SkeletonBone::Bind: ", before - binding.vertexIndices.size(), " vertices of bone ", name,
              " lie outside the model's ", model->mPositions.size(), " and are dropped");
    }
    binding.localOffsets.resize(binding.vertexIndices.size());
    for (size_t i = 0; i < binding.vertexIndices.size(); ++i) {
        const KvVector3& vertex = model->mPositions[static_cast<size_t>(binding.vertexIndices[i])];
        // Stores the vertex as seen from the bone at rest. An unrotated bone at (0, 1, 0) with a
        // vertex at (0, 3, 0) keeps the offset (0, 2, 0), which Skin later carries to wherever the
        // bone has moved.
        RotateVectorByTerms(binding.localOffsets[i], vertex - worldPosition, inverseRotationTerms);
    }

    // Only the first slot shapes the collision volume; binding further models leaves it as it was.
    if (slot == 0) {
        std::vector<KvVector3> childPositions;
        for (const SkeletonBone* child = firstChild.get(); child; child = child->nextSibling.get()) {
            childPositions.push_back(child->localPosition);
        }
        volume.Compute(childPositions.data(), childPositions.size(), binding.localOffsets.data(),
                       binding.localOffsets.size());
    }
}

// Attaches a model without touching the rest pose or recomputing offsets, which suits bindings
// that came from ReadBindings. Passing null empties the index lists, since no index fits a missing
// model.
void SkeletonBone::SetBindingModel(KvGeometryObject* model, int32_t slot) {
    VisitDepthFirst(this, [&](SkeletonBone& bone) {
        if (slot < 0 || slot >= bone.bindingCount) {
            return;
        }
        SkinBinding& binding = bone.bindings[static_cast<size_t>(slot)];
        binding.model = model;
        const size_t before = binding.vertexIndices.size();
        binding.CheckIndices();
        // The message reads the model's size, so nothing is logged when the model is null.
        if (model && binding.vertexIndices.size() != before) {
            KvLog("SkeletonBone::SetBindingModel: ", before - binding.vertexIndices.size(),
                  " vertices of bone ", bone.name, " lie outside the model's ", model->mPositions.size(),
                  " and are dropped");
        }
    });
}

void SkeletonBone::SetOwnScale(const KvVector3& scale, bool withSiblings, bool withChildren) {
    for (SkeletonBone* bone = this; bone; bone = withSiblings ? bone->nextSibling.get() : nullptr) {
        bone->ownScaleOn = true;
        bone->ownScale = scale;
        if (withChildren && bone->firstChild) {
            // The child call always includes siblings, so that every child is reached even when
            // this bone's own siblings are left out.
            bone->firstChild->SetOwnScale(scale, true, true);
        }
    }
}

void SkeletonBone::ExtendBounds(KvBoundingBox& box) const {
    VisitDepthFirst(this, [&](const SkeletonBone& bone) { box.ExtendByPoint(bone.worldPosition); });
}

// Pose.

void SkeletonBone::PoseTree(const MotionPlayList* list, const MotionPlayList* outerList, float weight,
                            bool scaleOn, const KvVector3& scale) {
    for (SkeletonBone* bone = this; bone; bone = bone->nextSibling.get()) {
        if (bone->isChannel) {
            // A channel bone plays its own list over its subtree, and the list that was in force
            // becomes the outer one, mixed in by the channel's outerWeight. Following siblings
            // still use the lists passed to this call.
            bone->PoseChildren(&bone->playList, list, bone->outerWeight, scaleOn, scale);
        } else {
            bone->PoseChildren(list, outerList, weight, scaleOn, scale);
        }
    }
}

void SkeletonBone::PoseChildren(const MotionPlayList* list, const MotionPlayList* outerList, float weight,
                                bool scaleOn, const KvVector3& scale) {
    // The bone goes first, since its children read its world rotation and position.
    PoseBone(list, outerList, weight, scaleOn, scale);
    if (firstChild) {
        firstChild->PoseTree(list, outerList, weight, scaleOn, scale);
    }
}

void SkeletonBone::PoseBone(const MotionPlayList* list, const MotionPlayList* outerList, float weight,
                            bool scaleOn, const KvVector3& scale) {
    KvQuaternion q;
    // Without a sampled rotation the bone keeps its previous pose and its pending overrides wait
    // for a later one. Its children are still posed.
    if (!SampleRotation(index, list, q)) {
        return;
    }
    KvQuaternion outer;
    // Blending goes in layers: the list's rotation, then the outer list by its weight, then the
    // bone's own blend rotation on top. A weight of 0 skips its layer.
    if (weight > 0.0f && SampleRotation(index, outerList, outer)) {
        QuaternionLerp(q, q, outer, weight);
    }
    if (blendWeight > 0.0f) {
        QuaternionLerp(q, q, blendRotation, blendWeight);
    }
    sampledRotation = q;
    worldRotation = q;

    // An override serves for one pose and is then spent. It goes through the scaling and parent
    // transform below, so on a child bone it is a position in the parent's frame.
    if (positionOverridePending) {
        worldPosition = positionOverride;
        positionOverridePending = false;
    } else if (parent) {
        worldPosition = localPosition;
    } else {
        KvVector3 root;
        // The world rotation has already changed, so the inverse terms are refreshed even though
        // the position stays and the remaining steps are skipped.
        if (!SampleRootPosition(list, root)) {
            RefreshInverseTerms();
            return;
        }
        worldPosition = root;
    }

    effectiveScaleOn = scaleOn;
    // The passed scale and the bone's own scale multiply. With (2, 2, 2) passed and (1, 3, 1) of
    // its own, the effective scale is (2, 6, 2). Children receive the passed scale alone, because
    // PoseChildren hands on its arguments unchanged.
    if (scaleOn) {
        worldPosition = MultiplyPerAxis(worldPosition, scale);
        effectiveScale = scale;
    }
    if (ownScaleOn) {
        worldPosition = MultiplyPerAxis(worldPosition, ownScale);
        effectiveScaleOn = true;
        effectiveScale = scaleOn ? MultiplyPerAxis(ownScale, scale) : ownScale;
    }
    if (parent) {
        // The offset is turned by the parent here, but the parent's position is added only after
        // the remaining rotations.
        parent->worldRotation.RotateVector(worldPosition, worldPosition);
        QuaternionMultiply(worldRotation, parent->worldRotation, sampledRotation);
    }
    // The pre-rotation multiplies from the left and turns the bone in world axes, the
    // post-rotation from the right in the bone's own. Both change only the orientation, not the
    // bone's position, though children inherit the turn through their parent's rotation. Each is
    // used once.
    if (preRotatePending) {
        QuaternionMultiply(worldRotation, preRotation, worldRotation);
        preRotatePending = false;
    }
    if (postRotatePending) {
        QuaternionMultiply(worldRotation, worldRotation, postRotation);
        postRotatePending = false;
    }
    if (parent) {
        worldPosition += parent->worldPosition;
    }
    RefreshInverseTerms();

    // Attached frames follow the finished pose, so they come last; an early return above leaves
    // them where they were.
    for (const std::unique_ptr<AttachedFrame>& frame : attachments) {
        if (!frame->source) {
            continue;
        }
        frame->worldPosition = worldPosition + frame->source->localPosition;
        QuaternionMultiply(frame->worldRotation, worldRotation, frame->source->localRotation);
    }
}

// Skin.

void SkeletonBone::Skin(int32_t slot) const {
    if (slot < 0 || slot >= bindingCount) {
        return;
    }
    const SkinBinding& binding = bindings[static_cast<size_t>(slot)];
    KvGeometryObject* model = binding.model;
    // The loops below do no bounds checks, so this test stands in for them: indices checked, the
    // model no smaller than at that check, and one offset per index. A model that has grown still
    // passes.
    if (!model || binding.localOffsets.empty() || !binding.indicesChecked ||
        model->mPositions.size() < binding.checkedVertexCount ||
        binding.localOffsets.size() != binding.vertexIndices.size()) {
        return;
    }
    const bool weighted = binding.weighted && binding.weights.size() == binding.vertexIndices.size();
    if (binding.weighted && !weighted) {
        return;
    }

    // The rotation as nine terms, each column scaled by the bone's scale, formed once per bone.
    float t[11];
    // The terms are squares and doubled products of the quaternion, and inv scales them to a
    // proper rotation. For the identity only ww and inv are 1, which leaves the scale on the
    // diagonal.
    worldRotation.GetRotationTerms(t);
    const float xx = t[0], yy = t[1], zz = t[2], ww = t[3];
    const float xy2 = t[4], xz2 = t[5], yz2 = t[6], wz2 = t[7], wy2 = t[8], wx2 = t[9], inv = t[10];
    KvVector3 s(1.0f, 1.0f, 1.0f);
    if (effectiveScaleOn) {
        s = effectiveScale;
    }
    // Scaling by column applies the scale to the offset before the rotation. An unrotated bone at
    // (1, 0, 0) with scale (2, 1, 1) sends the offset (1, 0, 0) to x = 2 * 1 + 1 = 3.
    const float m00 = (ww + xx - yy - zz) * inv * s.x, m01 = (xy2 - wz2) * inv * s.y,
                m02 = (xz2 + wy2) * inv * s.z;
    const float m10 = (xy2 + wz2) * inv * s.x, m11 = (ww - xx + yy - zz) * inv * s.y,
                m12 = (yz2 - wx2) * inv * s.z;
    const float m20 = (xz2 - wy2) * inv * s.x, m21 = (yz2 + wx2) * inv * s.y,
                m22 = (ww - xx - yy + zz) * inv * s.z;
    const float px = worldPosition.x, py = worldPosition.y, pz = worldPosition.z;

    KvVector3* vertices = model->mPositions.data();
    const int32_t* indices = binding.vertexIndices.data();
    const KvVector3* offsets = binding.localOffsets.data();
    const size_t count = binding.localOffsets.size();
    // Each offset is loaded before the vertex is written: the vertex may not be assumed apart
    // from the arrays, and reloading them costs a third of the loop.
    if (weighted) {
        const float* weights = binding.weights.data();
        for (size_t i = 0; i < count; ++i) {
            const float ox = offsets[i].x, oy = offsets[i].y, oz = offsets[i].z, w = weights[i];
            KvVector3& v = vertices[indices[i]];
            const float x = (m00 * ox + m01 * oy + m02 * oz + px) * w;
            const float y = (m10 * ox + m11 * oy + m12 * oz + py) * w;
            const float z = (m20 * ox + m21 * oy + m22 * oz + pz) * w;
            // Weighted bones add up their shares, so the vertices must start at zero, which
            // SkinModel sees to. Bones that place a vertex at x = 2 with weight 0.25 and at x = 6
            // with weight 0.75 give 0.5 + 4.5 = 5.
            v.x += x;
            v.y += y;
            v.z += z;
        }
    } else {
        for (size_t i = 0; i < count; ++i) {
            const float ox = offsets[i].x, oy = offsets[i].y, oz = offsets[i].z;
            KvVector3& v = vertices[indices[i]];
            // Without weights the position is overwritten, so where bones share a vertex the last
            // one visited decides it.
            v.x = m00 * ox + m01 * oy + m02 * oz + px;
            v.y = m10 * ox + m11 * oy + m12 * oz + py;
            v.z = m20 * ox + m21 * oy + m22 * oz + pz;
        }
    }
}

bool SkeletonBone::SkinModel(int32_t slot) {
    if (slot < 0 || slot >= bindingCount || !bindings[static_cast<size_t>(slot)].model) {
        return false;
    }
    KvGeometryObject* model = bindings[static_cast<size_t>(slot)].model;
    // This bone's binding decides for the whole model whether the positions are cleared before the
    // bones add to them.
    if (bindings[static_cast<size_t>(slot)].weighted) {
        std::fill(model->mPositions.begin(), model->mPositions.end(), kVector3Zero);
    }
    float radius = 0.0f;
    VisitDepthFirst(static_cast<const SkeletonBone*>(this), [&](const SkeletonBone& bone) {
        bone.Skin(slot);
        // The sphere is centred on this bone and reaches the farthest bone position, not the
        // farthest vertex.
        radius = std::max(radius, (bone.worldPosition - worldPosition).Length());
    });
    model->mLocalSphere = KvSphere(worldPosition, radius);
    // Called after the last vertex write, so that the model is told of finished positions.
    model->VerticesChanged();
    model->mSceneFlag1 = 1;
    return true;
}

void SkeletonBone::GetVelocity(KvVector3& out) const {
    const SkeletonBone* channel = this;
    // The nearest channel, starting with this bone itself, supplies the motion.
    while (channel && !channel->isChannel) {
        channel = channel->parent;
    }
    KvVector3 acc;
    if (channel) {
        for (const MotionPlayInfo* record = channel->playList.GetHead(); record; record = record->next) {
            if (!record->started || !record->clip) {
                continue;
            }
            KvVector3 displacement;
            record->clip->GetDisplacement(displacement);
            // Each record is blended over the result of those before it, so list order matters. A
            // displacement of 4 at weight 1 followed by 8 at weight 0.25 gives 4 * 0.75 + 8 * 0.25
            // = 5.
            acc = acc * (1.0f - record->weight) + displacement * record->weight;
        }
    }
    if (ownScaleOn) {
        acc = MultiplyPerAxis(acc, ownScale);
    }
    // Turns a displacement per frame into one per second: 0.1 at 30 frames per second becomes 3.
    out = acc * framesPerSecond;
}

// Returns the first bone hit in the order of the walk (itself, siblings, children), which need not
// be the nearest along the ray. The point is in the frame of the bone named by outIndex. Both
// flags pass on unchanged, so without siblings the walk follows first children only.
bool SkeletonBone::IntersectRay(const KvRay& ray, int32_t& outIndex, float& outFraction, KvVector3& outPoint,
                                bool withSiblings, bool withChildren) const {
    // A bone with a negative capsule radius is never hit itself, but the walk goes on past it.
    if (volume.capsuleRadius >= 0.0f) {
        KvVector3 direction;
        RotateVectorByTerms(direction, ray.mDirection, inverseRotationTerms);
        if (volume.IntersectRay(ToLocalPoint(ray.mOrigin), direction, ray.mDirection, outFraction,
                                outPoint)) {
            outIndex = index;
            return true;
        }
    }
    if (withSiblings && nextSibling &&
        nextSibling->IntersectRay(ray, outIndex, outFraction, outPoint, withSiblings, withChildren)) {
        return true;
    }
    return withChildren && firstChild &&
           firstChild->IntersectRay(ray, outIndex, outFraction, outPoint, withSiblings, withChildren);
}

// Records.

struct SkeletonBone::RecordReader {
    KvBinaryReader& in;
    SkeletonBoneTable& table;
    std::vector<SkeletonBone*> added;
    uint32_t bones = 0;

    bool ReadInto(SkeletonBone& bone, int32_t depth) {
        // Siblings recurse as well as children, so the depth limit also bounds the length of a
        // sibling chain. The limits are tested before anything is read, which keeps damaged input
        // from exhausting the stack or creating bones without end.
        if (depth > kMaxRecordDepth || ++bones > kMaxRecordBones || in.Remaining() < kMinRecordBytes) {
            in.ReportDamage("bone record");
            return false;
        }
        if (in.ReadU8() == 1) {
            bone.nextSibling = std::make_unique<SkeletonBone>();
            // The parent is set before recursing, because the sibling passes it on to its own next
            // sibling.
            bone.nextSibling->parent = bone.parent;
            if (!ReadInto(*bone.nextSibling, depth + 1)) {
                return false;
            }
        }
        if (in.ReadU8() == 1) {
            bone.firstChild = std::make_unique<SkeletonBone>();
            bone.firstChild->parent = &bone;
            if (!ReadInto(*bone.firstChild, depth + 1)) {
                return false;
            }
        }
        // A bone's own fields follow the records of its sibling and child, so the deepest records
        // complete first. WriteRecord must keep this order.
        ReadVector3(in, bone.localPosition);
        ReadFloat4(in, bone.localRotation);
        ReadMatrix43(in, bone.bindMatrix);
        ReadVector3(in, bone.worldPosition);
        ReadFloat4(in, bone.sampledRotation);
        ReadFloat4(in, bone.worldRotation);
        ReadKvString(in, bone.name);
        bone.index = in.ReadI32();
        // The volume is optional when reading, and a bone without one keeps its default;
        // WriteRecord always includes it.
        if (in.ReadU8() == 1) {
            bone.volume.Read(in);
        }
        bone.RefreshInverseTerms();
        // One test covers all the reads above, and it comes before the bone enters the table.
        if (!in.Ok()) {
            in.ReportDamage("bone record");
            return false;
        }
        // Unnamed bones stay in the tree but are not entered in the table.
        if (bone.name.Length() > 0) {
            if (!table.Add(bone.name, &bone)) {
                KvLog("SkeletonBone: no free slot in the bone table for bone ", bone.name, " of [",
                      in.Source(), "]");
                in.SetFailed();
                return false;
            }
            added.push_back(&bone);
        }
        return true;
    }
};

std::unique_ptr<SkeletonBone> SkeletonBone::ReadTree(KvBinaryReader& in, SkeletonBoneTable& table) {
    auto root = std::make_unique<SkeletonBone>();
    RecordReader reader{in, table, {}, 0};
    if (reader.ReadInto(*root, 0)) {
        return root;
    }
    // The table holds pointers into the tree, so they are removed before root goes out of scope
    // and destroys the bones.
    for (SkeletonBone* bone : reader.added) {
        table.RemovePair(bone->name, bone);
    }
    return nullptr;
}

void SkeletonBone::WriteTree(KvBinaryWriter& out) const {
    WriteRecord(out);
}

void SkeletonBone::WriteRecord(KvBinaryWriter& out) const {
    out.WriteU8(nextSibling ? 1 : 0);
    if (nextSibling) {
        nextSibling->WriteRecord(out);
    }
    out.WriteU8(firstChild ? 1 : 0);
    if (firstChild) {
        firstChild->WriteRecord(out);
    }
    WriteVector3(out, localPosition);
    WriteFloat4(out, localRotation);
    WriteMatrix43(out, bindMatrix);
    WriteVector3(out, worldPosition);
    WriteFloat4(out, sampledRotation);
    WriteFloat4(out, worldRotation);
    WriteKvString(out, name);
    out.WriteI32(index);
    out.WriteU8(1);
    volume.Write(out);
}

bool SkeletonBone::ReadBindings(KvBinaryReader& in, int32_t slot) {
    return VisitSiblingsFirst(this, [&](SkeletonBone& bone) {
        const uint32_t count = in.ReadU32();
        // An index and an offset per vertex.
        if (slot < 0 || slot >= bone.bindingCount || !in.CheckCount(count, 16, kMaxBindingVertices)) {
            in.ReportDamage("binding record");
            return false;
        }
        SkinBinding& binding = bone.bindings[static_cast<size_t>(slot)];
        // All indices come first, then all offsets: a count of 3 means 12 bytes followed by 36.
        // The values are assembled from little-endian bytes, so the result does not depend on the
        // host's byte order.
        const uint8_t* indices = in.ReadView(size_t{count} * 4);
        const uint8_t* offsets = in.ReadView(size_t{count} * 12);
        if (!indices || !offsets) {
            in.ReportDamage("binding record");
            return false;
        }
        binding.vertexIndices.resize(count);
        binding.localOffsets.resize(count);
        for (size_t i = 0; i < count; ++i) {
            binding.vertexIndices[i] = static_cast<int32_t>(KvLoadLE<uint32_t>(indices + i * 4));
            const uint8_t* o = offsets + i * 12;
            binding.localOffsets[i].Set(std::bit_cast<float>(KvLoadLE<uint32_t>(o)),
                                        std::bit_cast<float>(KvLoadLE<uint32_t>(o + 4)),
                                        std::bit_cast<float>(KvLoadLE<uint32_t>(o + 8)));
        }
        // The stream carries no weights, so the binding becomes unweighted. Its indices stay
        // unchecked, and Skin ignores it, until SetBindingModel or Bind has compared them with a
        // model.
        binding.weighted = 0;
        binding.weights.clear();
        binding.indicesChecked = false;
        return true;
    });
}

void SkeletonBone::WriteBindings(KvBinaryWriter& out, int32_t slot) const {
    VisitSiblingsFirst(this, [&](const SkeletonBone& bone) {
        if (slot < 0 || slot >= bone.bindingCount) {
            // A bone without this slot still writes an empty record, which keeps one record per
            // bone in the walk's order.
            out.WriteU32(0);
            return true;
        }
        const SkinBinding& binding = bone.bindings[static_cast<size_t>(slot)];
        // Taking the smaller size keeps the two arrays equal in the stream, as one count serves
        // both. A binding whose offsets have not been computed is written as empty.
        const size_t count = std::min(binding.vertexIndices.size(), binding.localOffsets.size());
        out.WriteU32(static_cast<uint32_t>(count));
        for (size_t i = 0; i < count; ++i) {
            out.WriteU32(static_cast<uint32_t>(binding.vertexIndices[i]));
        }
        for (size_t i = 0; i < count; ++i) {
            WriteVector3(out, binding.localOffsets[i]);
        }
        return true;
    });
}
