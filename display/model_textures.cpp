/*
 * Finds the texture a model's part shows and puts another in its place, by two routes. The first
 * hands out numbered handles to surfaces: GetHeadTexture fills mModelTextures, SwapTexture and
 * ApplyTexture show a held surface through OruShowSurface, and ReleaseTexture empties the slot.
 * The second works with counted stage-C layers: CloneTextureFrom gives one to the caller, and
 * SetModelTexture puts it on the first matching part through PutLayer. Night and day switching
 * uses the helpers of the second route. On both routes the new layer takes its stage settings from
 * an existing one, and a batched part leaves its batch before its material changes.
 */
#include "display/model_textures.h"

#include "display/display_switches.h"
#include "display/oru_display_mgr.h"
#include "foundation/files/file_name.h"
#include "render/batches/render_batch.h"
#include "render/layers/render_layer.h"
#include "render/materials/material.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "render/renderer/texture_mgr.h"
#include "render/surfaces/surface.h"
#include "scene/objects/node.h"

namespace {

// Character and node-tree meshes carry their texture on stage C, map meshes on stage A.
KvRenderLayer* TextureLayer(const KvSubMesh& mesh) {
    KvMaterial* material = mesh.GetMaterial();
    if (!material) {
        return nullptr;
    }
    // Stage C is asked for first, so a material with both layers is treated as a stage-C one. The
    // result is null when neither is there.
    KvRenderLayer* layer = material->FindLayer(KvRenderLayer::kTextureC);
    return layer ? layer : material->FindLayer(KvRenderLayer::kTextureA);
}

bool IsStageC(const KvRenderLayer& layer) {
    return layer.mType == KvRenderLayer::kTextureC;
}

KvTextureMgr* Textures() {
    return gKvRenderer ? gKvRenderer->GetTextureMgr() : nullptr;
}

// Unlike TextureLayer this does not fall back to stage A, so night, day and clone handling pass
// over parts that have only a stage-A texture. The cast relies on FindLayer having been asked for
// that one type.
KvTextureCLayer* StageCLayer(const KvSubMesh& mesh) {
    KvMaterial* material = mesh.GetMaterial();
    KvRenderLayer* layer = material ? material->FindLayer(KvRenderLayer::kTextureC) : nullptr;
    return static_cast<KvTextureCLayer*>(layer);
}

// The name a layer was given its texture by; empty for a layer without one.
const KvString& LayerTextureName(const KvTextureCLayer& layer) {
    // One lasting empty string lets the function return a reference in both cases. The other
    // reference points into the layer, so it is good only while the layer lives.
    static const KvString none;
    return layer.mTextureNames.empty() ? none : layer.mTextureNames.front();
}

// Names stand for files the data finds in any case and whatever picture kind they were made from.
bool SameTextureName(const KvString& a, const KvString& b) {
    KvString left = KvFileName(a).GetBaseName();
    KvString right = KvFileName(b).GetBaseName();
    left.MakeLower();
    right.MakeLower();
    // "HEAD.KVB" and "head.kvb" both become "head" and match. An empty name matches nothing, not
    // even another empty one, so a layer without a texture name is never picked.
    return !left.IsEmpty() && left == right;
}

// The shared stage-C layer of a texture file with another layer's stage settings; null when the
// file is not in the data or does not load. The layer holds the surface; this keeps nothing.
KvTextureCLayer* LayerOfFile(const KvString& name, uint32_t category, const KvTextureStageValues& stage,
                             bool mustExist) {
    KvTextureMgr* textures = Textures();
    if (!textures || !gKvRenderer || name.IsEmpty()) {
        return nullptr;
    }
    // With mustExist a file that is not there ends the search quietly, before the texture manager
    // is asked. Night and day switching need this because many textures may have no counterpart.
    if (mustExist) {
        KvFileName file(name);
        file.Find();
        if (!file.IsFound() || !file.Exists()) {
            return nullptr;
        }
    }
    // Flag 1: the file is looked for through the data, wherever the mod keeps it.
    KvSurface* surface = textures->AcquireSurface(KvFileName(name), category, 1);
    if (!surface) {
        return nullptr;
    }
    KvTextureCLayer* layer =
        gKvRenderer->GetTextureCLayer(surface, stage.mValue0, stage.mValue1, stage.mValue2);
    // The reference from AcquireSurface goes back only after the layer has been asked for; until
    // then it may be the only one keeping the surface. It goes back when no layer came of it, too.
    textures->ReleaseSurface(surface);
    return layer;
}

// A part's batch keeps the material it was built with: the part leaves it before its texture
// changes.
void PutLayer(KvSubMesh& mesh, KvRenderLayer& layer) {
    if (mesh.mBatched && mesh.mBatch) {
        mesh.mBatch->RemoveMesh(&mesh);
    }
    if (KvMaterial* material = mesh.GetMaterial()) {
        material->AddLayer(&layer);
    }
}

// A layer with no holder once made gives itself back.
void DropIfUnheld(KvRenderLayer* layer) {
    if (layer && layer->mRefCount == 0) {
        // The count goes from 0 to 1 and back to 0, so Release sees its last holder leave and does
        // the usual clearing up. A layer with any holder is left alone.
        layer->AddRef();
        layer->Release();
    }
}

} // namespace

