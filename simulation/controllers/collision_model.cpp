/*
 * Builds the collision geometry of a model from a binary section, from ready geometry or as a copy
 * of another model. World meshes come first and take their triangles from the render model through
 * the world interface; stream meshes follow and bring their own faces, which index vertex and
 * plane arrays shared by the whole model. Each way of building ends in ResolveFacePointers, which
 * gives the faces direct pointers into those arrays. It must run after the arrays have reached
 * their final size, because growth would move what the faces point to. A section that cannot be
 * read is reported through the reader and gives no model.
 */
#include "simulation/controllers/collision_model.h"

#include <string>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/streams/binary_reader.h"
#include "world/render/world_interface.h"

namespace {

// Asked while a model is being read, so a lookup set later does not reach models that already
// exist. While it is null, meshes get no material.
KvCollisionMaterialLookup gCollisionMaterialLookup = nullptr;

// Smallest stored forms, so a count can be checked against the bytes left before it sizes
// anything: a name's length and the flags; a stream mesh adds its face count.
constexpr size_t kCmWorldHeaderBytes = 8;
constexpr size_t kCmStreamMeshBytes = 12;

// Returns false so that a caller can report and leave in one statement.
bool CmFail(KvBinaryReader& in, const KvString& name, const char* reason) {
    std::string record = "collision section of ";
    record += name.Chars() ? name.Chars() : "";
    record += " (";
    record += reason;
    record += ")";
    in.ReportDamage(record);
    return false;
}

// A count read from the stream: within the index range and within the bytes left.
bool CmReadCount(KvBinaryReader& in, const KvString& name, size_t minElementBytes, const char* what,
                 uint32_t& count) {
    // The order of the checks picks the reason reported. A count that could not be read is not
    // judged; 70000 gives the reason in what; 100 vertices of 12 bytes with only 600 bytes left
    // give a short section.
    count = in.ReadU32();
    if (!in.Ok()) {
        return CmFail(in, name, "short section");
    }
    if (count > KvCollisionModel::kMaxEntries) {
        return CmFail(in, name, what);
    }
    if (!in.CheckCount(count, minElementBytes, KvCollisionModel::kMaxEntries)) {
        return CmFail(in, name, "short section");
    }
    return true;
}

// Takes 12 bytes, the element size that Read passes to CmReadCount for the vertices.
KvVector3 CmReadVector(KvBinaryReader& in) {
    KvVector3 v;
    v.x = in.ReadF32();
    v.y = in.ReadF32();
    v.z = in.ReadF32();
    return v;
}

} // namespace

void SetCollisionMaterialLookup(KvCollisionMaterialLookup lookup) {
    gCollisionMaterialLookup = lookup;
}

KvCollisionMaterialLookup GetCollisionMaterialLookup() {
    return gCollisionMaterialLookup;
}

