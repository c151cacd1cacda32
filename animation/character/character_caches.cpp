/*
 * Loads a character's skeleton and the geometry of one slot from binary caches, or from the POZ
 * text they are made from. Each cache opens with a version number and is refused when it is
 * missing, older than its source or of another version; the loader then returns false so that the
 * source can be read instead. The skeleton has to come first, because geometry bindings are read
 * into the bones of rootBone. LoadCharacterSource writes the caches in the very order in which the
 * readers take them, so both sides must change together.
 */
#include <bit>
#include <fstream>

#include "animation/character/motion_manager.h"
#include "animation/files/character_loader.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_name.h"
#include "foundation/files/mapped_file.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "platform/files/path.h"
#include "render/materials/material.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"

namespace {

// Stored as the bytes 00 00 00 40; any other value is an older layout.
constexpr uint32_t kCacheVersionBits = 0x40000000u;
// The writers emit this value and the readers compare against kCacheVersionBits, which is its bit
// pattern; changing one without the other makes every new cache unreadable.
constexpr float kCacheVersion = 2.0f;

KvFileName CharacterFileName(const KvString& dir, const KvString& file, const char* extension) {
    KvFileName name;
    name.SetDirectory(dir);
    name.SetFileName(file + "." + extension);
    return name;
}

// A cache is used when it exists and is not older than its source.
bool IsCacheCurrent(const KvFileName& cache, const KvString& dir, const KvString& file) {
    // Equal times count as current, and so does a cache whose source is gone, which lets
    // characters be used from their caches alone.
    return cache.Exists() && !cache.IsOlderThan(CharacterFileName(dir, file, "POZ"));
}

KvModelCache* RendererModelCache() {
    return gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
}

// A file that cannot be opened is skipped without a word to the caller; the character is already
// loaded by then and stays usable.
void WriteFile(const KvFileName& name, const KvBinaryWriter& bytes) {
    std::ofstream out(PlatHostPath(name.Chars()), std::ios::binary | std::ios::trunc);
    if (out) {
        out.write(reinterpret_cast<const char*>(bytes.Data()), static_cast<std::streamsize>(bytes.Size()));
    }
}

} // namespace

bool MotionManager::LoadSkeletonCache(const KvString& dir, const KvString& file) {
    const KvFileName cache = CharacterFileName(dir, file, "SKL");
    if (!IsCacheCurrent(cache, dir, file)) {
        return false;
    }
    // The reader works on the mapped view, so the mapping has to stay open until the read below
    // has returned.
    KvMappedFile mapped;
    const uint8_t* view = mapped.Open(cache.Chars(), false);
    if (!view) {
        return false;
    }
    KvBinaryReader in(view, mapped.GetSize(), cache.Chars());
    return ReadSkeletonCache(in, cache);
}

// Expects the version, the bone count and then the tree. A character has one skeleton for all its
// slots, so an existing one is kept and the call refused.
bool MotionManager::ReadSkeletonCache(KvBinaryReader& in, const KvString& cache) {
    if (rootBone) {
        return false;
    }
    // Comparing bits admits exactly one pattern: 1.0f, for instance, arrives as 0x3F800000 and is
    // refused.
    if (std::bit_cast<uint32_t>(in.ReadF32()) != kCacheVersionBits) {
        KvLog("MOTIONMANAGER: Skeleton file ", cache,
              " is an old version; regenerate with an up-to-date .exe");
        return false;
    }
    // Checked before any bone is read, so an empty or absurdly large count never gets as far as
    // the tree; an accepted one becomes boneCount.
    const uint32_t count = in.ReadU32();
    if (count < 1 || count > SkeletonBone::kMaxRecordBones) {
        KvLog("MOTIONMANAGER: Skeleton file ", cache, " names ", count,
              " bones; the character file is read instead");
        return false;
    }
    // The tree is installed only once it has read whole: a half-read one would break every
    // later slot of this character.
    std::unique_ptr<SkeletonBone> root = SkeletonBone::ReadTree(in, *boneTable);
    if (!root) {
        KvLog("MOTIONMANAGER: Skeleton file ", cache, " does not read; the character file is read instead");
        return false;
    }
    rootBone = std::move(root);
    boneCount = static_cast<int32_t>(count);
    // The bones need a binding for each geometry slot before ReadGeometryCache can fill one.
    rootBone->AllocateBindings(geometrySlotCount);
    rootBone->ResetFrameTime();
    return true;
}

// Walks the tree with its own stack instead of recursion. Null links are pushed too and skipped
// when popped, so a character without a skeleton is fine, and a slot outside a bone's bindings
// changes nothing.
void MotionManager::ClearSlotBindings(int32_t slot) {
    std::vector<SkeletonBone*> pending{rootBone.get()};
    while (!pending.empty()) {
        SkeletonBone* bone = pending.back();
        pending.pop_back();
        if (!bone) {
            continue;
        }
        if (slot >= 0 && slot < bone->bindingCount) {
            SkinBinding& binding = bone->bindings[static_cast<size_t>(slot)];
            // Assigning a fresh binding drops the slot's vertices, weights and model together,
            // while the other slots keep theirs.
            binding = SkinBinding();
        }
        pending.push_back(bone->nextSibling.get());
        pending.push_back(bone->firstChild.get());
    }
}