KvSurface* OruSubMeshTexture(const KvSubMesh& mesh) {
    KvRenderLayer* layer = TextureLayer(mesh);
    if (!layer) {
        return nullptr;
    }
    // The two layer classes keep their surface in different value structures, so the type must be
    // checked before the cast. The caller gets a bare pointer with no reference added.
    return IsStageC(*layer) ? static_cast<KvTextureCLayer*>(layer)->mValues.mSurface
                            : static_cast<KvTextureALayer*>(layer)->mValues.mSurface;
}

// Compares the file name of the surface shown now, so a part's material name changes with its
// texture: once "head.kvb" gives way to "face.kvb", asking for "head.kvb" no longer finds that
// part.
bool OruSubMeshShows(const KvSubMesh& mesh, const KvString& materialName) {
    const KvSurface* surface = OruSubMeshTexture(mesh);
    if (!surface) {
        return false;
    }
    // The texture may have come from another kind of picture file of the same name.
    KvString shown = KvFileName(surface->mFileName).GetBaseName();
    KvString wanted = KvFileName(materialName).GetBaseName();
    shown.MakeLower();
    wanted.MakeLower();
    return shown == wanted;
}

KvSubMesh* OruFindTexturedSubMesh(const KvGeometryObject& geometry, const KvString& materialName) {
    for (const auto& mesh : geometry.mSubMeshes) {
        if (mesh && OruSubMeshShows(*mesh, materialName)) {
            // The geometry still owns the sub-mesh, so the pointer must not outlive it.
            return mesh.get();
        }
    }
    return nullptr;
}

KvSubMesh* OruFindTexturedSubMesh(const KvNode& node, const KvString& materialName) {
    for (uint32_t i = 0; i < node.GetChildCount(); ++i) {
        KvTransformObject* child = node.GetChild(i);
        // A geometry without a match does not end the search; the loop goes on to its next
        // sibling. A null child fails both casts and is passed over.
        if (auto* geometry = dynamic_cast<const KvGeometryObject*>(child)) {
            if (KvSubMesh* mesh = OruFindTexturedSubMesh(*geometry, materialName)) {
                return mesh;
            }
        } else if (auto* below = dynamic_cast<const KvNode*>(child)) {
            if (KvSubMesh* mesh = OruFindTexturedSubMesh(*below, materialName)) {
                return mesh;
            }
        }
    }
    return nullptr;
}

void OruShowSurface(KvSubMesh& mesh, KvSurface& surface) {
    KvRenderLayer* layer = TextureLayer(mesh);
    KvMaterial* material = mesh.GetMaterial();
    if (!layer || !material || !gKvRenderer) {
        return;
    }
    // The mesh leaves its batch before the new layer is fetched, so if the renderer gives none the
    // mesh keeps its old texture but is already out of the batch.
    if (mesh.mBatched && mesh.mBatch) {
        mesh.mBatch->RemoveMesh(&mesh);
    }
    KvRenderLayer* shown = nullptr;
    // The replacement must be of the same layer type as the present one, with its stage or pass
    // values, so that only the picture changes.
    if (IsStageC(*layer)) {
        const KvTextureStageValues& values = static_cast<KvTextureCLayer*>(layer)->mValues;
        shown = gKvRenderer->GetTextureCLayer(&surface, values.mValue0, values.mValue1, values.mValue2);
    } else {
        const KvTexturePassValues& values = static_cast<KvTextureALayer*>(layer)->mValues;
        shown = gKvRenderer->GetTextureALayer(&surface, values.mValue1, values.mValue2, 0xFFFFFFFFu);
    }
    if (!shown) {
        return;
    }
    // Shared layers do not hold their surfaces: the mesh's reference keeps the texture alive for
    // as long as any model may still show it.
    ++surface.mReferenceCount;
    material->AddLayer(shown);
}

