/*
 * Keeps what belongs to one room and works out the vertex colours of what stands in it. The add
 * and remove methods maintain plain pointer lists, and of the listed things the room deletes only
 * the occluders. UpdateLighting goes in a fixed order: base colour, map lights, a sun borrowed
 * from a neighbour, renderer lights, normalizing, and last the refill of the buffers that draw.
 * ToggleLights changes switches and sets mRelight; the scene's visibility pass finds the mark and
 * calls UpdateLighting, which clears it.
 */
#include "scene/world/world_room.h"

#include <algorithm>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "render/lights/light.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/renderer/renderer.h"
#include "scene/world/light_data.h"
#include "scene/world/occluder.h"
#include "scene/world/world_object.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_scene.h"

namespace {

const KvColor kUnlitWhite(1.0f, 1.0f, 1.0f, 1.0f);

// A negative index from Add means the list could not grow. The item is then left out and logged,
// the caller is not told, and nothing is deleted.
template <typename T> void AppendToRoomList(KvArray<T*>& list, T* item, const char* what) {
    if (list.Add(item) < 0) {
        KvLog("KvWorldRoom: the room's ", what, " list could not grow, it keeps its ", list.GetCount());
    }
}

// Takes out the first match and moves the later entries down one place, so their order stays. An
// item listed twice is still listed once afterwards.
template <typename T> void RemoveFromRoomList(KvArray<T*>& list, T* item) {
    const int32_t count = list.GetCount();
    for (int32_t i = 0; i < count; ++i) {
        if (list[i] == item) {
            for (int32_t j = i + 1; j < count; ++j) {
                list[j - 1] = list[j];
            }
            list.SetSize(count - 1);
            return;
        }
    }
}

// The room's geometry goes back to the cache that made it; one the room was given otherwise is
// its own.
void GiveBackGeometry(KvGeometryObject* geometry) {
    if (!geometry) {
        return;
    }
    // Without a renderer there is no cache to ask, and the geometry is deleted like one the room
    // was given otherwise.
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    if (cache && cache->Owns(geometry)) {
        cache->ReleaseModel(geometry);
    } else {
        delete geometry;
    }
}

} // namespace

KvWorldRoom::KvWorldRoom() = default;

KvWorldRoom::~KvWorldRoom() {
    // With false this only detaches the node's children. The batches are not touched here: the
    // scene's destructor releases them before it deletes its rooms.
    ReleaseGeometry(false);
    GiveBackGeometry(mGeometry);
    mGeometry = nullptr;
    // The front is fetched anew in each round, because an object that leaves the room takes its
    // own entry out and a kept iterator would then point at an erased node.
    while (!mObjects.IsEmpty()) {
        KvWorldObject* first = *mObjects.Begin();
        if (first) {
            first->SetRoom(nullptr);
        }
        // An object that did not leave (or a null entry) must not keep the loop going.
        if (!mObjects.IsEmpty() && *mObjects.Begin() == first) {
            mObjects.Erase(mObjects.Begin().GetNode());
        }
    }
    for (KvOccluder* occluder : mOccluders) {
        delete occluder;
    }
}

void KvWorldRoom::AddObject(KvWorldObject* object) {
    mObjects.PushBack(object);
}

void KvWorldRoom::RemoveObject(KvWorldObject* object) {
    for (auto it = mObjects.Begin(); it != mObjects.End(); ++it) {
        if (*it == object) {
            // The iterator is dead after the erase, so the method must return at once.
            mObjects.Erase(it.GetNode());
            return;
        }
    }
}

void KvWorldRoom::AddPortal(KvWorldPortal* portal) {
    AppendToRoomList(mPortals, portal, "portal");
}

void KvWorldRoom::AddOccluder(KvOccluder* occluder) {
    if (mOccluders.Add(occluder) < 0) {
        KvLog("KvWorldRoom: the room's occluder list could not grow, it keeps its ", mOccluders.GetCount());
        delete occluder;
    }
}

void KvWorldRoom::AddRendererLight(KvLight* light) {
    AppendToRoomList(mRendererLights, light, "renderer light");
}

void KvWorldRoom::RemoveRendererLight(KvLight* light) {
    RemoveFromRoomList(mRendererLights, light);
}

