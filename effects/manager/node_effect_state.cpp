/*
 * Manages the effects that cling to scene nodes: bullet-hole squares from a fixed ring of slots,
 * decal-marked sub-meshes on a node's first drawable, owner ids, and particle effects tied to a
 * node. Saving walks the node tree parent first and writes one record per node. Loading walks the
 * tree in the same order with no names to match by, so both trees need the same shape. Loading
 * adds to what a node already has, so clear the tree first to avoid doubles.
 */
#include <algorithm>
#include <cctype>
#include <cmath>
#include <memory>
#include <vector>

#include "effects/catalogue/particle_effect_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/quaternion.h"
#include "framework/options/options.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "scene/objects/node.h"
#include "state/default_state_mgr.h"

namespace {

// A hole floats off the surface so the surface does not cover it.
constexpr float kHoleLift = 0.02f;
// A hole entry: material, point and normal.
constexpr size_t kHoleEntryBytes = 28;
// More than any saved tree holds; a count above it, or above what the bytes left can hold, is damage.
constexpr uint32_t kMaxSavedHoles = 1u << 16;
constexpr uint32_t kMaxSavedSubMeshes = 4096;
// The smallest sub-mesh a stream holds.
constexpr size_t kMinSubMeshBytes = 16;
const KvVector3 kUp(0.0f, 0.0f, 1.0f);

// Gives null for a null pointer and for an IKvNode that is no KvNode, so callers test the result
// before they walk a tree.
KvNode* NodeOf(IKvNode* node) {
    return dynamic_cast<KvNode*>(node);
}

KvNode* ChildNode(KvTransformObject* child) {
    return child && child->IsNode() ? static_cast<KvNode*>(child) : nullptr;
}

// Matches only the start of the name and ignores case, so "BulletHole_old" counts. A name shorter
// than the prefix fails at its terminating zero, so the loop does not read past it.
bool IsBulletHoleName(const KvString& name) {
    static constexpr char kPrefix[] = "bullethole";
    const char* text = name.Chars();
    if (!text) {
        return false;
    }
    for (size_t i = 0; kPrefix[i]; ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kPrefix[i]) {
            return false;
        }
    }
    return true;
}

// Returns a separate list of the direct children, because ClearNodeRecord takes squares off the
// node while it goes through them.
std::vector<KvTransformObject*> BulletHoleChildren(const KvNode& node) {
    std::vector<KvTransformObject*> holes;
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        if (IsBulletHoleName(child->mName)) {
            holes.push_back(child);
        }
    }
    return holes;
}

const char* NameOf(const KvNode& node) {
    return node.mName.Chars() ? node.mName.Chars() : "";
}

// The picture quarter of a surface material; false for a surface that shows no hole.
bool HoleQuarter(uint32_t material, float& u, float& v) {
    // The materials share four pictures laid out two by two: 3 gives (0.5, 0) and 18 gives (0.5,
    // 0.5). A number not listed, such as 6 or 20, leaves u and v untouched.
    switch (material) {
    case 0:
    case 1:
    case 2:
    case 5:
    case 11:
        u = 0.0f, v = 0.0f;
        return true;
    case 3:
        u = 0.5f, v = 0.0f;
        return true;
    case 4:
    case 12:
    case 13:
        u = 0.0f, v = 0.5f;
        return true;
    case 18:
    case 19:
    case 22:
        u = 0.5f, v = 0.5f;
        return true;
    default:
        return false;
    }
}

} // namespace

// ---- bullet holes ----

uint32_t OruEffectsMgr::BulletHoleRingSize() const {
    // Read at each call, so a changed option counts from the next placement. The sign is tested
    // before the cast, as -1 would otherwise become a huge unsigned count; 0 means no holes are
    // placed.
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const int32_t wanted = options ? options->mBulletHoleMax : 0;
    // The ring never runs past the slots there are.
    return wanted <= 0 ? 0u
                       : std::min(static_cast<uint32_t>(wanted), static_cast<uint32_t>(mBulletHoles.size()));
}

