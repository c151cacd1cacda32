/*
 * Reads a binary model and fills a geometry object with positions, sub-meshes, mount points and
 * material layers. Load finds and maps the file, then ParseModel walks the bytes in file order:
 * begin marker, shader list, geometry, end marker. The shader list must come first, because
 * sub-mesh headers hold indices into the material and shader records it fills, and BuildLayers
 * turns those into layers. Surfaces acquired for the records are held until the layers exist and
 * are then given back. Counts are checked against the bytes left before arrays are sized from
 * them.
 */
#include "render/models/qob_loader.h"

#include <algorithm>
#include <memory>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/files/mapped_file.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/matrix43.h"
#include "foundation/streams/binary_reader.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/models/chunk.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/material_state.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"

namespace {

// A chunk header with an id other than the one expected at its place ends the load.
constexpr uint32_t kMaterialEntryChunk = 2;
constexpr uint32_t kQOBModelChunk = 3;
constexpr uint32_t kGeometryListChunk = 7;
constexpr uint32_t kShaderListChunk = 8;
constexpr uint32_t kTextureRecordChunk = 38;
// Passed as the last value of the texture list, A and B layers, for which the loader reads nothing
// from the file.
constexpr uint32_t kNoIndex = 0xFFFFFFFFu;
const KvColor kWhite{1.0f, 1.0f, 1.0f, 1.0f};

// Takes 16 bytes in the order r, g, b, a. The reads are separate statements because the order in
// which function arguments are evaluated is not fixed. Some callers drop the result and call this
// just to step over a colour.
KvColor ReadColor(KvBinaryReader& in) {
    KvColor c;
    c.r = in.ReadF32();
    c.g = in.ReadF32();
    c.b = in.ReadF32();
    c.a = in.ReadF32();
    return c;
}

// The listed formats answer by themselves; for others the first image's alpha bits decide, and a
// surface without images counts as having none. The callers turn the answer into stage value 3: 5
// with alpha, 1 without.
bool HasAlphaChannel(const KvSurface& surface) {
    switch (surface.mFormat) {
    case kKvSurfaceFormat_A8R8G8B8:
    case kKvSurfaceFormat_A1R5G5B5:
    case kKvSurfaceFormat_A4R4G4B4:
    case kKvSurfaceFormat_DXT2:
    case kKvSurfaceFormat_DXT3:
    case kKvSurfaceFormat_DXT4:
    case kKvSurfaceFormat_DXT5:
        return true;
    default:
        return !surface.mImages.empty() && surface.mImages.front().mAlphaBits > 0;
    }
}

// Null for a surface without images, in which case BuildLayers adds neither a blend nor an alpha
// test layer.
const KvTextureProperties* PropertiesOf(const KvSurface& surface) {
    return surface.mImages.empty() ? nullptr : &surface.mImages.front().mProperties;
}

// Null when there is no renderer, so models can be read without one; callers must check.
KvTextureMgr* Textures() {
    return gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
}

} // namespace

KvQOBLoader::KvQOBLoader() {
    mMaterials.reserve(1);
    mShaderRecords.reserve(1);
}

KvQOBLoader::~KvQOBLoader() = default;

// Logs where the reader stands and marks it failed. The caller still has to return false itself.
void KvQOBLoader::ReportDamage(KvBinaryReader& in, const char* what) {
    KvLog(GetLogName(), ": ", what, " in [", in.Source(), "] at offset ", in.Position());
    in.SetFailed();
}

bool KvQOBLoader::Load(const KvFileName& fileName, KvGeometryObject* geometry, uint32_t textureCategory,
                       uint8_t useDataSources) {
    // The search works on a copy, because messages and the registry below need the name as the
    // caller gave it.
    KvFileName path(fileName);
    if (useDataSources) {
        path.Find();
        if (!path.IsFound() || !path.Exists()) {
            KvLog("KvQOBLoader::Load: Could not find file ", fileName);
            return false;
        }
    }
    KvMappedFile file;
    const uint8_t* data = file.Open(path.Chars(), false);
    if (!data) {
        KvLog("KvQOBLoader::Load: Could not open file ", fileName);
        return false;
    }
    // Checked after the open, so a file that cannot be opened is logged even when there is no
    // geometry to fill.
    if (!geometry) {
        return false;
    }
    // Building a std::string from a null pointer is undefined, so a name without characters
    // becomes an empty one.
    const std::string source(fileName.Chars() ? fileName.Chars() : "");
    KvBinaryReader in(data, file.GetSize(), source);
    // The reader works directly on the mapped bytes, so the file may be closed only after parsing
    // has returned.
    const bool loaded = ParseModel(in, geometry, textureCategory);
    file.Close();
    if (useDataSources) {
        // The registry entry is closed by the bare file name, without its folder, whether or not
        // the parse succeeded.
        if (KvFileData* registry = GetFileData()) {
            registry->CloseByName(fileName.GetFileName());
        }
    }
    return loaded;
}