void KvWorldRoom::AddExtraLight(KvLight* light) {
    AppendToRoomList(mExtraLights, light, "extra light");
}

void KvWorldRoom::RemoveExtraLight(KvLight* light) {
    RemoveFromRoomList(mExtraLights, light);
}

void KvWorldRoom::Draw(KvCamera* camera) {
    if (mGeometry) {
        mGeometry->Draw(camera, 0);
    }
    mNode.Draw(camera, 0);
    for (KvOccluder* occluder : mOccluders) {
        if (occluder->mWorking && occluder->mModel) {
            occluder->mModel->Draw(camera, 0);
        }
    }
}

// Pass setOwner as true for the light's home room. The scene passes false for a light that reaches
// in through a portal, so the light keeps its owner and only that room's ToggleLights switches it.
void KvWorldRoom::AddMapLight(LightData* light, bool setOwner) {
    if (!light) {
        return;
    }
    AppendToRoomList(mMapLights, light, "map light");
    // A list emptied and filled again can end as long as it was, in the same storage.
    ++KvLight::sTableRevision;
    if (setOwner) {
        light->mOwnerRoom = this;
    }
}

const KvMapLightTable& KvWorldRoom::GetMapLightTable() {
    mMapLightTable.Refresh(mMapLights);
    return mMapLightTable;
}

// With two occluders of the same id the first one added is found.
KvOccluder* KvWorldRoom::FindOccluder(uint16_t id) const {
    for (KvOccluder* occluder : mOccluders) {
        if (occluder->mId == id) {
            return occluder;
        }
    }
    return nullptr;
}

// The scene raises its stamp for each view list it processes, so this holds for the rooms entered
// while the latest list was built. A room without a scene gives false.
bool KvWorldRoom::WasSeenThisFrame() const {
    return mScene && mPortalStamp == mScene->mPortalStamp;
}

// Each switched light is inverted by itself, not set to the room's state: when the room goes dark,
// a light of switch kind 1 or 2 that was off comes on. Lights owned by another room keep their
// state.
void KvWorldRoom::ToggleLights() {
    mLightsOn = mLightsOn ? 0 : 1;
    for (uint32_t kind = 1; kind <= 2; ++kind) {
        for (LightData* light : mMapLights) {
            if (light->mSwitchKind == kind && light->mOwnerRoom == this) {
                light->mEnabled = light->mEnabled ? 0 : 1;
            }
        }
    }
    const KvString suffix(mLightsOn ? "b01" : "b02");
    if (mGeometry) {
        mGeometry->SwapTextureSuffix(suffix);
    }
    if (mLightsOn) {
        for (KvWorldObject* object : mObjects) {
            if (object) {
                object->SwapTextureSuffix(suffix);
            }
        }
    }
    mRelight = 1;
}

// The value is compared with the stored byte, so pass 0 or 1. Toggling only on a difference keeps
// a repeated call from inverting the switched lights again.
void KvWorldRoom::SetLightsOn(uint8_t on) {
    if (mLightsOn != on) {
        ToggleLights();
    }
}

void KvWorldRoom::ReleaseGeometry(bool release) {
    if (release) {
        // The scene's batches hold the geometry's sub-meshes; the next draw builds them again.
        if (mScene && mGeometry) {
            mScene->ReleaseBatches();
        }
        GiveBackGeometry(mGeometry);
        mGeometry = nullptr;
    }
    while (mNode.GetChildCount() > 0) {
        KvTransformObject* child = mNode.GetChild(mNode.GetChildCount() - 1);
        mNode.RemoveChild(child);
        if (!child->mShared) {
            child->mParent = nullptr;
        }
    }
}

// Counts disabled lights too, and those that reach in from a neighbouring room.
int32_t KvWorldRoom::CountMapLights(uint32_t kind) const {
    int32_t count = 0;
    for (const LightData* light : mMapLights) {
        count += light->mKind == kind ? 1 : 0;
    }
    return count;
}

KvString KvWorldRoom::GetName() const {
    return mGeometry ? mGeometry->mName : KvString("");
}