// Returns a handle that is the slot index plus one, leaving 0 free to mean failure. The model is
// only checked for null. Asking twice for one file takes two slots, and each handle needs its own
// ReleaseTexture.
uint32_t OruDisplayMgr::GetHeadTexture(KvGeometryObject* model, const KvString& fileName) {
    KvTextureMgr* textures = Textures();
    if (!model || !textures || fileName.IsEmpty()) {
        return 0;
    }
    // The characters' textures.
    KvSurface* surface = textures->AcquireSurface(KvFileName(fileName), 1, 0);
    if (!surface) {
        return 0;
    }
    // Emptied slots are filled before the list grows. With handles 1, 2 and 3 given out and 2
    // released, index 1 is empty and the next texture gets handle 2 again, so a handle must not be
    // used after its release.
    for (size_t i = 0; i < mModelTextures.size(); ++i) {
        if (!mModelTextures[i]) {
            mModelTextures[i] = surface;
            return static_cast<uint32_t>(i + 1);
        }
    }
    mModelTextures.push_back(surface);
    return static_cast<uint32_t>(mModelTextures.size());
}

KvSurface* OruDisplayMgr::GetModelTexture(uint32_t handle) const {
    // Handle 0 has to be ruled out before the subtraction, which would wrap round in unsigned
    // arithmetic. A released handle yields null as well, because its slot holds null.
    return handle >= 1 && handle <= mModelTextures.size() ? mModelTextures[handle - 1] : nullptr;
}

// Parts are matched by surface pointer, not by name, so both handles must still be held. Every
// part showing the old surface changes, where SetModelTexture stops at the first match.
void OruDisplayMgr::SwapTexture(KvGeometryObject* model, uint32_t newTexture, uint32_t oldTexture) {
    KvSurface* to = GetModelTexture(newTexture);
    KvSurface* from = GetModelTexture(oldTexture);
    if (!model || !to || !from || to == from) {
        return;
    }
    for (const auto& mesh : model->mSubMeshes) {
        if (mesh && OruSubMeshTexture(*mesh) == from) {
            OruShowSurface(*mesh, *to);
        }
    }
    model->mGeometryDirty = 1;
}

void OruDisplayMgr::ApplyTexture(KvGeometryObject* model, uint32_t texture, const KvString& materialName) {
    KvSurface* surface = GetModelTexture(texture);
    if (!model || !surface) {
        return;
    }
    for (const auto& mesh : model->mSubMeshes) {
        if (mesh && OruSubMeshShows(*mesh, materialName)) {
            OruShowSurface(*mesh, *surface);
        }
    }
    model->mGeometryDirty = 1;
}

void OruDisplayMgr::ReleaseTexture(uint32_t handle) {
    KvSurface* surface = GetModelTexture(handle);
    if (!surface) {
        return;
    }
    // The slot is emptied rather than erased; erasing would shift the later entries and make their
    // handles point at the wrong textures. Releasing the same handle again does nothing while the
    // slot stays empty.
    mModelTextures[handle - 1] = nullptr;
    if (KvTextureMgr* textures = Textures()) {
        textures->ReleaseSurface(surface);
    }
}

void OruDisplayMgr::ApplyNightTextures(KvGeometryObject* model) {
    if (!model) {
        return;
    }
    for (const auto& mesh : model->mSubMeshes) {
        KvTextureCLayer* layer = mesh ? StageCLayer(*mesh) : nullptr;
        KvSurface* day = layer ? layer->mValues.mSurface : nullptr;
        if (!day) {
            continue;
        }
        // The night name is built from the base name: "camo.kvb" gives "camo" and then
        // "camo_night.kvb". A surface without a file name is known by mName instead. A second call
        // would look for "camo_night_night.kvb" and, if there is none, leave the part as it is.
        KvString night = KvFileName(day->mFileName.IsEmpty() ? day->mName : day->mFileName).GetBaseName();
        night += "_night.kvb";
        // The night texture is loaded in the day texture's category and keeps its stage settings.
        // Without a night file the result is null and the part goes on showing the day.
        KvTextureCLayer* shown = LayerOfFile(night, day->mPerformanceType, layer->mValues, true);
        if (shown && shown != layer) {
            PutLayer(*mesh, *shown);
        }
    }
    model->mGeometryDirty = 1;
    model->UpdateTransform();
}