// Runs the stages in file order and stops at the first that fails. On failure the geometry may
// already hold positions and the sub-meshes that were complete, and its bounds are not updated.
bool KvQOBLoader::ParseModel(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t textureCategory) {
    if (!geometry) {
        return false;
    }
    if (!BeginModel(in)) {
        KvLog("KvQOBLoader: File is not of type .QOB");
        return false;
    }
    if (!LoadShaderList(in, textureCategory)) {
        KvLog("KvQOBLoader: Problem loading materials.");
        // A list that fails halfway may already have acquired surfaces for its earlier records, so
        // they are given back here too.
        ReleaseHeldSurfaces();
        return false;
    }
    const bool geometryRead = LoadGeometry(in, geometry);
    // The layers hold their own references now.
    ReleaseHeldSurfaces();
    if (!geometryRead) {
        KvLog("KvQOBLoader: Problem loading geometry.");
        return false;
    }
    // The result is not used: a model whose end marker does not match still counts as loaded.
    EndModel(in);
    geometry->UpdateBounds();
    geometry->UpdateTransform();
    return true;
}

// The marker may be part of a longer string, since the text is searched and not compared whole.
bool KvQOBLoader::BeginModel(KvBinaryReader& in) {
    KvString text;
    ReadKvString(in, text);
    return in.Ok() && text.Contains("BeginModel");
}

bool KvQOBLoader::EndModel(KvBinaryReader& in) {
    KvString text;
    ReadKvString(in, text);
    return in.Ok() && text.Contains("EndModel");
}

// Fills mMaterials and mShaderRecords. Up to version 1 each entry holds a material and its
// texture, so both arrays have the same size and share an index. From version 2 the materials come
// first and a separately counted list of texture records follows.
bool KvQOBLoader::LoadShaderList(KvBinaryReader& in, uint32_t textureCategory) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    if (!ReadChunkHeader(in, size, id, mShaderListTag, version) || id != kShaderListChunk) {
        KvLog("KvQOBLoader: Invalid shader list header.");
        return false;
    }
    if (size == 0) {
        return false;
    }
    mShaderListVersion = version;
    const int32_t materialCount = in.ReadI32();
    // A negative count means an empty list: -1 becomes 0 here, where a plain cast would give
    // 4294967295.
    const uint32_t m = materialCount > 0 ? static_cast<uint32_t>(materialCount) : 0;
    // A material entry is at least its header and its colours.
    if (!in.CheckCount(m, 8 + 4 + 48, kMaxMaterials)) {
        ReportDamage(in, "material count past the bytes left");
        return false;
    }
    // Both arrays get their full size before the entries are read, because the entry readers write
    // to their slot by index.
    mMaterials.resize(m);
    if (version <= 1) {
        mShaderRecords.resize(m);
    }
    KvString tag;
    uint32_t entryVersion = 0;
    for (uint32_t i = 0; i < m; ++i) {
        if (!ReadChunkHeader(in, size, id, tag, entryVersion) || id != kMaterialEntryChunk) {
            KvLog("KvQOBLoader: Error reading material header.");
            return false;
        }
        const bool entry =
            version <= 1 ? LoadMaterialEntry(in, i, textureCategory) : LoadNewMaterialEntry(in, i);
        if (!entry) {
            KvLog("KvQOBLoader: Unable to load material [", i, "]");
            return false;
        }
    }
    if (version >= 2) {
        const int32_t textureCount = in.ReadI32();
        const uint32_t t = textureCount > 0 ? static_cast<uint32_t>(textureCount) : 0;
        if (!in.CheckCount(t, 8 + 4 + 12, kMaxMaterials)) {
            ReportDamage(in, "texture count past the bytes left");
            return false;
        }
        // Here the record count is independent of the material count; two materials may come with
        // five textures.
        mShaderRecords.resize(t);
        uint32_t recordVersion = 0;
        for (uint32_t j = 0; j < t; ++j) {
            if (!ReadChunkHeader(in, size, id, tag, recordVersion) || id != kTextureRecordChunk) {
                KvLog("KvQOBLoader: Error reading texture header.");
                return false;
            }
            if (!LoadTextureRecord(in, j, recordVersion, textureCategory)) {
                KvLog("KvQOBLoader: Unable to load texture [", j, "]");
                return false;
            }
        }
    }
    // The entry readers return true even when the bytes run out under them, so a shortened list is
    // caught here.
    if (!in.Ok()) {
        ReportDamage(in, "shader list cut short");
        return false;
    }
    return true;
}

