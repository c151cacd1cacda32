/*
 * Shows a short flicker of light at a weapon's node, with a model when one can be had, and lets it
 * light the room the muzzle stands in. ShowMuzzleFlash takes a record from the pool, fills it on
 * first use, hangs it under the node and puts it on the active list; UpdateMuzzleFlashes then
 * moves its brightness on until its cycles run out or a gentle stop takes effect. A flash leaves
 * through EndMuzzleFlash, or with the whole list through ClearMuzzleFlashes, and either way it is
 * unhung before its record is reused or destroyed.
 */
#include "effects/manager/muzzle_flash_record.h"

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/matrix33.h"
#include "framework/objects/clock.h"
#include "render/lights/light.h"
#include "render/models/model_cache.h"
#include "render/objects/geometry_object.h"
#include "render/objects/sub_mesh.h"
#include "render/renderer/renderer.h"
#include "scene/objects/node.h"
#include "scene/world/world_interface.h"
#include "scene/world/world_room.h"
#include "state/default_state_mgr.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

// Past this the flicker keeps to the cycle's first part, so slow guns blink rather than glow.
constexpr float kLongestFlicker = 0.1f;
// The game state's mode bit under which a gentle stop ends a flash at once.
constexpr uint32_t kStopFlashesAtOnceMode = 32;

// A null quaternion leaves the matrix as constructed. The transpose of a rotation is its inverse,
// so leaving that step out would turn the flash the opposite way.
KvMatrix33 FlashRotation(const KvQuaternion* rotation) {
    KvMatrix33 matrix;
    if (rotation) {
        matrix.SetFromQuaternion(*rotation);
        matrix.Transpose();
    }
    return matrix;
}

// The node of a scene owns its children; while a flash hangs there the record's light holds a
// second reference, so a node that goes first only drops its own.
void HangFlash(KvNode& node, MuzzleFlashRecord& flash) {
    if (flash.mModel) {
        node.AddChild(flash.mModel);
    }
    // Assigned rather than counted up, so a reused light starts from the same count each time;
    // UnhangFlash puts it back to 1.
    flash.mLight->mRefCount = 2;
    node.AddChild(flash.mLight);
    // Must follow the AddChild calls and precede LightFlashRoom, which looks the room up by the
    // light's world position.
    node.UpdateTransform();
}

// The room bakes its lights, the flash among them, again at its next relight.
void RelightFlashRoom(KvWorldRoom& room) {
    room.mRelight = 1;
}

// Room walls are baked vertex colours: the flash reaches them as one of the room's lights. The
// room is the one the muzzle stands in.
void LightFlashRoom(MuzzleFlashRecord& flash) {
    // Without a simulation scene, a room at that point or a render room for it, the flash still
    // shows under its node: mRoom just stays null and no wall is relit.
    KvSimRoom* simRoom = gKvSimScene ? gKvSimScene->FindRoomAt(flash.mLight->mWorldPosition) : nullptr;
    KvWorldRoom* room = simRoom ? KvWorldInterface::FindRoom(simRoom->mRenderRoom) : nullptr;
    if (room) {
        room->AddRendererLight(flash.mLight);
        RelightFlashRoom(*room);
        flash.mRoom = room;
    }
}

void UnlightFlashRoom(MuzzleFlashRecord& flash) {
    // The world scene may be gone before the effects let their flashes go.
    if (KvWorldRoom* room = flash.mRoom ? KvWorldInterface::FindRoom(flash.mRoom) : nullptr) {
        room->RemoveRendererLight(flash.mLight);
        RelightFlashRoom(*room);
    }
    flash.mRoom = nullptr;
}

// The room is let go first, while the light is still whole. A second call finds mRoom and mNode
// null and changes nothing.
void UnhangFlash(MuzzleFlashRecord& flash) {
    UnlightFlashRoom(flash);
    if (!flash.mNode) {
        return;
    }
    if (flash.mModel) {
        flash.mNode->RemoveChild(flash.mModel);
    }
    if (flash.mLight) {
        flash.mNode->RemoveChild(flash.mLight);
        flash.mLight->mRefCount = 1;
    }
    flash.mNode = nullptr;
}

} // namespace

