#pragma once

#include <array>
#include <cstdint>
#include <istream>
#include <memory>
#include <utility>
#include <vector>

#include "animation/skeleton/skeleton_bone.h"
#include "foundation/files/file_name.h"
#include "foundation/maths/vector.h"
#include "foundation/strings/string.h"
#include "render/images/color.h"

class KvBinaryReader;
class KvGeometryObject;
class KvModelCache;
class KvStreamTokenizer;

// Reads the model record that a CHR file carries after its head word into the new geometry.
using CharacterModelReader = bool (*)(KvBinaryReader& in, KvGeometryObject& model);
// The composition root installs the world scene's model reader; null (the start) makes every
// CHR file fail with a log line.
void SetCharacterModelReader(CharacterModelReader reader);
CharacterModelReader GetCharacterModelReader();

struct CharacterVertexAttribute {
    KvColor color;
    KvVector3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

// Indices are absolute: into every position and attribute read so far.
struct CharacterFace {
    int32_t material = 0;
    int32_t positions[3] = {0, 0, 0};
    int32_t attributes[3] = {0, 0, 0};
};

struct CharacterMaterialRecord {
    KvString name{""};
    KvString texturePath{""};
    uint8_t textured = 0;
    KvColor ambient;
    KvColor diffuse;
    KvColor specular;
    float numbers[3] = {0.0f, 0.0f, 0.0f};
    uint8_t flag = 0;
};

struct CharacterGroupVertex {
    int32_t positionIndex = 0;
    KvColor color;
    KvVector3 normal;
    float u = 0.0f;
    float v = 0.0f;
};

// Faces of one material whose corners agree wherever they share a position: one sub-mesh.
struct CharacterVertexGroup {
    int32_t material = 0;
    std::vector<std::unique_ptr<CharacterGroupVertex>> vertices;
    std::vector<std::array<int32_t, 3>> triangles;
};

// Turns one character file (binary CHR or the character text file) into the geometry of one
// slot and, when the character has no skeleton yet, the bone tree that deforms it. One loader
// serves one load; the caller takes the results out and destroys it.
class CharacterLoader {
public:
    // How deep bones may nest, so that a hostile file cannot exhaust the stack.
    static constexpr int32_t kMaxNodeDepth = SkeletonBone::kMaxRecordDepth;
    // Links, skin vertices and influences one count may name; the bytes left bound it first.
    static constexpr uint32_t kMaxLinks = 1u << 22;
    static constexpr size_t kMaxTextBytes = size_t{64} << 20;

    explicit CharacterLoader(uint32_t axisConvention);
    ~CharacterLoader();
    CharacterLoader(const CharacterLoader&) = delete;
    CharacterLoader& operator=(const CharacterLoader&) = delete;

    bool LoadCharacterCHR(const KvFileName& fileName, SkeletonBoneTable* table, int32_t slot,
                          int32_t slotCount, bool buildSkeleton, bool weighted);
    // The CHR reader on bytes already read; `name` names the model and the log lines.
    bool ReadCharacterCHR(KvBinaryReader& in, const KvString& name, SkeletonBoneTable* table, int32_t slot,
                          int32_t slotCount, bool buildSkeleton, bool weighted);
    bool LoadCharacterText(const KvString& directory, const KvString& fileName, SkeletonBoneTable* table,
                           int32_t slot, int32_t slotCount, bool readSkeleton);
    // The text reader on text already read; `directory` goes before texture names.
    bool ReadCharacterText(std::istream& text, const KvString& directory, const KvString& name,
                           SkeletonBoneTable* table, int32_t slot, int32_t slotCount, bool readSkeleton);

    void AssembleMesh();
    void AddFace(const CharacterFace& face);
    bool IsFaceCompatible(const CharacterFace& face, const CharacterVertexGroup& group) const;
    bool BuildGeometry();

    // The results. The skeleton built by this load is the loader's until taken.
    KvGeometryObject* TakeModel();
    std::unique_ptr<SkeletonBone> TakeRootBone() { return std::move(ownedRoot); }

    // The model cache that makes and takes back the geometry; the renderer's by default.
    KvModelCache* modelCache = nullptr;
    KvGeometryObject* model = nullptr;
    std::vector<KvVector3> positions;
    std::vector<CharacterVertexAttribute> attributes;
    std::vector<CharacterFace> faces;
    std::vector<CharacterMaterialRecord> materials;
    std::vector<KvVector3> assembledPositions;
    std::vector<std::unique_ptr<CharacterVertexGroup>> groups;
    int32_t boneCount = 0;
    uint32_t axisConvention = 0;
    // The root this load built or found; before a text load without skeleton the caller sets
    // it to the character's root.
    SkeletonBone* rootBone = nullptr;
    KvVector3 scale{1.0f, 1.0f, 1.0f};
    int32_t nodeVertexCount = 0;
    int32_t nodeAttributeCount = 0;
    SkeletonBoneTable* boneTable = nullptr;
    KvVector3 offset;

private:
    class TextReader;

    SkeletonBone* ReadNode(KvBinaryReader& in, SkeletonBone* parent, std::unique_ptr<SkeletonBone>* holder,
                           int32_t depth);
    void ReadSkin(KvBinaryReader& in);
    // Registers a bone this load made; false (logged) when the table has no free slot.
    bool RegisterBone(SkeletonBone& bone);
    void BuildSubMeshMaterial(const CharacterMaterialRecord& record, class KvSubMesh& mesh) const;
    // Undoes a failed load: the bones made leave the table, the geometry goes back to the cache.
    void Discard();

    std::unique_ptr<SkeletonBone> ownedRoot;
    // Names kept beside the bones: a bone of a failed section is gone before the table is cleaned.
    std::vector<std::pair<KvString, SkeletonBone*>> registered;
    KvString mSource{""};
    int32_t mSlot = 0;
    int32_t mSlotCount = 0;
    bool mBuildSkeleton = false;
    bool mWeighted = false;
    bool mFailed = false;
    uint32_t mDroppedLinks = 0;
};
