/*
 * Keeps a list of child objects and carries loading, placement, drawing, hit tests, searches and
 * copying down the tree they form. An unshared child points back to its node through mParent,
 * while a model loaded from the cache is marked mShared, gets no lasting parent and can hang under
 * several nodes. Such a child is placed anew from the node's world transform just before it is
 * drawn or tested. Children enter through AddChild and are given up through ReleaseChild, which
 * chooses between the cache, a reference count and delete. World transforms are computed top down,
 * then the bounding spheres used for culling are merged bottom up.
 */
#include "scene/objects/node.h"

#include <algorithm>
#include <array>
#include <cctype>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix43.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "render/camera/camera.h"
#include "render/lights/light.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/ray_query.h"
#include "render/renderer/renderer.h"

namespace {

// Write puts these codes in front of the children, so changing a number makes streams already
// saved unreadable. Morph geometry is built in for copying only; reading it depends on a reader
// registered under its code.
constexpr uint32_t kCameraCode = 0;
constexpr uint32_t kGeometryCode = 3;
constexpr uint32_t kMorphCode = 4;

// The table is a static inside the function, so it exists from the first call on, even when a
// reader is registered during another source file's static initialisation. An empty slot means
// that the code has no reader.
std::array<KvNode::ChildReader, KvNode::kMaxChildCode + 1>& ChildReaders() {
    static std::array<KvNode::ChildReader, KvNode::kMaxChildCode + 1> readers{};
    return readers;
}

std::array<KvNode::ChildCopier, KvNode::kMaxChildCode + 1>& ChildCopiers() {
    static std::array<KvNode::ChildCopier, KvNode::kMaxChildCode + 1> copiers{};
    return copiers;
}

// Null while there is no renderer, so callers must cope with running without a cache.
KvModelCache* Cache() {
    return gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
}

// A null string counts as empty, and an empty prefix matches any name. The prefix "arm" accepts
// "Arm_left", while the prefix "arm_left" does not accept "arm", because the name ends first.
bool StartsWithNoCase(const KvString& name, const KvString& prefix) {
    const char* n = name.Chars() ? name.Chars() : "";
    const char* p = prefix.Chars() ? prefix.Chars() : "";
    for (; *p; ++n, ++p) {
        // std::tolower takes only unsigned char values and EOF, so a plain char that may be
        // negative has to be cast first.
        if (!*n ||
            std::tolower(static_cast<unsigned char>(*n)) != std::tolower(static_cast<unsigned char>(*p))) {
            return false;
        }
    }
    return true;
}

// A null name never matches, not even against an empty text; a null text is searched for as an
// empty one.
bool ContainsText(const KvString& name, const KvString& text) {
    return name.Chars() && name.Contains(text.Chars() ? text.Chars() : "");
}

// Null goes in and comes out as null, so callers can test the result alone. Geometry that reports
// itself as not drawable is shut out as well.
KvGeometryObject* AsGeometry(KvTransformObject* child) {
    return child && child->IsDrawable() ? dynamic_cast<KvGeometryObject*>(child) : nullptr;
}

KvNode* AsNode(KvTransformObject* child) {
    return child && child->IsNode() ? dynamic_cast<KvNode*>(child) : nullptr;
}

// The code a parent writes in front of a child.
uint32_t ChildCode(const KvTransformObject& child) {
    // The class is asked before the field, so a derived node answers with its own kind: a
    // KvLodNode yields 9. mTypeCode is used only for objects that are neither node, geometry nor
    // camera.
    if (const auto* node = dynamic_cast<const KvNode*>(&child)) {
        return node->GetNodeKind();
    }
    if (const auto* geometry = dynamic_cast<const KvGeometryObject*>(&child)) {
        return geometry->GetGeometryKind();
    }
    if (dynamic_cast<const KvCamera*>(&child)) {
        return kCameraCode;
    }
    return child.mTypeCode;
}

} // namespace

// Codes above kMaxChildCode are ignored without a message. A copier set for the camera, geometry,
// morph or node code is stored but not called, as CopyFrom tests those codes first.
void KvNode::SetChildCopier(uint32_t code, ChildCopier copier) {
    if (code <= kMaxChildCode) {
        ChildCopiers()[code] = copier;
    }
}

// ReadNode tests the node, geometry and camera codes before this table, so a reader set for one of
// them has no effect.
void KvNode::SetChildReader(uint32_t code, ChildReader reader) {
    if (code <= kMaxChildCode) {
        ChildReaders()[code] = reader;
    }
}

KvNode::KvNode() {
    mTypeCode = kTypeCode;
    mChildren.reserve(1);
}

KvNode::~KvNode() {
    while (!mChildren.empty()) {
        // The child leaves the list before it is released, so the list never holds a freed
        // pointer. mParent is cleared because a child with other holders outlives this node.
        KvTransformObject* child = mChildren.front();
        mChildren.erase(mChildren.begin());
        if (!child->mShared) {
            child->mParent = nullptr;
        }
        ReleaseChild(child);
    }
}