// Undoes PrepareMuzzleFlash: the extra reference taken there is dropped before the cache gets the
// model back. The light is deleted whatever its count says, so the flash has to be unhung by then.
MuzzleFlashRecord::~MuzzleFlashRecord() {
    if (mModel) {
        if (mModel->mRefCount > 1) {
            --mModel->mRefCount;
        }
        if (KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
            cache && cache->Owns(mModel)) {
            cache->ReleaseModel(mModel);
        }
    }
    delete mLight;
}

// Swapping leaves the source holding what this record had, and its destructor releases that. The
// move constructor starts from null members, so its source ends up with nothing to release.
MuzzleFlashRecord& MuzzleFlashRecord::operator=(MuzzleFlashRecord&& other) noexcept {
    if (this != &other) {
        std::swap(mPrepared, other.mPrepared);
        std::swap(mNode, other.mNode);
        std::swap(mModel, other.mModel);
        std::swap(mLight, other.mLight);
        mScale = other.mScale;
        mPeriod = other.mPeriod;
        mCycles = other.mCycles;
        mElapsed = other.mElapsed;
        mDone = other.mDone;
        mCyclesDone = other.mCyclesDone;
        mNextFree = other.mNextFree;
    }
    return *this;
}

// A triangle with its peak of 1 halfway. For a period of 0.05, 0.04 seconds give f = 0.8 and a
// brightness of 1 - 2 * 0.3 = 0.4; for a period of 0.2, 0.075 seconds give f = 0.75 and 0.5, and
// past 0.1 seconds it is dark. In a short cycle `elapsed` must not exceed `period`, or the result
// drops below zero.
float MuzzleFlashBrightness(float elapsed, float period) {
    float f = 0.0f;
    if (period <= kLongestFlicker) {
        f = period > 0.0f ? elapsed / period : 0.0f;
    } else if (elapsed <= kLongestFlicker) {
        f = elapsed / kLongestFlicker;
    } else {
        return 0.0f;
    }
    return f <= 0.5f ? 2.0f * f : 1.0f - 2.0f * (f - 0.5f);
}

void OruEffectsMgr::PrepareMuzzleFlash(MuzzleFlashRecord& flash) {
    KvModelCache* cache = gKvRenderer ? gKvRenderer->GetModelCache() : nullptr;
    flash.mModel = cache ? cache->AcquireModelInstance(KvString("muzzle_flash.qob"), 2) : nullptr;
    if (flash.mModel) {
        for (auto& subMesh : flash.mModel->mSubMeshes) {
            subMesh->SetColorAll(KvColor(1.0f, 1.0f, 1.0f, 1.0f));
        }
        // The record's own reference, beside the one a node holds while the flash hangs there, so
        // the model outlasts each showing.
        ++flash.mModel->mRefCount;
    }
    auto* light = new KvLight();
    light->mKind = KvLight::kPoint;
    light->mRange = 2.0f;
    light->mAmbient = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
    light->mDiffuse = KvColor(0.8f, 0.6f, 0.2f, 1.0f);
    light->mSpecular = KvColor(1.0f, 1.0f, 1.0f, 1.0f);
    light->mIntensity = 2.0f;
    light->mRefCount = 1;
    light->UpdateTransform();
    flash.mLight = light;
    // Set even when no model was found: the record then flashes with its light alone and does not
    // ask the cache again.
    flash.mPrepared = 1;
}

void OruEffectsMgr::ShowMuzzleFlash(IKvNode* weapon, float scale, float period, uint32_t cycles,
                                    const KvVector3* position, const KvQuaternion* rotation) {
    auto* node = dynamic_cast<KvNode*>(weapon);
    if (!node || !mMuzzleFlashPool) {
        return;
    }
    // Ends a flash already on this node at once, so a node has one at most. Its record is back in
    // the pool before Get is called.
    StopMuzzleFlash(weapon, false);
    MuzzleFlashRecord* flash = mMuzzleFlashPool->Get();
    if (!flash->mPrepared) {
        PrepareMuzzleFlash(*flash);
    }
    flash->mNode = node;
    flash->mScale = scale;
    const KvVector3 at = position ? *position : KvVector3();
    const KvMatrix33 turn = FlashRotation(rotation);
    if (flash->mModel) {
        flash->mModel->mLocalScale = scale;
        flash->mModel->mLocalPosition = at;
        flash->mModel->mLocalRotation = turn;
    }
    // The scale is both the model's size and the light's reach, replacing the range given in
    // PrepareMuzzleFlash.
    flash->mLight->mRange = scale;
    flash->mLight->mLocalPosition = at;
    flash->mLight->mLocalRotation = turn;
    ++flash->mLight->mChangeCounter;
    HangFlash(*node, *flash);
    LightFlashRoom(*flash);
    flash->mElapsed = 0.0f;
    flash->mPeriod = period;
    flash->mCycles = cycles;
    flash->mCyclesDone = 0;
    flash->mDone = 0;
    mActiveMuzzleFlashes.PushBack(flash);
}