bool MotionManager::LoadGeometryCache(const KvString& dir, const KvString& file, int32_t slot) {
    const KvFileName cache = CharacterFileName(dir, file, "CRP");
    if (!rootBone || !IsCacheCurrent(cache, dir, file)) {
        return false;
    }
    KvMappedFile mapped;
    const uint8_t* view = mapped.Open(cache.Chars(), false);
    if (!view) {
        return false;
    }
    KvBinaryReader in(view, mapped.GetSize(), cache.Chars());
    return ReadGeometryCache(in, cache, slot);
}

// The file holds the version, the bindings and then the model. The bindings are always read, since
// they belong to this character's bones; the model part is read only when the model cache does not
// know the file yet. Every failure after the bindings clears the slot again.
bool MotionManager::ReadGeometryCache(KvBinaryReader& in, const KvString& cache, int32_t slot) {
    if (!rootBone || slot < 0 || slot >= geometrySlotCount) {
        return false;
    }
    if (std::bit_cast<uint32_t>(in.ReadF32()) != kCacheVersionBits) {
        KvLog("MOTIONMANAGER: Character geometry file ", cache,
              " is an old version; regenerate with an up-to-date .exe");
        return false;
    }
    KvModelCache* modelCache = RendererModelCache();
    if (!modelCache) {
        KvLog("MOTIONMANAGER: no model cache for ", cache);
        return false;
    }
    // The base name is the shared key, so "soldier.crp" is looked up and registered as "soldier".
    const KvString key = KvFileName(cache).GetBaseName();
    KvGeometryObject* cached = modelCache->FindByName(key);
    // Bindings left half-read would be added to by the character file that is read instead.
    if (!rootBone->ReadBindings(in, slot)) {
        ClearSlotBindings(slot);
        return false;
    }
    KvGeometryObject* model = nullptr;
    if (!cached) {
        model = modelCache->CreateGeometry();
        if (!model->Read(in)) {
            // The empty model was already created in the cache, so it has to be given back there
            // before the source is tried.
            modelCache->ReleaseModel(model);
            ClearSlotBindings(slot);
            KvLog("MOTIONMANAGER: the model of ", cache,
                  " does not read; the character file is read instead");
            return false;
        }
        model->mName = key;
        model->SetSorted(1, 1);
        StoreSlotModel(slot, model);
        model->UpdateTransform();
        if (gKvRenderer) {
            if (KvMaterial* material = model->GetMaterial()) {
                material->AddLayer(gKvRenderer->GetColorLayer(1, KvColor(1.0f, 1.0f, 1.0f, 1.0f), 1.0f));
            }
        }
        model->mSceneFlag1 = 1;
        for (auto& mesh : model->mSubMeshes) {
            mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        }
        model->SetDrawDistance(0x7FFFFFFF);
        // Later characters of the same file then take an instance instead of reading it again;
        // this one skins the cached object, so theirs must be copies.
        modelCache->RegisterModel(model);
        model->mInUse = 1;
    } else {
        // The model part of the file is left unread here, so this path works even if nothing
        // usable follows the bindings.
        model = modelCache->AcquireModelInstance(key, 1);
        if (!model) {
            ClearSlotBindings(slot);
            return false;
        }
        StoreSlotModel(slot, model);
    }
    // The bindings hold only indices and offsets from the file; this points them at the model this
    // character owns, be it the one just read or its instance.
    rootBone->SetBindingModel(model, slot);
    return true;
}

// Parses the POZ text. With newSkeleton the loader builds the bones and hands them over; without
// it the file's links are attached to the bones the character already has, and only the model is
// taken.
bool MotionManager::LoadCharacterSource(const KvString& dir, const KvString& file, int32_t slot,
                                        bool newSkeleton, bool writeCaches) {
    CharacterLoader loader(static_cast<uint32_t>(axisConvention));
    loader.scale = scale;
    if (!newSkeleton) {
        // The tree is only lent to the loader; rootBone goes on owning it.
        loader.rootBone = rootBone.get();
    }
    const KvFileName source(file + ".POZ");
    if (!loader.LoadCharacterText(dir, source, boneTable.get(), slot, geometrySlotCount, newSkeleton)) {
        // Links the file gave the character's own bones before it broke off bind nothing.
        if (!newSkeleton) {
            ClearSlotBindings(slot);
        }
        return false;
    }
    KvGeometryObject* model = loader.TakeModel();
    StoreSlotModel(slot, model);
    if (newSkeleton) {
        rootBone = loader.TakeRootBone();
        boneCount = loader.boneCount;
    }
    if (!writeCaches) {
        return true;
    }
    // The skeleton cache is written only by the load that built the skeleton. Later slots write
    // just their geometry cache.
    if (newSkeleton && rootBone) {
        KvBinaryWriter bytes;
        bytes.WriteF32(kCacheVersion);
        bytes.WriteU32(static_cast<uint32_t>(boneCount));
        rootBone->WriteTree(bytes);
        WriteFile(CharacterFileName(dir, file, "SKL"), bytes);
    }
    KvBinaryWriter bytes;
    bytes.WriteF32(kCacheVersion);
    // Bindings before model, as ReadGeometryCache expects: it can then stop after the bindings
    // when the model is already cached.
    if (rootBone) {
        rootBone->WriteBindings(bytes, slot);
    }
    model->Write(bytes);
    WriteFile(CharacterFileName(dir, file, "CRP"), bytes);
    return true;
}