// Gives up the node's hold on a child that is already off the list; the child must not be null. A
// model the cache owns goes back to it whether or not it is marked shared. For other unshared
// children the count decides: 2 drops to 1 and the object lives on, while 1 or 0 deletes it. The
// caller must not use the pointer afterwards.
void KvNode::ReleaseChild(KvTransformObject* child) {
    KvModelCache* cache = Cache();
    if (auto* geometry = AsGeometry(child); geometry && cache && cache->Owns(geometry)) {
        cache->ReleaseModel(geometry);
    } else if (!child->mShared) {
        // A child something else also holds (a reused effect square) only loses the node's
        // reference.
        if (child->mRefCount > 1) {
            --child->mRefCount;
        } else {
            delete child;
        }
    }
    // A shared child the cache no longer holds went with the cache.
}

void KvNode::SetVersion(uint32_t version) {
    KvTransformObject::SetVersion(version);
    for (KvTransformObject* child : mChildren) {
        child->SetVersion(version);
    }
}

bool KvNode::Read(KvBinaryReader& in) {
    return ReadNode(in, 0);
}

// Reads the node's own part, then a count and that many children, each led by its code. Old
// children are released first, so a failed read does not bring them back. The depth grows by one
// for each plain node nested in another and bounds the recursion.
bool KvNode::ReadNode(KvBinaryReader& in, int depth) {
    while (!mChildren.empty()) {
        KvTransformObject* child = mChildren.back();
        mChildren.pop_back();
        ReleaseChild(child);
    }
    if (!KvTransformObject::Read(in)) {
        return false;
    }
    // The count is checked before any child is built. A node at the depth limit is still accepted
    // if it has no children of its own.
    const uint32_t count = in.ReadU32();
    // A child is at least its type code and an empty named-object part.
    if (!in.CheckCount(count, 16, kMaxChildren) || (count > 0 && depth >= kMaxDepth)) {
        in.ReportDamage("KvNode");
        return false;
    }
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t code = in.ReadU32();
        std::unique_ptr<KvTransformObject> child;
        bool read = false;
        if (code == kTypeCode) {
            auto node = std::make_unique<KvNode>();
            read = node->ReadNode(in, depth + 1);
            child = std::move(node);
        } else if (code == kGeometryCode) {
            auto geometry = std::make_unique<KvGeometryObject>();
            // This is the node's own reference; ReleaseChild treats a count of 1 as the last one
            // and deletes the object.
            geometry->mRefCount = 1;
            read = geometry->Read(in);
            geometry->UpdateBounds();
            child = std::move(geometry);
        } else if (code == kCameraCode) {
            child = std::make_unique<KvCamera>();
            read = child->Read(in);
        } else if (code <= kMaxChildCode && ChildReaders()[code]) {
            // A registered reader creates and fills the object itself, and signals failure by
            // returning null.
            child = ChildReaders()[code](in);
            read = child != nullptr;
        } else {
            // The body has no length to skip: the rest of the stream is out of step.
            in.ReportDamage("KvNode child");
            return false;
        }
        // The half-read child is freed by its unique_ptr, while children added earlier stay in the
        // list.
        if (!read) {
            return false;
        }
        AddChild(std::move(child));
    }
    return in.Ok();
}

// Writes code and body in list order, just as ReadNode takes them. No length is stored, so each
// child class must read exactly what it writes.
bool KvNode::Write(KvBinaryWriter& out) const {
    KvTransformObject::Write(out);
    out.WriteU32(GetChildCount());
    for (const KvTransformObject* child : mChildren) {
        out.WriteU32(ChildCode(*child));
        child->Write(out);
    }
    return true;
}

// Reads the model name, twelve floats and, when b is at least kPropertyTextRecordVersion, the
// property text. If the stream fails, the model name and transform keep their old values.
bool KvNode::ReadPlacement(KvBinaryReader& in, uint32_t a, uint32_t b) {
    (void)a;
    KvString modelName;
    ReadKvString(in, modelName);
    KvMatrix43 placement;
    for (float& f : placement.m) {
        f = in.ReadF32();
    }
    if (b >= kPropertyTextRecordVersion) {
        ReadKvString(in, mPropertyText);
    }
    if (!in.Ok()) {
        return false;
    }
    // A name the node already has wins. The record's name is read in either case to keep the
    // stream in step.
    if (!mModelName.IsAllocated()) {
        mModelName = modelName;
    }
    KvVector3 scale;
    placement.GetTranslation(mLocalPosition);
    // Only the x scale is kept, as a node has a single scale for all axes. The scale has to come
    // out of the matrix before the quaternion is made, since a quaternion stands for a pure
    // rotation.
    mLocalScale = placement.GetScale(scale).x;
    placement.RemoveScale();
    KvQuaternion q;
    q.SetFromMatrix(placement.Linear());
    SetLocalRotationQuat(q);
    return true;
}