void KvWorldRoom::UpdateLighting(const KvColor& base, uint32_t mode) {
    mRelight = 0;
    const bool full = mode == 1;
    // The objects are picked once, so the same set gets the base colour, every light and the
    // normalizing.
    std::vector<KvWorldObject*> lit;
    for (KvWorldObject* object : mObjects) {
        if (object && object->mInRoomLighting && object->GetNode()) {
            lit.push_back(object);
        }
    }
    // Disabled lights count here as well. A room whose lights are all switched off therefore
    // starts from the base colour, while a room with no lights listed is shown in full white.
    const bool hasLights =
        mMapLights.GetCount() > 0 || mRendererLights.GetCount() > 0 || mExtraLights.GetCount() > 0;
    const KvColor& colour = hasLights ? base : kUnlitWhite;
    if (full && mGeometry) {
        mGeometry->SetCornerColors(colour, false);
    }
    for (KvWorldObject* object : lit) {
        object->GetNode()->SetCornerColors(colour);
    }

    bool hasSun = false;
    for (LightData* light : mMapLights) {
        // Noted before the enabled test: a sun of the room's own that is switched off still keeps
        // it from borrowing one.
        hasSun = hasSun || light->mKind == LightData::kSun;
        if (!light->mEnabled) {
            continue;
        }
        if (full && mGeometry) {
            light->LightGeometry(*mGeometry, true);
        }
        for (KvWorldObject* object : lit) {
            object->ApplyMapLight(*light, 1);
        }
    }

    if (!hasSun) {
        // Starting with this room and adding each neighbour means a room behind two portals is
        // searched once. The first enabled sun in portal order wins, and it lights only the
        // objects that accept it, not the room's geometry.
        std::vector<const KvWorldRoom*> seen{this};
        LightData* sun = nullptr;
        for (KvWorldPortal* portal : mPortals) {
            const KvWorldRoom* other = portal ? portal->GetOtherRoom(this) : nullptr;
            if (!other || std::find(seen.begin(), seen.end(), other) != seen.end()) {
                continue;
            }
            seen.push_back(other);
            for (LightData* light : other->mMapLights) {
                if (light->mKind == LightData::kSun && light->mEnabled) {
                    sun = light;
                    break;
                }
            }
            if (sun) {
                break;
            }
        }
        if (sun) {
            for (KvWorldObject* object : lit) {
                if (object->mAcceptsBorrowedSun) {
                    object->ApplyMapLight(*sun, 1);
                }
            }
        }
    }

    for (KvLight* light : mRendererLights) {
        if (!light || !light->mEnabled) {
            continue;
        }
        if (full && mGeometry) {
            light->LightObjectVertices(*mGeometry, true);
        }
        for (KvWorldObject* object : lit) {
            object->ApplyRendererLight(*light, 1);
        }
    }

    // Normalizing has to wait until the last light has been applied, and the buffers are refilled
    // after it so that they take the finished colours.
    if (full && mGeometry) {
        mGeometry->NormalizeCornerColors();
    }
    for (KvWorldObject* object : lit) {
        object->GetNode()->NormalizeCornerColors();
    }
    if (full && mGeometry) {
        mGeometry->UpdateTransform();
        // Every colour was set again, lit or not: what draws the geometry takes all of them.
        for (const auto& mesh : mGeometry->mSubMeshes) {
            if (mesh) {
                mesh->mDirty = 1;
                mesh->mColorsDirty = 1;
            }
        }
        mGeometry->RefillDeviceBuffers(false);
        // Batched geometry draws from the batches' own copies of the colours.
        if (mScene) {
            mScene->mBatchesDirty = 1;
        }
    }
    for (KvWorldObject* object : lit) {
        object->GetNode()->RefreshGeometry();
    }
}

// Relights a single object without touching the rest of the room. White is chosen by the lights of
// the whole scene, so an object in a lightless room of a lit scene starts from the base colour.
// Only the enabled map lights are applied, neither renderer lights nor a borrowed sun.
void KvWorldRoom::LightObject(KvWorldObject& object, const KvColor& base) {
    KvNode* node = object.GetNode();
    if (!node) {
        return;
    }
    const bool sceneHasLights = mScene && mScene->mLights.GetCount() > 0;
    node->SetCornerColors(sceneHasLights ? base : kUnlitWhite);
    for (LightData* light : mMapLights) {
        if (light->mEnabled) {
            object.ApplyMapLight(*light, 1);
        }
    }
    node->NormalizeCornerColors();
    node->RefreshGeometry();
}