// Stores the surface in its record, null included, so that BuildLayers can see that a texture is
// absent. With giveBack the record owes one release, which ReleaseHeldSurfaces pays. If queueing
// is on, the surface also goes to the material state, after the renderer's current category has
// been set to that of this load.
KvSurface* KvQOBLoader::Keep(KvShaderRecord& record, KvSurface* surface, bool giveBack,
                             uint32_t textureCategory) {
    record.mSurface = surface;
    record.mHeld = 0;
    if (!surface) {
        return nullptr;
    }
    // Given back after the load: given back now, a surface nobody else holds would be gone before
    // its layer is built.
    record.mHeld = giveBack ? 1 : 0;
    if (mQueueSurfaces && gKvRenderer) {
        gKvRenderer->mCurrentCategory = static_cast<int32_t>(textureCategory);
        if (KvMaterialState* state = gKvRenderer->GetMaterialState()) {
            state->QueueSurface(surface);
        }
    }
    return surface;
}

// Releases what Keep marked. The flag is cleared afterwards, so a second call releases nothing
// twice. The mSurface pointers stay, but the records no longer hold a reference through them.
void KvQOBLoader::ReleaseHeldSurfaces() {
    KvTextureMgr* textures = Textures();
    for (KvShaderRecord& record : mShaderRecords) {
        if (record.mHeld && record.mSurface && textures) {
            textures->ReleaseSurface(record.mSurface);
        }
        record.mHeld = 0;
    }
}

// Reads an entry that joins material and texture, filling the material and the shader record at
// the same index. The fields have no tags, so unused ones must still be read to keep the following
// ones in place.
bool KvQOBLoader::LoadMaterialEntry(KvBinaryReader& in, uint32_t index, uint32_t textureCategory) {
    KvShaderRecord& record = mShaderRecords[index];
    KvMaterialColors& material = mMaterials[index];
    ReadKvString(in, record.mTextureName);
    // Lowered before the comparisons below, so "NONE" and "Null" are also taken as no texture.
    record.mTextureName.MakeLower();
    in.ReadU32();
    record.mTintLevel = in.ReadF32();
    in.ReadU32();
    // The first of the three colours is stepped over; diffuse and specular are the second and
    // third.
    ReadColor(in);
    material.mDiffuse = ReadColor(in);
    material.mSpecular = ReadColor(in);
    material.mPower = in.ReadF32();
    in.ReadU8();
    // Ambient does not come from the file.
    material.mAmbient = kWhite;
    record.mRecordVersion = 0;
    record.mExtended = 0;
    const KvString& name = record.mTextureName;
    KvSurface* surface = nullptr;
    // A name from a reader that has run out is not looked up.
    if (in.Ok() && name.Length() > 0 && !name.EqualsChars("null") && !name.EqualsChars("none")) {
        if (KvTextureMgr* textures = Textures()) {
            KvFileName file;
            file.SetPath(name);
            surface = textures->AcquireSurface(file, textureCategory, 1);
        }
    }
    // Called without a surface too, which clears whatever surface and hold the record had.
    Keep(record, surface, true, textureCategory);
    if (surface) {
        record.mStageValue1 = 3;
        record.mStageValue2 = 0;
        record.mStageValue3 = HasAlphaChannel(*surface) ? 5 : 1;
    }
    return true;
}

// From list version 2 an entry carries colours and power but no texture name or tint; those come
// with the texture records. It starts with two unused words, then has the same three colours.
bool KvQOBLoader::LoadNewMaterialEntry(KvBinaryReader& in, uint32_t index) {
    KvMaterialColors& material = mMaterials[index];
    in.ReadU32();
    in.ReadU32();
    ReadColor(in);
    material.mDiffuse = ReadColor(in);
    material.mSpecular = ReadColor(in);
    material.mPower = in.ReadF32();
    in.ReadU8();
    material.mAmbient = kWhite;
    return true;
}