// The section holds vertices, planes, the two mesh counts, the world mesh headers, one unused word
// and then the stream meshes with their faces. A failure at any point reports the reason and
// returns null, and the half-built model goes with it.
std::unique_ptr<KvCollisionModel> KvCollisionModel::Read(KvBinaryReader& in, const KvString& name,
                                                         uint32_t version, uint32_t modelHandle) {
    auto fail = [&](const char* reason) -> std::unique_ptr<KvCollisionModel> {
        CmFail(in, name, reason);
        return nullptr;
    };
    auto model = std::make_unique<KvCollisionModel>();
    model->mName = name;
    model->mModelHandle = modelHandle;
    // From version 8 on, each mesh has 4 more bytes for its material. For older sections -1 stands
    // in for it.
    const bool materials = version >= 8;

    uint32_t vertexCount = 0;
    // Face corners and plane numbers are 16 bits wide, so 65535 entries, numbered 0 to 65534, can
    // all be reached.
    if (!CmReadCount(in, name, 12, "more than 65535 vertices", vertexCount)) {
        return nullptr;
    }
    model->mVertices.reserve(vertexCount);
    for (uint32_t i = 0; i < vertexCount; ++i) {
        model->mVertices.push_back(CmReadVector(in));
    }
    uint32_t planeCount = 0;
    if (!CmReadCount(in, name, 16, "more than 65535 planes", planeCount)) {
        return nullptr;
    }
    model->mPlanes.reserve(planeCount);
    for (uint32_t i = 0; i < planeCount; ++i) {
        KvPlane plane;
        ReadFloat4(in, plane);
        model->mPlanes.push_back(plane);
    }
    const uint32_t meshCount = in.ReadU32();
    const uint32_t worldCount = in.ReadU32();
    if (!in.Ok()) {
        return fail("short section");
    }
    if (meshCount > kMaxEntries) {
        return fail("more than 65535 meshes");
    }
    // Also keeps the unsigned subtraction below from wrapping round to a huge value.
    if (worldCount > meshCount) {
        return fail("more world meshes than meshes");
    }
    const size_t worldBytes = kCmWorldHeaderBytes + (materials ? 4 : 0);
    // The least the rest can take up: with version 8 and 3 meshes, 2 of them world meshes, that is
    // 2 * 12 + 4 + 1 * 12 = 40 bytes. The 4 is the unused word after the world headers. Names and
    // faces come on top and are checked as they are read.
    if (worldCount * worldBytes + 4 + (meshCount - worldCount) * kCmStreamMeshBytes > in.Remaining()) {
        return fail("short section");
    }
    model->mMeshes.reserve(meshCount);
    model->mWorldMeshIndices.reserve(meshCount);

    // Kept aside because the headers are all read before any world mesh is filled.
    std::vector<int32_t> materialIndices;
    for (uint32_t i = 0; i < worldCount; ++i) {
        KvCollisionMesh mesh;
        ReadKvString(in, mesh.mName);
        mesh.mFlags = in.ReadU32();
        materialIndices.push_back(materials ? in.ReadI32() : -1);
        model->mMeshes.push_back(std::move(mesh));
        // A world mesh has the same number here as its sub-mesh in the render model.
        model->mWorldMeshIndices.push_back(static_cast<int32_t>(i));
    }
    // Reads past the end are noticed only here, so the headers are checked before the render model
    // is asked for triangles on their account.
    if (!in.Ok()) {
        return fail("short section");
    }
    for (uint32_t i = 0; i < worldCount; ++i) {
        // Takes nothing from the stream, so the reading position stays at the word that follows
        // the headers.
        if (!model->FillFromWorldMesh(static_cast<int32_t>(i), materialIndices[i])) {
            return fail("a render triangle names what its model lacks");
        }
    }
    in.ReadU32(); // kept by the format, read by nobody

    // Numbering carries on from the world meshes: after 2 of those, the first stream mesh is
    // number 2.
    for (uint32_t m = worldCount; m < meshCount; ++m) {
        KvCollisionMesh mesh;
        ReadKvString(in, mesh.mName);
        mesh.mFlags = in.ReadU32();
        // A stream mesh's surface is stated by id; it has no render sub-mesh to read one from.
        const int32_t surfaceId = materials ? in.ReadI32() : -1;
        uint32_t faceCount = 0;
        // A face takes 8 bytes, four 16-bit numbers: three corners and a plane.
        if (!CmReadCount(in, name, 8, "more than 65535 faces in a mesh", faceCount)) {
            return nullptr;
        }
        mesh.mFaces.resize(faceCount);
        for (KvCollisionFace& face : mesh.mFaces) {
            face.mIndexA = in.ReadU16();
            face.mIndexB = in.ReadU16();
            face.mIndexC = in.ReadU16();
            face.mPlaneIndex = in.ReadU16();
            face.mMeshIndex = static_cast<uint16_t>(m);
            // The model sits on the heap, so this address still holds after the unique_ptr is
            // handed to the caller.
            face.mOwner = model.get();
        }
        KvMaterialRecord record;
        uint32_t surface = 0;
        // A surface id of -1 skips the lookup, and the mesh stays without material. World meshes
        // differ: they pass -1 on to the lookup.
        if (surfaceId != -1 && gCollisionMaterialLookup &&
            gCollisionMaterialLookup(modelHandle, surfaceId, static_cast<int32_t>(m), record, surface)) {
            mesh.mHasMaterial = true;
            mesh.mMaterial = record;
            for (KvCollisionFace& face : mesh.mFaces) {
                face.mSurface = surface;
            }
        }
        model->mMeshes.push_back(std::move(mesh));
        model->mWorldMeshIndices.push_back(kStreamMesh);
    }
    if (!in.Ok()) {
        return fail("short section");
    }
    // Left until all meshes are in, because filling world meshes can still grow the render
    // vertices. This is also where corner and plane numbers read from the stream are first checked
    // against the arrays.
    for (int32_t m = 0; m < model->GetMeshCount(); ++m) {
        if (!model->ResolveFacePointers(m)) {
            return fail("a face names a vertex or plane beyond the section's");
        }
    }
    return model;
}