bool KvNode::WritePlacement(KvBinaryWriter& out) const {
    WriteKvString(out, KvString(mModelName.Chars() ? mModelName.Chars() : ""));
    // The rotation is kept transposed: its columns are the rows of the placement.
    KvMatrix43 placement;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            // Row and column swap on the way out: with a scale of 2, an mLocalRotation(1, 0) of
            // 0.5 lands in m[1] as 1.0.
            placement.m[r * 3 + c] = mLocalRotation(c, r) * mLocalScale;
        }
    }
    placement.m[9] = mLocalPosition.x;
    placement.m[10] = mLocalPosition.y;
    placement.m[11] = mLocalPosition.z;
    for (float f : placement.m) {
        out.WriteF32(f);
    }
    // An empty text writes nothing at all, not even a length, so the record must then carry a
    // version below kPropertyTextRecordVersion. GetRecordVersion makes that choice.
    if (mPropertyText.Length() > 0) {
        WriteKvString(out, mPropertyText);
    }
    return true;
}

// The result has to agree with what WritePlacement puts out. If the constant were 5, a list
// version of 7 would give 7 with a property text and 4 without, and a list version of 3 would give
// 5 with it and 3 without.
uint32_t KvNode::GetRecordVersion(uint32_t listVersion) const {
    if (mPropertyText.Length() > 0) {
        return std::max(listVersion, kPropertyTextRecordVersion);
    }
    return std::min(listVersion, kPropertyTextRecordVersion - 1);
}

void KvNode::SetSorted(uint8_t flag, uint8_t recursive) {
    KvTransformObject::SetSorted(flag, recursive);
    if (recursive) {
        for (KvTransformObject* child : mChildren) {
            child->SetSorted(flag, recursive);
        }
    }
}

// The node stores no distance of its own; the value only travels on to the children.
void KvNode::SetDrawDistance(uint32_t value) {
    for (KvTransformObject* child : mChildren) {
        child->SetDrawDistance(value);
    }
}

void KvNode::AcquireTextures(uint32_t usage) {
    KvTransformObject::AcquireTextures(usage);
    for (KvTransformObject* child : mChildren) {
        child->AcquireTextures(usage);
    }
}

void KvNode::ReleaseTextures() {
    KvTransformObject::ReleaseTextures();
    for (KvTransformObject* child : mChildren) {
        child->ReleaseTextures();
    }
}

// Copies the node's world transform into the local one of a child that has no parent, so that the
// child's own computation ends at the node's placement. The result lasts only until another node
// places the same object, so this must run right before each use.
void KvNode::PlaceShared(KvTransformObject& child) const {
    child.mLocalPosition = mWorldPosition;
    child.mLocalRotation = mWorldRotation;
    child.mLocalScale = mWorldScale;
    child.ComputeWorldTransform();
}

// The node's lights are pushed before the children are drawn and popped by count afterwards.
// Entries of mLights that are not a KvLight are not counted, which keeps pushes and pops equal.
void KvNode::Draw(KvCamera* camera, uint32_t category) {
    if (mHidden || !camera) {
        return;
    }
    uint32_t pushed = 0;
    for (KvSceneObject* object : mLights) {
        if (auto* light = dynamic_cast<KvLight*>(object)) {
            camera->PushLight(light);
            ++pushed;
        }
    }
    // With culling off the test is skipped and the node counts as visible. The restore below hangs
    // on the same flag, so it runs exactly when the test did, including for a node found out of
    // view.
    const bool visible = !mCulling || !camera->CullSphereRetiring(mWorldSphere, mRetiredClipPlanes);
    if (visible) {
        for (KvTransformObject* child : mChildren) {
            if (child->mShared) {
                PlaceShared(*child);
            }
            child->Draw(camera, category);
        }
    }
    if (mCulling) {
        camera->RestoreClipPlanes(mRetiredClipPlanes);
    }
    for (uint32_t i = 0; i < pushed; ++i) {
        camera->PopLight();
    }
}

// The children refresh while this node's layers are pushed, so the pop must wait for the last of
// them. The material is fetched once, which keeps push and pop on the same object.
void KvNode::RefreshMaterialState() {
    KvMaterial* material = GetMaterial();
    if (material) {
        material->PushLayers();
        material->Snapshot();
    }
    for (KvTransformObject* child : mChildren) {
        child->RefreshMaterialState();
    }
    if (material) {
        material->PopLayers();
    }
}