// Reads one record and acquires its surface by one of three ways: a generated cube, a cube from
// named faces, or a single file. A texture that cannot be had does not fail the load; the record
// just keeps a null surface.
bool KvQOBLoader::LoadTextureRecord(KvBinaryReader& in, uint32_t index, uint32_t version,
                                    uint32_t textureCategory) {
    KvShaderRecord& record = mShaderRecords[index];
    record.mRecordVersion = version;
    record.mStageValue3 = 1;
    // The byte exists from record version 2 on. Older records get 0 and so skip the whole cube
    // block.
    record.mExtended = version >= 2 ? in.ReadU8() : 0;
    ReadKvString(in, record.mTextureName);
    record.mTextureName.MakeLower();
    record.mStageValue1 = in.ReadU32();
    const uint32_t stage2 = in.ReadU32();
    // Values above 2 are folded into 3: 2 stays 2, while 7 becomes 3.
    record.mStageValue2 = stage2 <= 2 ? stage2 : 3;
    record.mTintLevel = in.ReadF32();
    if (record.mExtended) {
        record.mCubeKind = in.ReadU8();
        record.mGeneratedCubeByte = in.ReadU8();
        record.mGeneratedCubeValue1 = in.ReadU32();
        record.mGeneratedCubeValue2 = in.ReadU32();
        for (float& f : record.mGeneratedCubePoint) {
            f = in.ReadF32();
        }
        // The face names are in the file only for kind 0; reading them for another kind would
        // shift everything after this record.
        if (record.mCubeKind == 0) {
            for (KvFileName& face : record.mFaceNames) {
                KvString faceName;
                ReadKvString(in, faceName);
                face.SetPath(faceName);
            }
        }
    }
    const KvString& name = record.mTextureName;
    // With a failed reader the manager is treated as absent, so no half-read name reaches it.
    KvTextureMgr* textures = in.Ok() ? Textures() : nullptr;
    KvSurface* surface = nullptr;
    bool giveBack = true;
    // An empty name names no file; nor does a cube whose first face is unnamed.
    const bool named = name.Length() > 0 && !name.EqualsChars("none");
    const bool facesNamed = record.mFaceNames[0].Chars() && record.mFaceNames[0].Chars()[0] != '\0';
    if (!named || !textures) {
        surface = nullptr;
    } else if (record.mExtended && record.mCubeKind == 0 && !facesNamed) {
        surface = nullptr;
    } else if (record.mExtended && record.mCubeKind != 0) {
        // The manager takes the point as raw bit patterns, so 1.0f is passed as 0x3F800000 and not
        // as the integer 1.
        const uint32_t point[3] = {std::bit_cast<uint32_t>(record.mGeneratedCubePoint[0]),
                                   std::bit_cast<uint32_t>(record.mGeneratedCubePoint[1]),
                                   std::bit_cast<uint32_t>(record.mGeneratedCubePoint[2])};
        surface =
            textures->AcquireGeneratedSurface(name, record.mGeneratedCubeValue2, record.mGeneratedCubeByte,
                                              record.mGeneratedCubeValue1, point, textureCategory, 11);
        // A generated cube keeps the reference it was made with.
        giveBack = false;
    } else if (record.mExtended) {
        surface = textures->AcquireCubeSurface(name, record.mFaceNames, textureCategory, 1);
    } else {
        KvFileName file;
        file.SetPath(name);
        surface = textures->AcquireSurface(file, textureCategory, 1);
    }
    Keep(record, surface, giveBack, textureCategory);
    if (surface) {
        if (HasAlphaChannel(*surface)) {
            record.mStageValue3 = 5;
        }
        // A level of 0.5 gives the colour (0.5, 0.5, 0.5, 1), and zero or less counts as 1. The
        // colour is set on the surface itself, so if two records get the same surface, the later
        // level stands.
        const float level = record.mTintLevel > 0.0f ? record.mTintLevel : 1.0f;
        surface->mColor = KvColor(level, level, level, 1.0f);
    } else if (Textures()) {
        // A renderer without textures (a dedicated server's) looks no file up, so none is missing.
        KvLog("Couldn't load texture: ", name);
    }
    return true;
}

// Expects two nested headers, the geometry list and then the model, with one unused word between
// them. Either chunk is refused when its size is 0. The inner version, not the outer, decides the
// layout of all that follows.
bool KvQOBLoader::LoadGeometry(KvBinaryReader& in, KvGeometryObject* geometry) {
    uint32_t size = 0;
    uint32_t id = 0;
    uint32_t version = 0;
    KvString tag;
    if (!ReadChunkHeader(in, size, id, tag, version) || id != kGeometryListChunk || size == 0) {
        KvLog("KvQOBLoader: Error reading geometry header.");
        return false;
    }
    in.ReadU32();
    if (!ReadChunkHeader(in, size, id, mModelTag, version) || id != kQOBModelChunk) {
        KvLog("KvQOBLoader: File is not of type .QOB");
        return false;
    }
    if (size == 0) {
        return false;
    }
    mModelVersion = version;
    return LoadModelBody(in, geometry, version);
}