// Copies one render sub-mesh into the mesh already entered at meshIndex. It returns false when the
// world interface cannot supply a triangle, plane or vertex, or gives a triangle count outside 0
// to 65535. Face pointers are not set yet.
bool KvCollisionModel::FillFromWorldMesh(int32_t meshIndex, int32_t materialIndex) {
    const IKvWorldInterface& world = GetWorldInterface();
    KvCollisionMesh& mesh = mMeshes[static_cast<size_t>(meshIndex)];
    const int32_t triangles = world.GetModelTriangleCount(mModelHandle, meshIndex);
    if (triangles < 0 || static_cast<uint32_t>(triangles) > kMaxEntries) {
        return false;
    }
    mesh.mFaces.resize(static_cast<size_t>(triangles));
    // One plane for each triangle, kept in the mesh itself: face j uses plane j.
    mesh.mPlanes.resize(static_cast<size_t>(triangles));
    for (int32_t j = 0; j < triangles; ++j) {
        KvCollisionFace& face = mesh.mFaces[static_cast<size_t>(j)];
        uint16_t corners[3] = {0, 0, 0};
        if (!world.GetModelTriangle(mModelHandle, meshIndex, j, corners) ||
            !world.GetModelPlane(mModelHandle, meshIndex, j, mesh.mPlanes[static_cast<size_t>(j)])) {
            return false;
        }
        for (uint16_t corner : corners) {
            // Fetches vertices up to the highest corner met so far. With none loaded, corner 7
            // brings in 0 to 7, and a later corner 3 brings in nothing. The store is shared by all
            // world meshes of the model, so its indices match those of the render model.
            while (mRenderVertices.size() <= corner) {
                KvVector3 v;
                if (!world.GetModelVertex(mModelHandle, static_cast<int32_t>(mRenderVertices.size()), v)) {
                    return false;
                }
                mRenderVertices.push_back(v);
            }
        }
        face.mIndexA = corners[0];
        face.mIndexB = corners[1];
        face.mIndexC = corners[2];
        face.mPlaneIndex = static_cast<uint16_t>(j);
        face.mMeshIndex = static_cast<uint16_t>(meshIndex);
        face.mOwner = this;
    }
    KvMaterialRecord record;
    uint32_t surface = 0;
    // No lookup, or one that finds nothing, is not a failure: the mesh simply has no material.
    if (gCollisionMaterialLookup &&
        gCollisionMaterialLookup(mModelHandle, materialIndex, meshIndex, record, surface)) {
        mesh.mHasMaterial = true;
        mesh.mMaterial = record;
        // Without a stated material the surface comes from the render sub-mesh and replaces the
        // one the lookup gave.
        if (materialIndex == -1) {
            surface = world.GetModelMeshSurface(mModelHandle, meshIndex);
        }
        for (KvCollisionFace& face : mesh.mFaces) {
            face.mSurface = surface;
        }
    }
    return true;
}