void OruEffectsMgr::SetBulletHoleQuarter(BulletHole& slot, float u, float v) {
    KvGeometryObject* square = slot.mGeometry.get();
    if (!square || square->mSubMeshes.empty()) {
        return;
    }
    // Listed in the order of the quad's corners, the v + 0.5 edge first. The quarter (0.5, 0.5)
    // gives (0.5, 1), (1, 1), (0.5, 0.5) and (1, 0.5).
    const float corners[4][2] = {{u, v + 0.5f}, {u + 0.5f, v + 0.5f}, {u, v}, {u + 0.5f, v}};
    square->mTexCoordsDirty = 1;
    for (const auto& mesh : square->mSubMeshes) {
        for (uint32_t k = 0; k < 4; ++k) {
            mesh->SetTexCoord(k, corners[k][0], corners[k][1], 0);
        }
        mesh->mTexCoordsDirty = 1;
    }
}

// Takes the slot at mNextBulletHole, so in a full ring the oldest hole moves: with a ring of 3 the
// fourth hole takes slot 0 and leaves its former node. When nothing can be placed the cursor stays
// where it is.
void OruEffectsMgr::PlaceBulletHole(const KvVector3& point, const KvVector3& normal, uint32_t material,
                                    IKvNode* node) {
    const uint32_t ring = BulletHoleRingSize();
    float u = 0.0f;
    float v = 0.0f;
    KvNode* parent = NodeOf(node);
    if (ring == 0 || !HoleQuarter(material, u, v) || !parent) {
        return;
    }
    // The option may have shrunk since the last call: a cursor at 5 with a ring of 3 starts again
    // at 0.
    if (mNextBulletHole >= ring) {
        mNextBulletHole = 0;
    }
    BulletHole& slot = mBulletHoles[mNextBulletHole];
    slot.mMaterial = material;
    // The slot remembers which quarter its quad shows now, so the offsets must change together
    // with the coordinates; otherwise a later hole would keep the wrong picture.
    if (std::fabs(u - slot.mUOffset) >= 1e-6f || std::fabs(v - slot.mVOffset) >= 1e-6f) {
        SetBulletHoleQuarter(slot, u, v);
        slot.mUOffset = u;
        slot.mVOffset = v;
    }
    KvGeometryObject* square = slot.mGeometry.get();
    // The square's own z axis along the normal; the scene turns column vectors.
    KvMatrix33 rotation;
    // After the transpose, column 2 of the rotation is the normal. WriteNodeRecord reads that
    // column back for squares that belong to no slot.
    rotation.SetFromQuaternion(KvQuaternion(kUp, normal)).Transpose();
    square->mLocalRotation = rotation;
    slot.HangUnder(parent);
    // The lift is 0.02 for a normal of length 1: point (1, 2, 3) facing up puts the square at z
    // 3.02. The slot keeps the point without the lift, so a save and load does not raise the hole
    // twice.
    square->mLocalPosition = point + normal * kHoleLift;
    slot.mPoint = point;
    slot.mNormal = normal;
    square->UpdateTransform();
    parent->UpdateTransform();
    mNextBulletHole = (mNextBulletHole + 1) % ring;
}

// Compares addresses, not names; null tells the caller that a child merely carries a hole's name.
const BulletHole* OruEffectsMgr::FindBulletHole(const KvTransformObject* square) const {
    for (const BulletHole& slot : mBulletHoles) {
        if (slot.mGeometry.get() == square) {
            return &slot;
        }
    }
    return nullptr;
}

// ---- the saved effect state of scene nodes ----

void OruEffectsMgr::WriteSubMeshState(KvBinaryWriter& out, KvGeometryObject* geometry) {
    // The stream holds the count ahead of the sub-meshes, so they are counted first, and both
    // loops must use the same test. The model's own unmarked parts are left out because a load
    // only appends.
    uint32_t count = 0;
    if (geometry) {
        for (const auto& mesh : geometry->mSubMeshes) {
            count += mesh->HasDecalMark() ? 1u : 0u;
        }
    }
    out.WriteU32(count);
    if (count == 0) {
        return;
    }
    for (const auto& mesh : geometry->mSubMeshes) {
        if (mesh->HasDecalMark()) {
            mesh->Write(out);
        }
    }
}