// Reads the flags (from version 7), positions, sub-meshes and mount points (from version 5), in
// that order. The positions must be complete first, since triangles are checked against their
// number.
bool KvQOBLoader::LoadModelBody(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t version) {
    if (version >= 7) {
        geometry->mModelFlags[0] = in.ReadU8();
        geometry->mModelFlags[1] = in.ReadU8();
    }
    const uint32_t n = in.ReadU32();
    if (!in.CheckCount(n, 12, KvGeometryObject::kMaxPositions)) {
        ReportDamage(in, "position count past the bytes left");
        return false;
    }
    // The array must not be resized once sub-meshes are read: their corners keep pointers to its
    // elements.
    geometry->mPositions.resize(n);
    for (KvVector3& p : geometry->mPositions) {
        p.x = in.ReadF32();
        p.y = in.ReadF32();
        p.z = in.ReadF32();
    }
    const uint32_t m = in.ReadU32();
    // A sub-mesh is at least a header word, a triangle count and a corner count.
    if (!in.CheckCount(m, 12, KvGeometryObject::kMaxSubMeshes)) {
        ReportDamage(in, "sub-mesh count past the bytes left");
        return false;
    }
    // Cleared first so that no sub-mesh of an earlier load survives; the resize then makes empty
    // places for LoadSubMesh to fill.
    geometry->mSubMeshes.clear();
    geometry->mSubMeshes.resize(m);
    // Fresh headers are needed because ReadSubMeshHeader appends to their texture lists; a reused
    // one would keep the old indices.
    mSubMeshHeaders.assign(m, KvQOBSubMeshHeader());
    for (uint32_t i = 0; i < m; ++i) {
        if (!LoadSubMesh(in, geometry, i, version)) {
            // What was read stays for the caller, without the places not filled.
            geometry->mSubMeshes.resize(i);
            return false;
        }
    }
    // For older versions the geometry's mount points are left as they were.
    if (version >= 5 && !LoadMountPoints(in, geometry)) {
        return false;
    }
    if (!in.Ok()) {
        ReportDamage(in, "model cut short");
        return false;
    }
    return true;
}

// Each mount point is a name and a matrix, at least 52 bytes: 4 for the string and 48 for twelve
// floats. The matrix is split into a position and a rotation; its scale is dropped.
bool KvQOBLoader::LoadMountPoints(KvBinaryReader& in, KvGeometryObject* geometry) {
    const uint32_t h = in.ReadU32();
    if (!in.CheckCount(h, 4 + 48, kMaxMountPoints)) {
        ReportDamage(in, "mount point count past the bytes left");
        return false;
    }
    geometry->mMountPoints.assign(h, KvMountPoint());
    for (KvMountPoint& point : geometry->mMountPoints) {
        ReadKvString(in, point.mName);
        KvMatrix43 matrix;
        ReadMatrix43(in, matrix);
        // The translation has to be copied out before it is cleared, and the scale removed before
        // the rotation is taken from the linear part.
        matrix.GetTranslation(point.mPosition);
        matrix.ClearTranslation();
        matrix.RemoveScale();
        point.mRotation.SetFromMatrix(matrix.Linear());
        // A plain pointer back to the geometry, which owns the point.
        point.mOwner = geometry;
    }
    return in.Ok();
}

// Brings all header versions into one form: a material index, a list of texture indices and the
// pass indices. What a version does not store keeps the header's default. Success means the
// indices have also been checked against the loaded records.
bool KvQOBLoader::ReadSubMeshHeader(KvBinaryReader& in, KvSubMesh& mesh, uint32_t version,
                                    KvQOBSubMeshHeader& header) {
    if (version >= 6) {
        // The file stores flag 1 before flag 0.
        mesh.mLoaderFlags[1] = in.ReadU8();
        mesh.mLoaderFlags[0] = in.ReadU8();
        if (version >= 7) {
            mesh.mLoaderFlags[2] = in.ReadU8();
        }
    }
    // Refuses a large count before anything is appended. If the count itself could not be read it
    // still returns true, and the Ok check at the end reports the damage.
    auto readIndices = [&]() {
        const uint32_t n = in.ReadU32();
        if (in.Ok() && n > kMaxTextureIndices) {
            ReportDamage(in, "more than four texture indices");
            return false;
        }
        for (uint32_t k = 0; k < n && in.Ok(); ++k) {
            header.mTextures.push_back(in.ReadI32());
        }
        return true;
    };
    if (version <= 2) {
        header.mMaterial = in.ReadI32();
        if (header.mMaterial != -1) {
            // Old files have a single index for both: 5 means material 5 and texture 5, and -1
            // means neither.
            header.mTextures.push_back(header.mMaterial);
        }
    } else if (version == 3) {
        if (!readIndices()) {
            return false;
        }
        // Version 3 stores no material index; the first texture index stands in for it.
        header.mMaterial = header.mTextures.empty() ? -1 : header.mTextures.front();
    } else {
        header.mMaterial = in.ReadI32();
        if (!readIndices()) {
            return false;
        }
        in.ReadU32();
        if (version >= 5) {
            // The two unnamed words between and after these indices are read only to stay in step.
            header.mPassA = in.ReadI32();
            header.mPassB = in.ReadI32();
            in.ReadU32();
            header.mPassD = in.ReadI32();
            in.ReadU32();
        }
    }
    // Tested before the indices, so a shortened header is not reported as a bad index.
    if (!in.Ok()) {
        ReportDamage(in, "sub-mesh header cut short");
        return false;
    }
    return CheckIndices(in, header);
}