// A miss on the bounds rejects the whole subtree. When nodes count as hits, the node records
// itself before its children, and with mClosestOnly at 1 that one hit stands for everything below
// it.
void KvNode::RayQuery(const KvVector3& origin, const KvVector3& direction, KvRayQuery& query) {
    if (mHidden || !RayHitsBounds(origin, direction)) {
        return;
    }
    if (query.mDrawablesOnly == 0) {
        query.RecordHit(*this);
        if (query.mClosestOnly == 1) {
            return;
        }
    }
    for (KvTransformObject* child : mChildren) {
        // Tested before each child, so a hit inside one child stops its later siblings. With
        // mClosestOnly at 1 but mFirstHit at another value, the remaining children are still
        // tried.
        if (query.mClosestOnly == 1 && query.mFirstHit == 1 && query.mHitCount > 0) {
            return;
        }
        if (child->mShared) {
            PlaceShared(*child);
        }
        child->RayQuery(origin, direction, query);
    }
}

void KvNode::ResetTransform() {
    for (KvTransformObject* child : mChildren) {
        child->ResetTransform();
    }
    KvTransformObject::ResetTransform();
}

// The order is fixed: children build on this node's world transform, and the node's sphere is
// merged from their finished spheres.
void KvNode::UpdateWorld() {
    ComputeWorldTransform();
    for (KvTransformObject* child : mChildren) {
        child->UpdateWorld();
    }
    ComputeWorldBounds();
}

// Grows one sphere over the children, starting from the first that is not a light. Lights are left
// out of the merge; only when all children are lights does the last one supply the sphere alone.
void KvNode::ComputeWorldBounds() {
    if (mChildren.empty()) {
        // An empty node gets a point at its own position instead of a stale sphere.
        mWorldSphere = KvSphere(mWorldPosition, 0.0f);
        return;
    }
    auto seedAt = std::find_if(mChildren.begin(), mChildren.end(),
                               [](const KvTransformObject* child) { return !child->IsLight(); });
    KvTransformObject* seed = seedAt == mChildren.end() ? mChildren.back() : *seedAt;
    // A shared child's world sphere may stem from another node, so it is derived here from the
    // local one. With no rotation, a scale of 2 and the node at x 10, a local centre at x 1 with
    // radius 3 becomes x 12 with radius 6.
    auto sphereOf = [this](KvTransformObject& child) {
        if (child.mShared) {
            KvVector3 turned;
            Matrix33TimesVector3(turned, mWorldRotation, child.mLocalSphere.mCenter);
            child.mWorldSphere.mCenter =
                KvVector3::Add(mWorldPosition, KvVector3::Scale(mWorldScale, turned));
            child.mWorldSphere.mRadius = child.mLocalSphere.mRadius * mWorldScale;
        }
        return child.mWorldSphere;
    };
    KvSphere s = sphereOf(*seed);
    for (KvTransformObject* child : mChildren) {
        if (child == seed || child->IsLight()) {
            continue;
        }
        const KvSphere c = sphereOf(*child);
        const KvVector3 d = KvVector3::Subtract(s.mCenter, c.mCenter);
        const float dist2 = KvVector3::Dot(d, d);
        const float dr = c.mRadius - s.mRadius;
        // One sphere holds the other when their radii differ by at least the distance between the
        // centres, and the larger is then kept as it is. Coinciding centres end in one of these
        // two branches, so the last branch does not divide by a zero distance.
        if (dr >= 0.0f && dr * dr >= dist2) {
            s = c;
        } else if (dr < 0.0f && dr * dr >= dist2) {
            continue;
        } else {
            const float dist = FastSqrt(dist2);
            // With s at x 0, radius 1, and c at x 4, radius 2, the pair spans -1 to 6. The radius
            // is (4 + 2 + 1) / 2 = 3.5, and the centre is 4 + 3 / 8 * -4 = 2.5.
            const float radius = (dist + c.mRadius + s.mRadius) / 2.0f;
            s.mCenter = KvVector3::Add(c.mCenter, KvVector3::Scale((dist - dr) / (2.0f * dist), d));
            s.mRadius = radius;
        }
    }
    mWorldSphere = s;
}

// No controller state is stored here: the value travels down through child nodes, and other kinds
// of children are passed over.
void KvNode::SetControllerFlag(uint8_t value) {
    for (KvTransformObject* child : mChildren) {
        if (KvNode* node = AsNode(child)) {
            node->SetControllerFlag(value);
        }
    }
}

// With recursive at 0 the call has no effect here. The three methods that follow keep to the same
// rule.
void KvNode::SetControllerFlagB(uint8_t value, uint8_t recursive) {
    if (recursive) {
        for (KvTransformObject* child : mChildren) {
            if (KvNode* node = AsNode(child)) {
                node->SetControllerFlagB(value, recursive);
            }
        }
    }
}

void KvNode::RestartControllers(uint8_t recursive) {
    if (recursive) {
        for (KvTransformObject* child : mChildren) {
            if (KvNode* node = AsNode(child)) {
                node->RestartControllers(recursive);
            }
        }
    }
}