// The result is dropped here, so a caller learns of a failure from in.Ok().
void OruEffectsMgr::ReadSubMeshState(KvBinaryReader& in, KvGeometryObject* geometry) {
    ReadSubMeshBlock(in, geometry, geometry ? geometry->mName.Chars() : nullptr);
}

// Without a geometry the block is still parsed and thrown away, which leaves the reader at the
// right offset for the next field. Sub-meshes appended before a failing one stay on the geometry.
bool OruEffectsMgr::ReadSubMeshBlock(KvBinaryReader& in, KvGeometryObject* geometry, const char* owner) {
    const size_t at = in.Position();
    const uint32_t count = in.ReadU32();
    if (!in.CheckCount(count, kMinSubMeshBytes, kMaxSavedSubMeshes)) {
        if (in.Ok() || count != 0) {
            KvLog("OruEffectsMgr: node \"", owner ? owner : "", "\": ", count, " sub-meshes at offset ", at,
                  " do not fit; the load fails");
        }
        in.SetFailed();
        return false;
    }
    // The corner loop below indexes mPositions with no test of its own, so vertex indices have to
    // be under this number by then. Without a geometry nothing is indexed and the largest value is
    // passed.
    const uint32_t positions = geometry ? static_cast<uint32_t>(geometry->mPositions.size()) : UINT32_MAX;
    for (uint32_t i = 0; i < count; ++i) {
        auto mesh = std::make_unique<KvSubMesh>();
        if (!mesh->ReadForOwner(in, positions)) {
            in.SetFailed();
            return false;
        }
        if (!geometry) {
            continue;
        }
        // The mark lets the next save write this sub-mesh and ClearNodeRecord find it.
        mesh->SetDecalMark(true);
        // Corners point straight into mPositions, so they are set again from the vertex indices
        // after reading. Reallocating mPositions later would leave them dangling.
        for (KvMeshCorner& corner : mesh->mCorners) {
            corner.mPosition = &geometry->mPositions[corner.mVertexIndex];
        }
        geometry->mSubMeshes.push_back(std::move(mesh));
    }
    if (geometry && count != 0) {
        geometry->UpdateTransform();
    }
    return true;
}

void OruEffectsMgr::WriteNodeEffectState(KvBinaryWriter& out, IKvNode* node) {
    if (KvNode* tree = NodeOf(node)) {
        WriteNodeRecord(out, *tree);
    }
}

// A record is the hole count, 28 bytes per hole, a drawable flag, the sub-mesh block if the flag
// is 1, the owner id of an unmarked node, then the records of the child nodes. ReadNodeRecord must
// follow any change step by step.
void OruEffectsMgr::WriteNodeRecord(KvBinaryWriter& out, KvNode& node) {
    const std::vector<KvTransformObject*> holes = BulletHoleChildren(node);
    out.WriteU32(static_cast<uint32_t>(holes.size()));
    for (KvTransformObject* square : holes) {
        // A hole that is no slot's has no surface: it is kept as the first kind.
        const BulletHole* slot = FindBulletHole(square);
        // Without a slot the point is found by undoing the lift: an unturned square at z 0.02
        // gives a point at z 0.
        const KvVector3 normal = slot ? slot->mNormal : square->mLocalRotation.Column(2);
        const KvVector3 point = slot ? slot->mPoint : square->mLocalPosition - normal * kHoleLift;
        out.WriteU32(slot ? slot->mMaterial : 0u);
        out.WriteF32(point.x);
        out.WriteF32(point.y);
        out.WriteF32(point.z);
        out.WriteF32(normal.x);
        out.WriteF32(normal.y);
        out.WriteF32(normal.z);
    }
    // Written as 0 and patched to 1 once a drawable is found. A drawable without marked sub-meshes
    // still gets 1, followed by a count of 0.
    const size_t drawableAt = out.Size();
    out.WriteU32(0);
    if (KvGeometryObject* drawable = node.FindFirstDrawable(0)) {
        WriteSubMeshState(out, drawable);
        out.PatchU32(drawableAt, 1);
    }
    // The stream does not say whether an id follows. The reader decides by the mark on its own
    // node, so that mark must be the same at save and load.
    if (!node.HasDecalMark()) {
        out.WriteU32(node.mEffectOwnerId);
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        if (KvNode* child = ChildNode(node.GetChild(i))) {
            WriteNodeRecord(out, *child);
        }
    }
}

