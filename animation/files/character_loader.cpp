/*
 * Builds one slot's geometry from a binary CHR stream and, when asked, the bone tree that deforms
 * it. The stream is read strictly in order: a head word, the model record through the installed
 * reader, the node tree, then an optional skin section. The model has to come first, because its
 * vertex count bounds the links that nodes and skin name. The bone table joins the last two
 * stages: node names are registered or looked up there, and the skin finds its bones by name. A
 * failure noted during the tree skips the skin and undoes the load through Discard.
 */
#include "animation/files/character_loader.h"

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/files/file_data.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"

namespace {

CharacterModelReader gCharacterModelReader = nullptr;

// Kind, two empty strings, the word, position, rotation and the two counts.
constexpr size_t kMinNodeBytes = 4 + 4 + 4 + 4 + 12 + 16 + 4 + 4;
// A node of another kind is taken to end after its name, so it gives no bone and the next record
// follows at once.
constexpr uint32_t kNodeKind = 37;
// A skin vertex: its index and its influence count; an influence: an empty name and a weight.
constexpr size_t kMinSkinVertexBytes = 8;
constexpr size_t kMinInfluenceBytes = 8;
// A mesh entry: an empty string and its vertex count.
constexpr size_t kMinMeshEntryBytes = 8;

KvVector3 ReadVector(KvBinaryReader& in) {
    const float x = in.ReadF32();
    const float y = in.ReadF32();
    const float z = in.ReadF32();
    return {x, y, z};
}

// Works per axis. Vertices, mount points and bone positions go through it with the same factors,
// so they stay in one unit.
KvVector3 Scaled(const KvVector3& v, const KvVector3& s) {
    return {v.x * s.x, v.y * s.y, v.z * s.z};
}

} // namespace

void SetCharacterModelReader(CharacterModelReader reader) {
    gCharacterModelReader = reader;
}

CharacterModelReader GetCharacterModelReader() {
    return gCharacterModelReader;
}

// Without a renderer the cache stays null, and a CHR load fails unless the caller sets modelCache
// first.
CharacterLoader::CharacterLoader(uint32_t convention)
    : modelCache(gKvRenderer ? gKvRenderer->GetModelCache() : nullptr), axisConvention(convention) {}

CharacterLoader::~CharacterLoader() = default;

// Clears the pointer as it hands the geometry over, so a later Discard cannot release what the
// caller now holds.
KvGeometryObject* CharacterLoader::TakeModel() {
    KvGeometryObject* taken = model;
    model = nullptr;
    return taken;
}

// The bone is noted in `registered` after the table has accepted it, so Discard takes out just the
// entries this load put in.
bool CharacterLoader::RegisterBone(SkeletonBone& bone) {
    if (!boneTable->Add(bone.name, &bone)) {
        KvLog("CharacterLoader: no free slot in the bone table for bone ", bone.name, " of ", mSource);
        return false;
    }
    registered.emplace_back(bone.name, &bone);
    return true;
}

// The table entries go before ownedRoot frees the bones; otherwise the table would be left with
// pointers to freed bones.
void CharacterLoader::Discard() {
    // The table is the character's and outlives this loader's bones.
    for (const auto& [name, bone] : registered) {
        boneTable->RemovePair(name, bone);
    }
    registered.clear();
    ownedRoot.reset();
    rootBone = nullptr;
    boneCount = 0;
    // The model is null here if it was already taken or never made.
    if (model && modelCache) {
        modelCache->ReleaseModel(model);
    }
    model = nullptr;
}

bool CharacterLoader::LoadCharacterCHR(const KvFileName& fileName, SkeletonBoneTable* table, int32_t slot,
                                       int32_t slotCount, bool buildSkeleton, bool weighted) {
    if (!table) {
        return false;
    }
    // Every soldier of a kind loads the same models: within a load their bytes are read once.
    KvFileData* files = GetFileData();
    // During a load the mapping belongs to the file data, so only a view of it is used here.
    if (files && files->IsLoading()) {
        const KvMappedFile* kept = files->MapForLoad(fileName);
        if (!kept) {
            return false;
        }
        KvBinaryReader in(kept->GetView(), kept->GetSize(), fileName.Chars());
        return ReadCharacterCHR(in, fileName, table, slot, slotCount, buildSkeleton, weighted);
    }
    // This mapping is local and must outlive the reader, which works directly on its view.
    KvMappedFile file;
    const uint8_t* view = file.Open(fileName.Chars(), false);
    if (!view) {
        return false;
    }
    KvBinaryReader in(view, file.GetSize(), fileName.Chars());
    return ReadCharacterCHR(in, fileName, table, slot, slotCount, buildSkeleton, weighted);
}