void KvNode::SetControllerRestartMode(uint32_t mode, uint8_t recursive) {
    if (recursive) {
        for (KvTransformObject* child : mChildren) {
            if (KvNode* node = AsNode(child)) {
                node->SetControllerRestartMode(mode, recursive);
            }
        }
    }
}

void KvNode::RequestControllerRestart(uint8_t value, uint8_t recursive) {
    if (recursive) {
        for (KvTransformObject* child : mChildren) {
            if (KvNode* node = AsNode(child)) {
                node->RequestControllerRestart(value, recursive);
            }
        }
    }
}

void KvNode::ClearAnimation() {
    for (KvTransformObject* child : mChildren) {
        if (KvNode* node = AsNode(child)) {
            node->ClearAnimation();
        }
    }
}

// Searches depth first in list order. For a child node holding A followed by a direct child B, the
// recursive search returns A and the plain one returns B.
KvGeometryObject* KvNode::FindFirstDrawable(uint8_t recursive) const {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child)) {
            return geometry;
        }
        if (KvNode* node = AsNode(child); node && recursive) {
            if (KvGeometryObject* found = node->FindFirstDrawable(recursive)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Takes the geometry out of whichever node holds it without releasing it, so that node's reference
// passes to the caller.
KvGeometryObject* KvNode::DetachFirstDrawable(uint8_t recursive) {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child)) {
            // The removal changes the vector this loop runs over, so the method has to return at
            // once.
            RemoveChild(geometry);
            return geometry;
        }
        if (KvNode* node = AsNode(child); node && recursive) {
            if (KvGeometryObject* found = node->DetachFirstDrawable(recursive)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Child nodes are always searched, and the first match in list order wins, so one inside an
// earlier child node comes before a later direct child.
KvGeometryObject* KvNode::FindDrawableByName(const KvString& name) const {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child);
            geometry && StartsWithNoCase(geometry->mName, name)) {
            return geometry;
        }
        if (KvNode* node = AsNode(child)) {
            if (KvGeometryObject* found = node->FindDrawableByName(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

KvTransformObject* KvNode::FindDrawableContaining(const KvString& text) const {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child); geometry && ContainsText(geometry->mName, text)) {
            return geometry;
        }
        if (KvNode* node = AsNode(child)) {
            // A node child answers with its node search.
            if (KvNode* found = node->FindNodeContaining(text)) {
                return found;
            }
        }
    }
    return nullptr;
}

// The search starts at the children; this node's own name is not tested. A child node is checked
// before its descendants.
KvNode* KvNode::FindNodeContaining(const KvString& text) {
    for (KvTransformObject* child : mChildren) {
        if (KvNode* node = AsNode(child)) {
            if (ContainsText(node->mName, text)) {
                return node;
            }
            if (KvNode* found = node->FindNodeContaining(text)) {
                return found;
            }
        }
    }
    return nullptr;
}

KvNode* KvNode::FindNodeByName(const KvString& name) {
    for (KvTransformObject* child : mChildren) {
        if (KvNode* node = AsNode(child)) {
            if (StartsWithNoCase(node->mName, name)) {
                return node;
            }
            if (KvNode* found = node->FindNodeByName(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Appends to the list without clearing it, so the results of several calls can be gathered. The
// pointers still belong to the tree. Both points hold for the other Collect methods too.
void KvNode::CollectDrawablesByName(const KvString& name, std::vector<KvGeometryObject*>& list,
                                    uint8_t recursive) const {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child);
            geometry && StartsWithNoCase(geometry->mName, name)) {
            list.push_back(geometry);
        } else if (KvNode* node = AsNode(child); node && recursive) {
            node->CollectDrawablesByName(name, list, recursive);
        }
    }
}

void KvNode::CollectNodesByName(const KvString& name, std::vector<KvNode*>& list, uint8_t recursive) {
    for (KvTransformObject* child : mChildren) {
        if (KvNode* node = AsNode(child)) {
            if (StartsWithNoCase(node->mName, name)) {
                list.push_back(node);
            }
            // A matching node is still searched, so a node and its descendants can both end up in
            // the list.
            if (recursive) {
                node->CollectNodesByName(name, list, recursive);
            }
        }
    }
}

void KvNode::CollectDrawablesContaining(const KvString& text, std::vector<KvGeometryObject*>& list,
                                        uint8_t recursive) const {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child); geometry && ContainsText(geometry->mName, text)) {
            list.push_back(geometry);
        } else if (KvNode* node = AsNode(child); node && recursive) {
            node->CollectDrawablesContaining(text, list, recursive);
        }
    }
}

void KvNode::CollectNodesContaining(const KvString& text, std::vector<KvNode*>& list, uint8_t recursive) {
    for (KvTransformObject* child : mChildren) {
        if (KvNode* node = AsNode(child)) {
            if (ContainsText(node->mName, text)) {
                list.push_back(node);
            }
            if (recursive) {
                node->CollectNodesContaining(text, list, recursive);
            }
        }
    }
}

void KvNode::CollectDrawables(std::vector<KvGeometryObject*>& list, uint8_t recursive) const {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child)) {
            list.push_back(geometry);
        } else if (KvNode* node = AsNode(child); node && recursive) {
            node->CollectDrawables(list, recursive);
        }
    }
}