// BuildLayers uses these indices as subscripts without checking, so a header must pass here first.
// The material and the passes may be -1 for none, but an entry of the texture list may not. With
// three records, 0 to 2 are valid.
bool KvQOBLoader::CheckIndices(KvBinaryReader& in, const KvQOBSubMeshHeader& header) {
    // Signed, so that a negative index compares as negative and is not converted to a huge
    // unsigned value.
    const auto records = static_cast<int64_t>(mShaderRecords.size());
    auto inRecords = [&](int32_t index) { return index == -1 || (index >= 0 && index < records); };
    if (header.mMaterial != -1 &&
        (header.mMaterial < 0 || header.mMaterial >= static_cast<int64_t>(mMaterials.size()))) {
        ReportDamage(in, "material index past the materials");
        return false;
    }
    const bool texturesOk = std::all_of(header.mTextures.begin(), header.mTextures.end(),
                                        [&](int32_t index) { return index >= 0 && index < records; });
    if (!texturesOk || !inRecords(header.mPassA) || !inRecords(header.mPassB) || !inRecords(header.mPassD)) {
        ReportDamage(in, "texture index past the textures");
        return false;
    }
    return true;
}

// Appends layers in a fixed order: material, first texture with its blend and alpha test, further
// textures, then passes A, B and D. LoadSubMesh has already put a colour layer in front. Without a
// renderer nothing is added and the mesh still loads.
void KvQOBLoader::BuildLayers(KvSubMesh& mesh, const KvQOBSubMeshHeader& header, uint32_t version) {
    KvMaterial* material = mesh.GetMaterial();
    if (!gKvRenderer || !material) {
        return;
    }
    KvRenderer& renderer = *gKvRenderer;
    auto addColor = [&]() { material->AddLayer(renderer.GetColorLayer(0, kWhite, 1.0f)); };
    auto record = [&](int32_t index) -> const KvShaderRecord& {
        return mShaderRecords[static_cast<size_t>(index)];
    };
    if (header.mMaterial != -1) {
        material->AddLayer(renderer.GetMaterialLayer(mMaterials[static_cast<size_t>(header.mMaterial)]));
    }
    // Without a surface the first texture is left out altogether, along with the blend and alpha
    // test its properties would ask for.
    if (!header.mTextures.empty() && record(header.mTextures.front()).mSurface) {
        const KvShaderRecord& first = record(header.mTextures.front());
        KvSurface* surface = first.mSurface;
        // When pass A exists, the first texture's own stage value 1 is replaced by 0.
        const uint32_t value1 = header.mPassA != -1 ? 0 : first.mStageValue1;
        material->AddLayer(
            renderer.GetTextureCLayer(surface, value1, first.mStageValue2, first.mStageValue3));
        if (const KvTextureProperties* properties = PropertiesOf(*surface)) {
            if (properties->mAlphaBlend) {
                material->AddLayer(renderer.GetBlendLayer(0, properties->mSrcBlend, properties->mDestBlend));
                // Only alpha blending marks the mesh as sorted; an alpha test alone does not.
                mesh.SetSorted(1, 0);
            }
            if (properties->mAlphaTest) {
                material->AddLayer(
                    renderer.GetAlphaTestLayer(0, properties->mAlphaFunc, properties->mAlphaRef));
            }
        }
    }
    const size_t n = header.mTextures.size();
    if (n > 1 && version >= 4) {
        std::vector<KvSurface*> surfaces;
        std::vector<uint32_t> a, b, c, d;
        // Starts at 1 because the first texture has its layer already. The five arrays stay
        // parallel, and a null surface keeps its place: textures 2, 5 and 6 give the entries of 5
        // and 6 in one layer.
        for (size_t k = 1; k < n; ++k) {
            const KvShaderRecord& entry = record(header.mTextures[k]);
            surfaces.push_back(entry.mSurface);
            a.push_back(entry.mStageValue1);
            b.push_back(entry.mStageValue2);
            c.push_back(entry.mStageValue3);
            d.push_back(kNoIndex);
        }
        material->AddLayer(renderer.GetTextureListLayer(surfaces, a, b, c, d));
    } else if (n > 1 && version == 3) {
        // Version 3 gives each further texture a layer of its own after a colour layer, with fixed
        // stage values instead of those in the record.
        for (size_t k = 1; k < n; ++k) {
            addColor();
            material->AddLayer(renderer.GetTextureListLayer({record(header.mTextures[k]).mSurface}, {3}, {0},
                                                            {1}, {kNoIndex}));
        }
    }
    if (mesh.mLoaderFlags[2]) {
        addColor();
    }
    // Passes A and B are each followed by a colour layer. Pass D below is not, and it also hands
    // on stage value 1.
    if (header.mPassA != -1) {
        const KvShaderRecord& pass = record(header.mPassA);
        material->AddLayer(
            renderer.GetTextureALayer(pass.mSurface, pass.mStageValue2, pass.mStageValue3, kNoIndex));
        addColor();
    }
    if (header.mPassB != -1) {
        const KvShaderRecord& pass = record(header.mPassB);
        material->AddLayer(
            renderer.GetTextureBLayer(pass.mSurface, pass.mStageValue2, pass.mStageValue3, kNoIndex));
        addColor();
    }
    if (header.mPassD != -1) {
        const KvShaderRecord& pass = record(header.mPassD);
        material->AddLayer(renderer.GetTextureDLayer(pass.mSurface, pass.mStageValue1, pass.mStageValue2,
                                                     pass.mStageValue3));
    }
}