// Points each face at its three vertices and its plane, and returns false if any index lies beyond
// its array. The pointers lead into vectors of this model, so it has to run again after those
// vectors are replaced or grow.
bool KvCollisionModel::ResolveFacePointers(int32_t meshIndex) {
    KvCollisionMesh& mesh = mMeshes[static_cast<size_t>(meshIndex)];
    // World faces index the render vertices and the planes of their own mesh; stream faces index
    // the arrays of the model. The wrong pair could pass the range check and still give the wrong
    // shape.
    const bool world = mWorldMeshIndices[static_cast<size_t>(meshIndex)] != kStreamMesh;
    const std::vector<KvVector3>& vertices = world ? mRenderVertices : mVertices;
    const std::vector<KvPlane>& planes = world ? mesh.mPlanes : mPlanes;
    bool ok = true;
    for (KvCollisionFace& face : mesh.mFaces) {
        face.mOwner = this;
        const uint16_t corners[3] = {face.mIndexA, face.mIndexB, face.mIndexC};
        const bool faceOk = face.mPlaneIndex < planes.size() && corners[0] < vertices.size() &&
                            corners[1] < vertices.size() && corners[2] < vertices.size();
        // A bad face gets null pointers and the loop goes on, so the remaining faces are still
        // resolved. With 100 vertices, corner 99 is the last one accepted.
        if (!faceOk) {
            face.mVertices[0] = face.mVertices[1] = face.mVertices[2] = nullptr;
            face.mPlane = nullptr;
            ok = false;
            continue;
        }
        for (int k = 0; k < 3; ++k) {
            face.mVertices[k] = &vertices[corners[k]];
        }
        face.mPlane = &planes[face.mPlaneIndex];
    }
    return ok;
}

// Joins meshes that each have their own vertices and planes into the shared arrays of one model.
// All of them become stream meshes, and no model handle is set here.
std::unique_ptr<KvCollisionModel> KvCollisionModel::FromGeometry(const KvCollisionGeometry& geometry,
                                                                 const KvString& name) {
    auto model = std::make_unique<KvCollisionModel>();
    model->mName = name;
    for (const KvCollisionMesh& source : geometry.mMeshes) {
        // Taken before the arrays grow, so they are the positions at which this mesh's entries
        // begin.
        const size_t vertexBase = model->mVertices.size();
        const size_t planeBase = model->mPlanes.size();
        // Checked before anything is added, so that the indices moved up below still fit in 16
        // bits. Too many entries are logged, and the result is null.
        if (vertexBase + source.mVertices.size() > kMaxEntries ||
            planeBase + source.mPlanes.size() > kMaxEntries || model->mMeshes.size() >= kMaxEntries) {
            KvLog("KvCollisionModel::FromGeometry: the meshes of [", name, "] are more than 65535 entries");
            return nullptr;
        }
        model->mVertices.insert(model->mVertices.end(), source.mVertices.begin(), source.mVertices.end());
        model->mPlanes.insert(model->mPlanes.end(), source.mPlanes.begin(), source.mPlanes.end());
        KvCollisionMesh mesh;
        mesh.mName = source.mName;
        mesh.mFlags = source.mFlags;
        mesh.mHasMaterial = source.mHasMaterial;
        mesh.mMaterial = source.mMaterial;
        mesh.mFaces = source.mFaces;
        const auto meshIndex = static_cast<uint16_t>(model->mMeshes.size());
        for (KvCollisionFace& face : mesh.mFaces) {
            // Moves the indices from the mesh's own numbering to the shared one: after a first
            // mesh with 8 vertices, corner 2 of the second becomes 10.
            face.mIndexA = static_cast<uint16_t>(face.mIndexA + vertexBase);
            face.mIndexB = static_cast<uint16_t>(face.mIndexB + vertexBase);
            face.mIndexC = static_cast<uint16_t>(face.mIndexC + vertexBase);
            face.mPlaneIndex = static_cast<uint16_t>(face.mPlaneIndex + planeBase);
            face.mMeshIndex = meshIndex;
        }
        model->mMeshes.push_back(std::move(mesh));
        model->mWorldMeshIndices.push_back(kStreamMesh);
    }
    for (int32_t m = 0; m < model->GetMeshCount(); ++m) {
        // Comes after the last insertion. The faces were copied whole from the source, so this
        // also replaces any pointers they brought along.
        model->ResolveFacePointers(m);
    }
    return model;
}