// The name selects the geometry, not the point: a match adds all of its mount points. The pointers
// lead into mMountPoints and can go stale once that vector changes size. A flag of 0 leaves the
// list as it was.
void KvNode::CollectMountPointsByName(const KvString& name, std::vector<KvMountPoint*>& list, uint8_t flag) {
    if (!flag) {
        return;
    }
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child);
            geometry && StartsWithNoCase(geometry->mName, name)) {
            for (KvMountPoint& point : geometry->mMountPoints) {
                list.push_back(&point);
            }
        } else if (KvNode* node = AsNode(child)) {
            node->CollectMountPointsByName(name, list, 1);
        }
    }
}

void KvNode::CollectMountPointsContaining(const KvString& text, std::vector<KvMountPoint*>& list,
                                          uint8_t flag) {
    if (!flag) {
        return;
    }
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child); geometry && ContainsText(geometry->mName, text)) {
            for (KvMountPoint& point : geometry->mMountPoints) {
                list.push_back(&point);
            }
        } else if (KvNode* node = AsNode(child)) {
            node->CollectMountPointsByName(text, list, 1);
        }
    }
}

// Here the text is compared with the beginning of each mount point's own name, whatever the
// geometry is called.
void KvNode::FindHelpers(const KvString& text, std::vector<KvMountPoint*>& list) {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child)) {
            for (KvMountPoint& point : geometry->mMountPoints) {
                if (point.mName.StartsWithNoCase(text.Chars())) {
                    list.push_back(&point);
                }
            }
        } else if (KvNode* node = AsNode(child)) {
            node->FindHelpers(text, list);
        }
    }
}

// Counts this node itself, whereas FindBySerial starts at the children. For this node's own serial
// the answer here is true even if FindBySerial returns null.
bool KvNode::ContainsSerial(uint32_t serial) const {
    if (mSerial == serial) {
        return true;
    }
    return std::any_of(mChildren.begin(), mChildren.end(), [serial](KvTransformObject* child) {
        if (KvNode* node = AsNode(child)) {
            return node->ContainsSerial(serial);
        }
        KvGeometryObject* geometry = AsGeometry(child);
        return geometry && (geometry->mSerial == serial || geometry->HasSubMeshSerial(serial));
    });
}

KvSceneObject* KvNode::FindBySerial(uint32_t serial) {
    for (KvTransformObject* child : mChildren) {
        if (child->mSerial == serial) {
            return child;
        }
        if (KvNode* node = AsNode(child)) {
            if (KvSceneObject* found = node->FindBySerial(serial)) {
                return found;
            }
        } else if (KvGeometryObject* geometry = AsGeometry(child)) {
            // A serial that belongs to a sub-mesh gives the geometry containing it, not the
            // sub-mesh.
            if (KvGeometryObject* found = geometry->FindBySubMeshSerial(serial)) {
                return found;
            }
        }
    }
    return nullptr;
}

KvMountPoint* KvNode::FindMountPoint(const KvString& name) const {
    for (KvTransformObject* child : mChildren) {
        if (KvGeometryObject* geometry = AsGeometry(child)) {
            uint32_t index = 0;
            if (geometry->FindMountPoint(name, index)) {
                // The index is used only after the geometry reports a match. The returned pointer
                // leads into its vector, so it should not be kept across changes to the mount
                // points.
                return &geometry->mMountPoints[index];
            }
        } else if (KvNode* node = AsNode(child)) {
            if (KvMountPoint* found = node->FindMountPoint(name)) {
                return found;
            }
        }
    }
    return nullptr;
}

// Leaves both outputs untouched when there is no such point. The values are those stored in the
// point, with no transform of this node applied.
bool KvNode::GetMountPointPlacement(const KvString& name, KvVector3& position, KvQuaternion& rotation) const {
    const KvMountPoint* point = FindMountPoint(name);
    if (!point) {
        return false;
    }
    position = point->mPosition;
    rotation = point->mRotation;
    return true;
}