// Reads and checks the triangles and corners before touching the mesh, then links them by pointers
// into the geometry's positions and the mesh's own corners. The textureCount argument matters only
// for versions that do not store the number of coordinate sets.
bool KvQOBLoader::ReadTriangles(KvBinaryReader& in, KvGeometryObject& geometry, KvSubMesh& mesh,
                                uint32_t version, uint32_t textureCount) {
    const uint32_t t = in.ReadU32();
    // Each triangle is a plane and two index triples.
    if (!in.CheckCount(t, 16 + 12, KvSubMesh::kMaxTriangles)) {
        ReportDamage(in, "triangle count past the bytes left");
        return false;
    }
    // The stored planes are recomputed from the positions.
    in.Skip(static_cast<size_t>(t) * 16);
    // Each triangle point has two indices, one for its position and one for its corner, so corners
    // with different normals or colours can share a position. All position triples come before all
    // corner triples.
    std::vector<uint16_t> positionIndices(static_cast<size_t>(t) * 3);
    std::vector<uint16_t> cornerIndices(static_cast<size_t>(t) * 3);
    in.ReadU16Array(positionIndices.data(), positionIndices.size());
    in.ReadU16Array(cornerIndices.data(), cornerIndices.size());
    const uint32_t c = in.ReadU32();
    // A corner is at least its normal and its colour.
    if (!in.CheckCount(c, 12 + 16, KvSubMesh::kMaxCorners)) {
        ReportDamage(in, "corner count past the bytes left");
        return false;
    }
    // Before version 4 there is one coordinate set for each texture index, so two textures mean
    // two sets.
    const uint32_t k = version >= 4 ? in.ReadU32() : textureCount;
    if (in.Ok() && k > kMaxCoordinateSets) {
        ReportDamage(in, "more than two texture coordinate sets");
        return false;
    }
    // The product is formed in 64 bits so it cannot wrap. Each pair takes 8 bytes: two sets for
    // 1000 corners need 16000.
    if (!in.CheckCount(static_cast<uint64_t>(k) * c, 8, KvSubMesh::kMaxCorners * kMaxCoordinateSets)) {
        ReportDamage(in, "corner count past the bytes left");
        return false;
    }
    // The loops below use both indices as subscripts unchecked. With no positions, any triangle
    // fails here.
    const size_t positions = geometry.mPositions.size();
    for (size_t j = 0; j < positionIndices.size(); ++j) {
        if (positionIndices[j] >= positions) {
            ReportDamage(in, "position index past the positions");
            return false;
        }
        if (cornerIndices[j] >= c) {
            ReportDamage(in, "corner index past the corners");
            return false;
        }
    }
    mesh.mTriangleCount = t;
    mesh.mTriangles.assign(t, KvMeshTriangle());
    mesh.SetCornerCount(c);
    mesh.mTexCoordSetCount = k;
    // Normals, coordinates and colours are three separate runs in the file, so the first two are
    // buffered until the colours are reached.
    std::vector<KvVector3> normals(c);
    for (KvVector3& normal : normals) {
        normal.x = in.ReadF32();
        normal.y = in.ReadF32();
        normal.z = in.ReadF32();
    }
    std::vector<float> coordinates(static_cast<size_t>(k) * c * 2);
    for (float& f : coordinates) {
        f = in.ReadF32();
    }
    for (uint32_t corner = 0; corner < c; ++corner) {
        mesh.SetNormal(corner, normals[corner]);
        mesh.SetColor(corner, ReadColor(in));
    }
    if (!in.Ok()) {
        ReportDamage(in, "corners cut short");
        return false;
    }
    for (uint32_t set = 0; set < k; ++set) {
        for (uint32_t corner = 0; corner < c; ++corner) {
            // One whole set follows another: with 4 corners, corner 2 of set 1 starts at float (1
            // * 4 + 2) * 2 = 12.
            mesh.SetTexCoordFrom(corner, &coordinates[(static_cast<size_t>(set) * c + corner) * 2], set);
        }
    }
    // Gives corners that no triangle uses a valid position to point at. It is null only without
    // positions, and then there are no triangles either.
    KvVector3* first = positions > 0 ? &geometry.mPositions[0] : nullptr;
    for (uint32_t corner = 0; corner < c; ++corner) {
        mesh.SetCornerIndex(corner, corner);
        mesh.mCorners[corner].mPosition = first;
    }
    // A corner named by several triangles ends with the position of its last mention.
    for (size_t j = 0; j < positionIndices.size(); ++j) {
        KvMeshCorner& corner = mesh.mCorners[cornerIndices[j]];
        corner.mPosition = &geometry.mPositions[positionIndices[j]];
        mesh.SetVertexIndex(cornerIndices[j], positionIndices[j]);
    }
    for (uint32_t i = 0; i < t; ++i) {
        KvMeshTriangle& triangle = mesh.mTriangles[i];
        for (uint32_t j = 0; j < 3; ++j) {
            // Points into mCorners, which therefore must keep its size from here on.
            triangle.mCorners[j] = &mesh.mCorners[cornerIndices[i * 3 + j]];
        }
        const KvVector3& p0 = geometry.mPositions[positionIndices[i * 3]];
        const KvVector3& p1 = geometry.mPositions[positionIndices[i * 3 + 1]];
        const KvVector3& p2 = geometry.mPositions[positionIndices[i * 3 + 2]];
        triangle.mPlane = TrianglePlane(p0, p1, p2);
    }
    return true;
}