// Assign leaves the handle alone, so the new one is set here. The render vertices are copied from
// this model and not fetched again for the new handle.
std::unique_ptr<KvCollisionModel> KvCollisionModel::Clone(uint32_t modelHandle) const {
    auto copy = std::make_unique<KvCollisionModel>();
    copy->Assign(*this);
    copy->mModelHandle = modelHandle;
    return copy;
}

// Empties the geometry but keeps the name and the model handle. Pointers to faces, vertices or
// planes obtained earlier are no longer valid afterwards.
void KvCollisionModel::Clear() {
    mMeshes.clear();
    mMeshes.shrink_to_fit();
    mWorldMeshIndices.clear();
    mVertices.clear();
    mPlanes.clear();
    mRenderVertices.clear();
}

// Closes the gap after a render sub-mesh is removed: with removed 1, the entries 0, 2, 3 become 0,
// 1, 2. An entry equal to removed is left as it is, and mMeshes is not touched.
void KvCollisionModel::RenumberMeshes(int32_t removed) {
    for (int32_t& index : mWorldMeshIndices) {
        if (index > removed) {
            --index;
        }
    }
}

void KvCollisionModel::Assign(const KvCollisionModel& source) {
    // Without this, clearing mMeshes below would empty the source as well.
    if (&source == this) {
        return;
    }
    mName = source.mName;
    mVertices = source.mVertices;
    mPlanes = source.mPlanes;
    mRenderVertices = source.mRenderVertices;
    mWorldMeshIndices = source.mWorldMeshIndices;
    mMeshes.clear();
    mMeshes.reserve(source.mMeshes.size());
    for (const KvCollisionMesh& from : source.mMeshes) {
        KvCollisionMesh mesh;
        mesh.mName = from.mName;
        mesh.mFlags = from.mFlags;
        mesh.mHasMaterial = from.mHasMaterial;
        mesh.mMaterial = from.mMaterial;
        mesh.mPlanes = from.mPlanes;
        mesh.mFaces.resize(from.mFaces.size());
        for (size_t f = 0; f < from.mFaces.size(); ++f) {
            // Faces are not copied whole, because the source's pointers lead into the source's
            // arrays. ResolveFacePointers sets them for this model below.
            mesh.mFaces[f].AssignIndices(from.mFaces[f]);
        }
        mMeshes.push_back(std::move(mesh));
    }
    for (int32_t m = 0; m < GetMeshCount(); ++m) {
        // Relies on mWorldMeshIndices having been copied above, since that decides which arrays a
        // face refers to.
        ResolveFacePointers(m);
    }
}

// A number out of range gets the same answer as a stream mesh, so kStreamMesh does not prove that
// the mesh exists.
int32_t KvCollisionModel::GetWorldMeshIndex(int32_t mesh) const {
    if (mesh < 0 || mesh >= static_cast<int32_t>(mWorldMeshIndices.size())) {
        return kStreamMesh;
    }
    return mWorldMeshIndices[static_cast<size_t>(mesh)];
}

// Finds the face by address, not by content, so a copy of a face does not match. A face from
// elsewhere gives 0, the same as the first face, so callers must pass one that belongs to this
// mesh.
uint16_t KvCollisionModel::FaceIndex(const KvCollisionMesh& mesh, const KvCollisionFace* face) {
    for (size_t i = 0; i < mesh.mFaces.size(); ++i) {
        if (&mesh.mFaces[i] == face) {
            return static_cast<uint16_t>(i);
        }
    }
    return 0;
}