// Gathers the box in this node's own space and writes to the caller's box only at the end. Child
// nodes count only when recursive is set, and they are asked for their parent space, since that is
// the space of this node.
KvBoundingBox& KvNode::GetTreeBoundingBox(KvBoundingBox& box, uint8_t toParentSpace, uint8_t recursive) {
    KvBoundingBox result;
    result.Reset();
    if (mChildren.empty()) {
        // Without this point a childless node would hand back a box in its reset state.
        result.ExtendByPoint(KvVector3(0.0f, 0.0f, 0.0f));
    }
    for (KvTransformObject* child : mChildren) {
        const bool shared = child->mShared != 0;
        if (shared) {
            // A shared child otherwise has no parent. It borrows this node while its transform and
            // box are worked out, and gives it up again before the next child.
            child->mParent = this;
            child->UpdateAndPropagate();
        }
        if (child->IsDrawable()) {
            KvBoundingBox part;
            child->GetBoundingBox(part);
            result.ExtendByBox(part);
        } else if (KvNode* node = AsNode(child); node && recursive) {
            KvBoundingBox part;
            node->GetTreeBoundingBox(part, 1, 1);
            result.ExtendByBox(part);
        }
        if (shared) {
            child->mParent = nullptr;
        }
    }
    if (toParentSpace) {
        const KvVector3 corners[2] = {result.mMin, result.mMax};
        result.Reset();
        for (const KvVector3& corner : corners) {
            KvVector3 turned;
            Matrix33TimesVector3(turned, mLocalRotation, corner);
            result.ExtendByPoint(KvVector3::Add(mLocalPosition, KvVector3::Scale(mLocalScale, turned)));
        }
    }
    box = result;
    return box;
}

bool KvNode::GetModelBoundingBox(KvBoundingBox& box) const {
    // A tree without geometry is turned away here, as a childless node would otherwise report a
    // point at the origin.
    if (!FindFirstDrawable(1)) {
        return false;
    }
    // Working the box out places the shared models for a moment; the node itself stays as it was.
    const_cast<KvNode*>(this)->GetTreeBoundingBox(box, 0, 1);
    return !box.IsEmpty();
}

// Takes a model from the cache and hangs it under this node; ReleaseChild later hands it back.
// Without a cache, or when the cache returns no model, the failure is logged and the child list
// stays unchanged.
bool KvNode::LoadModel(const KvString& fileName, uint8_t white) {
    KvModelCache* cache = Cache();
    KvGeometryObject* model = cache ? cache->AcquireModel(fileName, 1) : nullptr;
    if (!model) {
        KvLog("KvNode: Could not load model ", fileName);
        return false;
    }
    if (white) {
        model->mGeometryDirty = 1;
        for (const auto& mesh : model->mSubMeshes) {
            mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        }
    }
    // Has to come before AddChild, which would otherwise make this node the parent of an object
    // that other nodes may use.
    model->mShared = 1;
    AddChild(model);
    return true;
}

// Releases the first child, whatever its kind. LoadModel appends at the end, so this undoes it
// only when the model is the first child.
void KvNode::UnloadModel() {
    if (mChildren.empty()) {
        return;
    }
    KvTransformObject* child = mChildren.front();
    mChildren.erase(mChildren.begin());
    if (!child->mShared) {
        child->mParent = nullptr;
    }
    ReleaseChild(child);
}

void KvNode::RemoveDrawables() {
    // The index moves on only when nothing was erased, because an erase brings the next child to
    // the same index. With drawables A and B ahead of a node, i stays 0 for both, and the node is
    // kept but loses its own drawables.
    for (size_t i = 0; i < mChildren.size();) {
        KvTransformObject* child = mChildren[i];
        if (KvNode* node = AsNode(child)) {
            node->RemoveDrawables();
        }
        if (child->IsDrawable()) {
            mChildren.erase(mChildren.begin() + static_cast<std::ptrdiff_t>(i));
            if (!child->mShared) {
                child->mParent = nullptr;
            }
            ReleaseChild(child);
        } else {
            ++i;
        }
    }
}

// Adds copies of the source's children to those already here, without clearing the list first. A
// child whose code has neither a branch nor a copier is left out.
KvNode& KvNode::CopyFrom(const KvNode& source) {
    KvTransformObject::CopyFrom(source);
    mPropertyText = source.mPropertyText;
    for (KvTransformObject* child : source.mChildren) {
        const uint32_t code = ChildCode(*child);
        if (code == kCameraCode) {
            auto camera = std::make_unique<KvCamera>();
            // Only the transform part of a camera is copied; its remaining settings stay as the
            // constructor left them.
            camera->KvTransformObject::CopyFrom(*child);
            AddChild(std::move(camera));
        } else if (code == kGeometryCode) {
            KvModelCache* cache = Cache();
            // With a cache the new object is made there, which is why ReleaseChild asks the cache
            // about ownership before it thinks of deleting geometry.
            KvGeometryObject* copy = cache ? cache->CreateGeometry() : new KvGeometryObject();
            copy->CopyAsChild(*static_cast<const KvGeometryObject*>(child));
            AddChild(copy);
        } else if (code == kMorphCode) {
            // Made where it is defined; without a maker the cache has said so and nothing is added.
            KvModelCache* cache = Cache();
            KvModelCache::GeometryMaker make = KvModelCache::GetMorphGeometryMaker();
            KvGeometryObject* copy = cache ? cache->CreateMorphGeometry() : make ? make().release() : nullptr;
            if (copy) {
                copy->CopyAsChild(*static_cast<const KvGeometryObject*>(child));
                AddChild(copy);
            }
        } else if (code == kTypeCode) {
            auto copy = std::make_unique<KvNode>();
            copy->CopyFrom(*static_cast<const KvNode*>(child));
            AddChild(std::move(copy));
        } else if (code <= kMaxChildCode && ChildCopiers()[code]) {
            if (std::unique_ptr<KvTransformObject> copy = ChildCopiers()[code](*child)) {
                AddChild(std::move(copy));
            }
        }
    }
    return *this;
}