// Runs the stages on bytes from any source. Once the geometry exists, each failing exit goes
// through Discard, so a false result leaves neither bones in the table nor a model.
bool CharacterLoader::ReadCharacterCHR(KvBinaryReader& in, const KvString& name, SkeletonBoneTable* table,
                                       int32_t slot, int32_t slotCount, bool buildSkeleton, bool weighted) {
    if (!table) {
        return false;
    }
    boneTable = table;
    mSource = name;
    mSlot = slot;
    mSlotCount = slotCount;
    mBuildSkeleton = buildSkeleton;
    mWeighted = weighted;
    // The head word is read past; its value decides nothing here.
    in.ReadU32();

    KvMemoryLog("CharacterLoader::LoadCharacterCHR: Memory before Model is loaded  ", name);
    // Nothing has been made yet, so there is nothing to discard.
    if (!modelCache) {
        KvLog("CharacterLoader: no model cache to load ", name, " into");
        return false;
    }
    model = modelCache->CreateGeometry();
    model->mChrFlag = 1;
    model->mName = KvFileName(name).GetBaseName();
    CharacterModelReader reader = gCharacterModelReader;
    if (!reader) {
        KvLog("CharacterLoader: no model reader for the model of ", name);
        Discard();
        return false;
    }
    // The stream is checked as well as the result, so a record that ran past the end fails even if
    // the reader reported success.
    if (!reader(in, *model) || in.Failed()) {
        KvLog("CharacterLoader: the model of ", name, " does not read");
        Discard();
        return false;
    }
    model->mSceneFlag1 = 1;
    for (auto& mesh : model->mSubMeshes) {
        mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    for (KvVector3& p : model->mPositions) {
        p = Scaled(p, scale);
    }
    // The model's helper points are written in the model's units too: a muzzle or a breech left
    // unscaled would stand a hundred times too far from the weapon.
    for (KvMountPoint& point : model->mMountPoints) {
        point.mPosition = Scaled(point.mPosition, scale);
    }
    KvMemoryLog("CharacterLoader::LoadCharacterCHR: Memory after Model is loaded   ", name);

    // A null root alone is no failure: a stream that ends after the model still loads, with
    // geometry and no bones.
    rootBone = ReadNode(in, nullptr, &ownedRoot, 0);
    if (!mFailed) {
        ReadSkin(in);
    }
    if (mFailed) {
        Discard();
        return false;
    }
    // Links are counted while reading and reported once, not one line per link.
    if (mDroppedLinks > 0) {
        KvLog("CharacterLoader: ", mDroppedLinks, " vertex links of ", name, " lie outside the model's ",
              model->mPositions.size(), " vertices and are dropped");
    }
    model->SetLightingMode(3, 1);
    model->mSceneFlag0 = 0;
    model->UpdateTransform();
    // By now the links and weights are in the bones. In a load that builds nothing, this ties the
    // skeleton found in the table to the new slot's model.
    if (rootBone) {
        rootBone->Bind(model, slot, weighted);
    }
    return true;
}

// Reads one node and its subtree by recursion; `holder` is the owning link a new bone goes into.
// Null has two meanings: with mFailed set the whole load stops, without it this node merely gave
// no bone.
SkeletonBone* CharacterLoader::ReadNode(KvBinaryReader& in, SkeletonBone* parent,
                                        std::unique_ptr<SkeletonBone>* holder, int32_t depth) {
    if (depth >= kMaxNodeDepth) {
        KvLog("CharacterLoader: the bones of ", mSource, " nest deeper than ", kMaxNodeDepth, " at offset ",
              in.Position());
        mFailed = true;
        return nullptr;
    }
    // The string and the word before the name are unused, but must be read to reach it.
    const uint32_t kind = in.ReadU32();
    KvString unused;
    ReadKvString(in, unused);
    in.ReadU32();
    KvString name;
    ReadKvString(in, name);
    if (kind != kNodeKind || in.Failed()) {
        return nullptr;
    }
    // Only the position is scaled; the rotation has no length unit.
    const KvVector3 position = Scaled(ReadVector(in), scale);
    KvQuaternion rotation;
    rotation.x = in.ReadF32();
    rotation.y = in.ReadF32();
    rotation.z = in.ReadF32();
    rotation.w = in.ReadF32();

    SkeletonBone* bone = nullptr;
    bool built = false;
    if (mBuildSkeleton) {
        // Checked before anything is made, so a half-read placement does not become a bone.
        if (in.Failed()) {
            return nullptr;
        }
        auto made = std::make_unique<SkeletonBone>();
        made->parent = parent;
        made->AllocateBindings(mSlotCount);
        made->name = name;
        made->localPosition = position;
        made->localRotation = rotation;
        bone = made.get();
        if (holder) {
            *holder = std::move(made);
        }
        // The holder owns the bone before it is registered, so a full table leaves it in the tree
        // for Discard to free. The raw pointer stays valid, since moving the unique_ptr does not
        // move the bone.
        if (!holder || !RegisterBone(*bone)) {
            mFailed = true;
            return nullptr;
        }
        // Numbered before the children are read, so a parent's index is lower than its
        // descendants'.
        bone->index = boneCount++;
        built = true;
    } else {
        bone = boneTable->Get(name);
    }

    uint32_t links = in.ReadU32();
    if (!in.CheckCount(links, 4, kMaxLinks)) {
        links = 0;
    }
    const size_t vertexCount = model ? model->mPositions.size() : 0;
    for (uint32_t i = 0; i < links; ++i) {
        const uint32_t vertex = in.ReadU32();
        // The links of a bone that was only looked up are still read, to keep the stream in step,
        // then dropped.
        if (!built) {
            continue;
        }
        if (vertex < vertexCount) {
            bone->AddBoundVertex(static_cast<int32_t>(vertex), mSlot, false, 0.0f);
        } else {
            ++mDroppedLinks;
        }
    }

    uint32_t children = in.ReadU32();
    if (!in.CheckCount(children, kMinNodeBytes, kMaxLinks)) {
        children = 0;
    }
    // A child that yields no bone leaves the link where it was, so its later siblings still hang
    // on the tree.
    std::unique_ptr<SkeletonBone>* next = built ? &bone->firstChild : nullptr;
    for (uint32_t i = 0; i < children && !in.Failed() && !mFailed; ++i) {
        SkeletonBone* child = ReadNode(in, built ? bone : nullptr, next, depth + 1);
        // For the children A, another kind, B: A fills firstChild, the second moves nothing, and B
        // becomes A's nextSibling.
        if (built && child) {
            next = &child->nextSibling;
        }
    }
    return bone;
}

// Adds the skin's links to the bones by name. Damage here does not set mFailed: the load still
// succeeds, with the links added up to that point.
void CharacterLoader::ReadSkin(KvBinaryReader& in) {
    if (in.AtEnd() || in.Failed()) {
        return;
    }
    KvString unused;
    ReadKvString(in, unused);
    uint32_t meshes = in.ReadU32();
    if (!in.CheckCount(meshes, kMinMeshEntryBytes, kMaxLinks)) {
        return;
    }
    const size_t vertexCount = model->mPositions.size();
    for (uint32_t m = 0; m < meshes && in.Ok(); ++m) {
        ReadKvString(in, unused);
        uint32_t vertices = in.ReadU32();
        if (!in.CheckCount(vertices, kMinSkinVertexBytes, kMaxLinks)) {
            return;
        }
        for (uint32_t v = 0; v < vertices && in.Ok(); ++v) {
            const uint32_t vertex = in.ReadU32();
            uint32_t influences = in.ReadU32();
            if (!in.CheckCount(influences, kMinInfluenceBytes, kMaxLinks)) {
                return;
            }
            // The influences of a vertex outside the model are still read to reach the next one;
            // the vertex counts as one dropped link however many it has.
            const bool inside = vertex < vertexCount;
            if (!inside) {
                ++mDroppedLinks;
            }
            SkeletonBone* strongest = nullptr;
            float strongestWeight = 0.0f;
            KvString boneName;
            for (uint32_t i = 0; i < influences && in.Ok(); ++i) {
                ReadKvString(in, boneName);
                const float weight = in.ReadF32();
                // A name the table does not know is skipped, and the vertex's other influences
                // still count.
                SkeletonBone* bone = in.Ok() ? boneTable->Get(boneName) : nullptr;
                if (!bone || !inside) {
                    continue;
                }
                // Weighted mode keeps each influence, zero and negative ones too. Otherwise one
                // bone wins, and it must beat 0 and then the best so far: 0.5 and 0.5 keeps the
                // first, -1 and 0.25 picks the second.
                if (mWeighted) {
                    bone->AddBoundVertex(static_cast<int32_t>(vertex), mSlot, true, weight);
                } else if (weight > strongestWeight) {
                    strongest = bone;
                    strongestWeight = weight;
                }
            }
            // A list cut off halfway gives no winner, as a stronger influence might have followed.
            if (strongest && in.Ok()) {
                strongest->AddBoundVertex(static_cast<int32_t>(vertex), mSlot, false, 0.0f);
            }
        }
    }
}