void OruEffectsMgr::ReadNodeEffectState(KvBinaryReader& in, IKvNode* node) {
    if (KvNode* tree = NodeOf(node)) {
        ReadNodeRecord(in, *tree);
    }
}

// Values are applied as they are read, so a failure further on leaves earlier holes and ids in
// place.
bool OruEffectsMgr::ReadNodeRecord(KvBinaryReader& in, KvNode& node) {
    const size_t at = in.Position();
    const uint32_t holes = in.ReadU32();
    // Checked before the loop, so a damaged count places nothing: 2 holes need 56 bytes, and with
    // 28 left the load fails.
    if (!in.CheckCount(holes, kHoleEntryBytes, kMaxSavedHoles)) {
        if (in.Ok() || holes != 0) {
            KvLog("OruEffectsMgr: node \"", NameOf(node), "\": ", holes, " bullet holes at offset ", at,
                  " do not fit; the load fails");
        }
        in.SetFailed();
        return false;
    }
    for (uint32_t i = 0; i < holes; ++i) {
        const uint32_t material = in.ReadU32();
        KvVector3 point;
        KvVector3 normal;
        point.x = in.ReadF32();
        point.y = in.ReadF32();
        point.z = in.ReadF32();
        normal.x = in.ReadF32();
        normal.y = in.ReadF32();
        normal.z = in.ReadF32();
        // Loaded holes take slots from the cursor on and can push out holes on other nodes. An
        // entry that cannot be placed, for instance while the option is 0, is still read in full.
        PlaceBulletHole(point, normal, material, &node);
    }
    if (in.ReadU32() != 0) {
        // Without the drawable the written block is still read, so what follows stays in step.
        if (!ReadSubMeshBlock(in, node.FindFirstDrawable(0), NameOf(node))) {
            return false;
        }
    }
    if (!node.HasDecalMark()) {
        node.mEffectOwnerId = in.ReadU32();
    }
    for (uint32_t i = 0; i < node.GetChildCount() && in.Ok(); ++i) {
        if (KvNode* child = ChildNode(node.GetChild(i))) {
            if (!ReadNodeRecord(in, *child)) {
                return false;
            }
        }
    }
    return in.Ok();
}

void OruEffectsMgr::ClearNodeEffects(IKvNode* node) {
    if (KvNode* tree = NodeOf(node)) {
        ClearNodeRecord(*tree);
    }
}

// Removes what a load would add again. Owner ids stay, and so does a hole-named child that belongs
// to no slot.
void OruEffectsMgr::ClearNodeRecord(KvNode& node) {
    for (KvTransformObject* square : BulletHoleChildren(node)) {
        for (BulletHole& slot : mBulletHoles) {
            if (slot.mGeometry.get() == square) {
                slot.HangUnder(nullptr);
            }
        }
    }
    if (KvGeometryObject* drawable = node.FindFirstDrawable(0)) {
        auto& meshes = drawable->mSubMeshes;
        bool removed = false;
        // Runs from the back, so an erase shifts only entries already looked at.
        for (size_t i = meshes.size(); i-- > 0;) {
            if (meshes[i]->HasDecalMark()) {
                meshes.erase(meshes.begin() + static_cast<std::ptrdiff_t>(i));
                removed = true;
            }
        }
        if (removed) {
            drawable->UpdateTransform();
        }
    }
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        if (KvNode* child = ChildNode(node.GetChild(i))) {
            ClearNodeRecord(*child);
        }
    }
}

// ---- node trees ----

namespace {

// The children an owner walk descends into: nodes that are neither flagged out nor tagged.
template <class Visit> void WalkOwnerTree(KvNode& node, const Visit& visit) {
    // The root is visited whatever its own flags say, while a child that is passed over takes its
    // whole subtree with it.
    visit(node);
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvNode* child = ChildNode(node.GetChild(i));
        if (child && child->mFlag3 == 0 && !child->GetTagFlag()) {
            WalkOwnerTree(*child, visit);
        }
    }
}