// The result is a plain KvNode even when called on a derived class, so fields added by that class
// are not carried over. The caller owns it. UpdateTransform comes last, when the whole subtree is
// in place.
std::unique_ptr<KvNode> KvNode::Clone() const {
    auto copy = std::make_unique<KvNode>();
    copy->CopyFrom(*this);
    copy->UpdateTransform();
    return copy;
}

// The matrix is stored transposed, so the getters below turn a copy back before making a
// quaternion. Code that writes mLocalRotation directly has to keep this layout.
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

KvQuaternion& KvNode::GetWorldRotationQuat(KvQuaternion& out) const {
    KvMatrix33 m = mWorldRotation;
    m.Transpose();
    out.SetFromMatrix(m);
    return out;
}

KvQuaternion KvNode::GetLocalOrientation() const {
    KvQuaternion q;
    return GetLocalRotationQuat(q);
}

// Only the local values change here; the world transform is not recomputed by this call.
void KvNode::SetLocalTransform(const KvVector3& position, const KvQuaternion& orientation, float scale) {
    mLocalPosition = position;
    SetLocalRotationQuat(orientation);
    mLocalScale = scale;
}

// Appends without looking for duplicates or taking the child off a former parent's list. mShared
// must already have its final value, as it decides whether mParent is set here and cleared on
// removal.
void KvNode::AddChild(KvTransformObject* child) {
    if (!child) {
        return;
    }
    if (!child->mShared) {
        child->mParent = this;
    }
    mChildren.push_back(child);
}

void KvNode::AddChild(IKvNode* child) {
    if (auto* node = dynamic_cast<KvNode*>(child)) {
        // The cast selects the KvTransformObject overload. An IKvNode that is not a KvNode is
        // ignored.
        AddChild(static_cast<KvTransformObject*>(node));
    }
}

// Takes the child off the list without releasing it, so the caller becomes responsible for the
// object. A pointer not in the list changes nothing, and of duplicates only the first entry goes.
void KvNode::RemoveChild(KvTransformObject* child) {
    auto it = std::find(mChildren.begin(), mChildren.end(), child);
    if (it == mChildren.end()) {
        return;
    }
    mChildren.erase(it);
    if (!child->mShared) {
        child->mParent = nullptr;
    }
}

// Goes by class alone, without the IsDrawable check in AsGeometry, so geometry that reports itself
// as not drawable is reached too. The tree walks below do the same.
void KvNode::SetCornerColors(const KvColor& color) {
    for (KvTransformObject* child : mChildren) {
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            geometry->SetCornerColors(color, false);
        } else if (auto* node = dynamic_cast<KvNode*>(child)) {
            node->SetCornerColors(color);
        }
    }
}

void KvNode::NormalizeCornerColors() {
    for (KvTransformObject* child : mChildren) {
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            geometry->NormalizeCornerColors();
        } else if (auto* node = dynamic_cast<KvNode*>(child)) {
            node->NormalizeCornerColors();
        }
    }
}

// The callback runs inside loops over the child and sub-mesh lists, so it must not add or remove
// entries in either. Empty sub-mesh slots are skipped.
void KvNode::ForEachSubMesh(const std::function<void(KvSubMesh&)>& each) {
    for (KvTransformObject* child : mChildren) {
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            for (const auto& mesh : geometry->mSubMeshes) {
                if (mesh) {
                    each(*mesh);
                }
            }
        } else if (auto* node = dynamic_cast<KvNode*>(child)) {
            node->ForEachSubMesh(each);
        }
    }
}

// The flags of the geometry and its sub-meshes are all set before RefillDeviceBuffers, so the
// refill finds each of them marked as changed.
void KvNode::RefreshGeometry() {
    for (KvTransformObject* child : mChildren) {
        if (auto* geometry = dynamic_cast<KvGeometryObject*>(child)) {
            geometry->mColorsDirty = 1;
            for (const auto& mesh : geometry->mSubMeshes) {
                if (mesh) {
                    mesh->mColorsDirty = 1;
                    mesh->mDirty = 1;
                }
            }
            geometry->RefillDeviceBuffers(false);
        } else if (auto* node = dynamic_cast<KvNode*>(child)) {
            node->RefreshGeometry();
        }
    }
}