// The normal is the cross product of two successive edges, so the winding decides its side. For
// (0,0,5), (1,0,5), (0,1,5) the edges (1,0,0) and (-1,1,0) give (0,0,1) and a distance of -5,
// within the precision of FastInvSqrt.
KvPlane KvQOBLoader::TrianglePlane(const KvVector3& p0, const KvVector3& p1, const KvVector3& p2) {
    KvVector3 normal = KvVector3::Cross(p1 - p0, p2 - p1);
    normal = normal * FastInvSqrt(KvVector3::Dot(normal, normal));
    return KvPlane(normal.x, normal.y, normal.z, -KvVector3::Dot(normal, p0));
}

// Builds the sub-mesh in a local owner and moves it into the geometry only when complete. On
// failure the partial mesh is destroyed and its place stays empty for LoadModelBody to cut off.
bool KvQOBLoader::LoadSubMesh(KvBinaryReader& in, KvGeometryObject* geometry, uint32_t index,
                              uint32_t version) {
    auto mesh = std::make_unique<KvSubMesh>();
    if (gKvRenderer) {
        if (KvMaterial* material = mesh->GetMaterial()) {
            // Added before the header is read, so it is in front of the layers from BuildLayers.
            material->AddLayer(gKvRenderer->GetColorLayer(1, kWhite, 1.0f));
        }
    }
    // The largest signed 32-bit value.
    mesh->SetDrawDistance(2147483647u);
    KvQOBSubMeshHeader& header = mSubMeshHeaders[index];
    if (!ReadSubMeshHeader(in, *mesh, version, header)) {
        return false;
    }
    // Must follow the header, whose check makes the indices usable, and must come before
    // ParseModel gives the held surfaces back.
    BuildLayers(*mesh, header, version);
    if (!ReadTriangles(in, *geometry, *mesh, version, static_cast<uint32_t>(header.mTextures.size()))) {
        return false;
    }
    geometry->mSubMeshes[index] = std::move(mesh);
    return true;
}
