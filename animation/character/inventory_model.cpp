/*
 * Loads the model of an inventory part by one of two routes and gives it back by the matching one.
 * A kvm file becomes a small character that is posed and skinned once and owns its model; any
 * other name is acquired from the renderer's model cache. Whether mCharacter is set tells the
 * destructor which case it has.
 */
#include "animation/character/inventory_model.h"

#include "animation/character/motion_manager_interface.h"
#include "foundation/files/file_name.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"

KvGeometryObject* LoadPartModel(const KvString& fileName, std::unique_ptr<IMotionManager>& character) {
    // Dropped first, so after a failure the caller holds neither a model nor an old character.
    character.reset();
    KvString extension = KvFileName(fileName).GetExtension();
    extension.MakeLower();
    KvGeometryObject* model = nullptr;
    if (extension.EqualsChars("kvm")) {
        std::unique_ptr<IMotionManager> part(gIOruDisplayMgr->CreateMotionManager());
        KvFileName file;
        file.FindNamed(fileName);
        // The slot count has to be set before loading into slot 0; any failed step leaves the
        // model null.
        if (part && !file.IsEmpty() && file.IsFound() && part->SetGeometrySlotCount(1) &&
            part->LoadCharacterCHR(file, 0, true)) {
            part->SetCurrentGeometry(0);
            // Skinning uses the bones' pose, so the pose comes first.
            part->UpdatePose();
            part->UpdateSkin();
            model = part->GetCurrentModel();
        }
        if (model) {
            character = std::move(part);
        }
    } else if (KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr) {
        model = cache->AcquireModel(fileName, 1);
    }
    if (!model) {
        return nullptr;
    }
    model->mShared = 1;
    // No light is burnt into these models, so they show their own colours.
    for (const auto& mesh : model->mSubMeshes) {
        mesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
    }
    model->mGeometryDirty = 1;
    return model;
}

OruInventoryModel::OruInventoryModel(const KvString& fileName) : mFileName(fileName) {
    mModel = LoadPartModel(fileName, mCharacter);
}

OruInventoryModel::~OruInventoryModel() {
    // A character's model goes with its character; a cached one is given back while the cache
    // that made it still holds it.
    if (mModel && !mCharacter && gKvRenderer) {
        if (KvModelCache* cache = gKvRenderer->GetModelCache(); cache && cache->Owns(mModel)) {
            cache->ReleaseModel(mModel);
        }
    }
}