void OruDisplayMgr::ApplyDayTextures(KvGeometryObject* model) {
    if (!model) {
        return;
    }
    for (const auto& mesh : model->mSubMeshes) {
        KvTextureCLayer* layer = mesh ? StageCLayer(*mesh) : nullptr;
        KvSurface* night = layer ? layer->mValues.mSurface : nullptr;
        if (!night || night->mImages.empty()) {
            continue;
        }
        // A night texture names the day texture it stands for; any other keeps what it shows.
        const KvTextureProperties& properties = night->mImages.front().mProperties;
        if (!properties.mHasLinkedName || properties.mLinkedName.IsEmpty()) {
            continue;
        }
        // The day file comes from the link stored in the first image, not from cutting "_night"
        // off the name, so the two names need not be alike.
        KvTextureCLayer* shown =
            LayerOfFile(properties.mLinkedName, night->mPerformanceType, layer->mValues, true);
        if (shown && shown != layer) {
            PutLayer(*mesh, *shown);
        }
    }
    model->UpdateTransform();
}

// Makes a layer for the file with the stage settings of the first part whose layer bears
// textureName. The model itself is not changed. If the file does not load the result is null, and
// later parts of the same name are not tried.
KvRenderLayer* OruDisplayMgr::CloneTextureFrom(KvGeometryObject* model, const KvString& fileName,
                                               const KvString& textureName) {
    if (!model) {
        return nullptr;
    }
    for (const auto& mesh : model->mSubMeshes) {
        const KvTextureCLayer* layer = mesh ? StageCLayer(*mesh) : nullptr;
        if (!layer || !SameTextureName(LayerTextureName(*layer), textureName)) {
            continue;
        }
        KvTextureCLayer* clone = LayerOfFile(fileName, kCharacterTextures, layer->mValues, false);
        if (clone) {
            // This reference belongs to the caller, who gives it back through the ReleaseTexture
            // that takes a layer.
            clone->AddRef();
        }
        return clone;
    }
    return nullptr;
}

void OruDisplayMgr::SetModelTexture(KvGeometryObject* model, KvRenderLayer* layer,
                                    const KvString& textureName) {
    if (!model || !layer || layer->mType != KvRenderLayer::kTextureC) {
        return;
    }
    KvRenderLayer* shown = layer;
    if (gKvDisplaySwitches.mEvilTwin) {
        const KvTextureStageValues& stage = static_cast<KvTextureCLayer*>(layer)->mValues;
        shown = LayerOfFile(KvString(kEvilTwinTexture), kCharacterTextures, stage, false);
        if (!shown) {
            return;
        }
    }
    for (const auto& mesh : model->mSubMeshes) {
        const KvTextureCLayer* current = mesh ? StageCLayer(*mesh) : nullptr;
        if (current && SameTextureName(LayerTextureName(*current), textureName)) {
            PutLayer(*mesh, *shown);
            model->UpdateTransform();
            // Only the first matching part changes; others of the same name keep their texture.
            return;
        }
    }
    // The caller's own layer stays the caller's, held or not.
    if (shown != layer) {
        DropIfUnheld(shown);
    }
}

void OruDisplayMgr::ReplaceModelTexture(KvGeometryObject* model, KvRenderLayer* newLayer,
                                        KvRenderLayer* oldLayer) {
    if (!newLayer || !oldLayer || oldLayer->mType != KvRenderLayer::kTextureC) {
        return;
    }
    // The part is found by the old layer's texture name, not by the layer itself, so a part
    // showing that texture through another layer matches too. The old layer must stay alive during
    // the call because its name is passed by reference.
    SetModelTexture(model, newLayer, LayerTextureName(*static_cast<KvTextureCLayer*>(oldLayer)));
}

void OruDisplayMgr::ReleaseTexture(KvRenderLayer* layer) {
    if (layer) {
        layer->Release();
    }
}