void OruEffectsMgr::StopMuzzleFlash(IKvNode* weapon, bool gently) {
    auto* node = dynamic_cast<KvNode*>(weapon);
    if (!node) {
        return;
    }
    for (auto it = mActiveMuzzleFlashes.Begin(); it != mActiveMuzzleFlashes.End(); ++it) {
        if ((*it)->mNode != node) {
            continue;
        }
        // A gentle stop only marks the flash; UpdateMuzzleFlashes ends it when the running cycle
        // is over.
        if (gently && !(gIOruStateMgr->IsModeFlagSet(kStopFlashesAtOnceMode))) {
            (*it)->mDone = 1;
        } else {
            EndMuzzleFlash(it);
        }
        // One match is enough, and after EndMuzzleFlash the iterator's element is erased, so the
        // loop must not step on from it.
        return;
    }
}

void OruEffectsMgr::EndMuzzleFlash(KvList<MuzzleFlashRecord*>::Iterator& position) {
    // Copied out first, because the list entry is gone by the time the record is given back.
    MuzzleFlashRecord* flash = *position;
    UnhangFlash(*flash);
    mActiveMuzzleFlashes.EraseAt(position);
    if (mMuzzleFlashPool) {
        mMuzzleFlashPool->GiveBack(flash);
    }
}

void OruEffectsMgr::UpdateMuzzleFlashes(float dt) {
    for (auto it = mActiveMuzzleFlashes.Begin(); it != mActiveMuzzleFlashes.End();) {
        MuzzleFlashRecord& flash = **it;
        flash.mElapsed += dt;
        bool done = false;
        // A zero period would never leave the loop; such a flash ends with its first frame.
        if (flash.mPeriod <= 0.0f) {
            done = true;
        }
        // A long frame may cross several boundaries, so whole periods are taken off one by one:
        // with a period of 0.05 and 0.12 elapsed, two cycles are counted and 0.02 remains. A flash
        // already marked done ends at the first boundary, and so does one asked for zero cycles.
        while (!done && flash.mElapsed > flash.mPeriod) {
            flash.mElapsed -= flash.mPeriod;
            ++flash.mCyclesDone;
            if (flash.mCyclesDone >= flash.mCycles) {
                flash.mDone = 1;
            }
            done = flash.mDone != 0;
        }
        if (done) {
            // The iterator moves on before its old position is erased.
            auto ending = it;
            ++it;
            EndMuzzleFlash(ending);
            continue;
        }
        const float f = MuzzleFlashBrightness(flash.mElapsed, flash.mPeriod);
        if (flash.mModel) {
            flash.mModel->mLocalScale = f * flash.mScale;
        }
        // The room is relit only when the brightness differs, so the dark rest of a long cycle
        // costs no further relights.
        if (flash.mLight->mDiffuseScale != f) {
            flash.mLight->mDiffuseScale = f;
            if (KvWorldRoom* room = flash.mRoom ? KvWorldInterface::FindRoom(flash.mRoom) : nullptr) {
                RelightFlashRoom(*room);
            }
        }
        ++it;
    }
}

// Every flash is unhung before the records go, since destroying the pool deletes their lights.
// After a final clear the pool is null and ShowMuzzleFlash returns early.
void OruEffectsMgr::ClearMuzzleFlashes(bool final) {
    for (MuzzleFlashRecord* flash : mActiveMuzzleFlashes) {
        UnhangFlash(*flash);
    }
    mActiveMuzzleFlashes.RemoveAll();
    if (final) {
        mMuzzleFlashPool.reset();
    } else if (mMuzzleFlashPool) {
        mMuzzleFlashPool->ReclaimAll();
    }
}