// Passes over no child node, so effects are let go even on nodes that the owner walk leaves out.
template <class Visit> void WalkTree(KvNode& node, const Visit& visit) {
    visit(node);
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        if (KvNode* child = ChildNode(node.GetChild(i))) {
            WalkTree(*child, visit);
        }
    }
}

} // namespace

void OruEffectsMgr::AssignOwnerIds(IKvNode* node) {
    if (KvNode* tree = NodeOf(node)) {
        WalkOwnerTree(*tree, [this](KvNode& at) {
            // Nodes that have an id keep it, so a second run changes nothing. From a counter of 5,
            // a root and one child get 5 and 6, and the counter ends at 7.
            if (at.mEffectOwnerId == kNoEffectOwner) {
                at.mEffectOwnerId = mNodeIdCounter++;
            }
        });
    }
}

// Run AssignOwnerIds first, as a node without an id is not registered.
void OruEffectsMgr::RegisterOwnerTree(IKvNode* node) {
    if (KvNode* tree = NodeOf(node)) {
        WalkOwnerTree(*tree, [this](KvNode& at) {
            if (at.mEffectOwnerId != kNoEffectOwner) {
                mEffectManager.AddOwner(&at);
            }
        });
    }
}

// Uses the same walk and test as RegisterOwnerTree, so flags and ids must not change between the
// two calls if each entry is to be found again.
void OruEffectsMgr::UnregisterOwnerTree(IKvNode* node) {
    if (KvNode* tree = NodeOf(node)) {
        WalkOwnerTree(*tree, [this](KvNode& at) {
            if (at.mEffectOwnerId != kNoEffectOwner) {
                mEffectManager.RemoveOwner(&at);
            }
        });
    }
}

void OruEffectsMgr::ReleaseOwnedInstances(IKvNode* owner) {
    const EffectLiveList& particles = mEffectManager.GetPool<ParticleEffectInstance>().GetLive();
    for (EffectInstance* at = particles.Begin(); at;) {
        // Taken before the release, which removes the instance from the list being walked.
        EffectInstance* next = at->mNextLive;
        if (static_cast<ParticleEffectInstance*>(at)->mOwner == owner) {
            mEffectManager.Release(at);
        }
        at = next;
    }
}

// Tells each particle effect to drop its owner instead of releasing it. The next link is again
// read first, as a class may stop its instance when the owner goes.
void OruEffectsMgr::DetachOwnedInstances(KvNode& owner) {
    const EffectLiveList& particles = mEffectManager.GetPool<ParticleEffectInstance>().GetLive();
    for (EffectInstance* at = particles.Begin(); at;) {
        EffectInstance* next = at->mNextLive;
        if (static_cast<ParticleEffectInstance*>(at)->mOwner == &owner) {
            at->DetachObject(&owner);
        }
        at = next;
    }
}

void OruEffectsMgr::DestroyTreeInstances(IKvNode* node) {
    // The effects let go of the tree and play out where they stand, or as their class stops them.
    if (KvNode* tree = NodeOf(node)) {
        WalkTree(*tree, [this](KvNode& at) { DetachOwnedInstances(at); });
    }
}

void OruEffectsMgr::ReleaseTreeInstances(IKvNode* node, KvRenderRoom* room) {
    (void)room;
    if (KvNode* tree = NodeOf(node)) {
        WalkTree(*tree, [this](KvNode& at) { ReleaseOwnedInstances(&at); });
    } else if (node) {
        // An owner that is no KvNode has no tree to walk but can still own particles, so it is
        // matched by address alone.
        ReleaseOwnedInstances(node);
    }
}

// ---- the wind override ----

uint8_t OruEffectsMgr::SetWindOverride(uint8_t on) {
    return mEffectManager.mWindOverride = on;
}

float OruEffectsMgr::SetWindOverrideStrength(float strength) {
    return mEffectManager.mWindOverrideStrength = strength;
}

// The vector is stored as given, without normalising, and only its z part is returned.
float OruEffectsMgr::SetWindOverrideDirection(float x, float y, float z) {
    mEffectManager.mWindOverrideDirection = KvVector3(x, y, z);
    return z;
}
