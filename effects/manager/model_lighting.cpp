#include <algorithm>
#include <bit>
#include <cfloat>
#include <cmath>
#include <limits>

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/ray.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "render/lights/light.h"
#include "render/lights/projector_light.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/world_room.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

float Luminance(const KvColor& c) {
    return 0.299f * c.r + 0.587f * c.g + 0.114f * c.b;
}

// The strongest few lights offered for one model; a stronger newcomer takes the place of the
// weakest one it beats.
class LightCandidates {
public:
    static constexpr uint32_t kMaxLights = 4;

    explicit LightCandidates(uint32_t maxLights)
        : mMax(std::min(maxLights, kMaxLights)), mFloor(mMax > 0 ? -std::numeric_limits<float>::infinity()
                                                                 : std::numeric_limits<float>::infinity()) {}

    // True when the light was kept.
    bool Offer(KvLight* light, float score) {
        // Most lights near a model are weaker than every one already kept. Before the table is
        // full every number passes; a score that is not a number, or below every number, never
        // does: it has no place among the strengths the lights are put in order by.
        if (!(mFloor < score)) {
            return false;
        }
        if (mFilled < mMax) {
            mEntries[mFilled++] = {score, light};
            if (mFilled == mMax) {
                FindFloor();
            }
            return true;
        }
        mEntries[mWeakest] = {score, light};
        FindFloor();
        return true;
    }

    // Into the list strongest first, equal scores in the order they came; the level they give.
    float TakeInto(std::vector<KvLight*>& list, uint32_t& picked) {
        // A stable sort of the few entries by falling score.
        uint32_t order[kMaxLights];
        for (uint32_t i = 0; i < mFilled; ++i) {
            uint32_t j = i;
            while (j > 0 && mEntries[order[j - 1]].mScore < mEntries[i].mScore) {
                order[j] = order[j - 1];
                --j;
            }
            order[j] = i;
        }
        float level = 0.0f;
        for (uint32_t k = 0; k < mFilled; ++k) {
            const Entry& entry = mEntries[order[k]];
            list.push_back(entry.mLight);
            level += Luminance(entry.mLight->mDiffuse) * entry.mScore;
        }
        picked += mFilled;
        return level;
    }

private:
    // The smallest score kept, which a newcomer must beat to take a place, and the first entry
    // holding it, the one it takes.
    void FindFloor() {
        mFloor = mEntries[0].mScore;
        mWeakest = 0;
        for (uint32_t i = 1; i < mFilled; ++i) {
            if (mEntries[i].mScore < mFloor) {
                mFloor = mEntries[i].mScore;
                mWeakest = i;
            }
        }
    }

    // Only the filled entries are ever read.
    struct Entry {
        float mScore;
        KvLight* mLight;
    };
    uint32_t mMax;
    uint32_t mFilled = 0;
    float mFloor;
    uint32_t mWeakest = 0;
    Entry mEntries[kMaxLights];
};

// The simulation room drawn as this render room; null without a simulated world.
KvSimRoom* SimRoomOf(const KvRenderRoom* room) {
    if (!gKvSimScene || !room) {
        return nullptr;
    }
    for (KvSimRoom* sim : gKvSimScene->mRooms) {
        if (sim && sim->mRenderRoom == room) {
            return sim;
        }
    }
    return nullptr;
}

// How far towards the sun the shadow ray looks: past anything a room holds.
constexpr float kSunRayReach = 1000.0f;

KvRenderRoom* RenderRoomOf(int32_t roomId) {
    if (!gKvSimScene || roomId < 0 || roomId > 0xFFFF) {
        return nullptr;
    }
    KvSimRoom* room = gKvSimScene->FindRoomById(static_cast<uint16_t>(roomId));
    return room ? room->mRenderRoom : nullptr;
}

} // namespace

float OruEffectsMgr::GatherLights(IKvNode* model, KvRenderRoom* room, const KvVector3& point,
                                  uint32_t maxLights, uint8_t* cache, uint32_t shadowMask, bool refreshSun,
                                  bool nightVision) {
    KvNode* node = model ? model->GetNode() : nullptr;
    if (!node) {
        // A game that draws nothing (a dedicated server) has no model to light: everyone stands
        // in full light there, as the scene light would show him.
        return 1.0f;
    }
    std::vector<KvLight*>& list = node->mLights;
    list.clear();
    const KvSphere& sphere = node->mWorldSphere;
    // A lamp of a neighbouring room (the callers leave out the model's own) lights the model only
    // when the way to it leaves the model's room through a doorway or window; without a
    // simulated world nothing is known to block it.
    KvSimRoom* simRoom = nullptr;
    bool simRoomFound = false;
    const auto throughPortal = [&](const LightData& record, const KvLight& light) {
        if (!record.mOwnerRoom) {
            return true;
        }
        if (!simRoomFound) {
            simRoom = SimRoomOf(room);
            simRoomFound = true;
        }
        if (!simRoom) {
            return true;
        }
        const KvVector3 towards = light.mWorldPosition - point;
        const float length2 = KvVector3::Dot(towards, towards);
        if (!(length2 > 0.0f)) {
            return true;
        }
        return simRoom->IsRayThroughPortal(KvRay(point, towards * (1.0f / std::sqrt(length2))));
    };
    KvLight* ambient = nullptr;
    bool sunStored = false;
    LightCandidates candidates(maxLights);
    // Every render room of the game is a world room.
    auto* worldRoom = static_cast<KvWorldRoom*>(room);
    if (worldRoom) {
        const KvMapLightTable& table = worldRoom->GetMapLightTable();
        const int32_t records = table.GetCount();
        float scores[KvMapLightTable::kBlock];
        for (int32_t first = 0; first < records; first += KvMapLightTable::kBlock) {
            const uint64_t tested = table.TestedBits(first);
            const uint64_t scored = table.ScoredBits(first);
            for (uint64_t reach = table.Reach(sphere, first, scores); reach != 0; reach &= reach - 1) {
                const int bit = std::countr_zero(reach);
                const int32_t index = first + bit;
                // Only records with a renderer light are let through.
                LightData* record = worldRoom->mMapLights[index];
                KvLight* light = table.GetLight(index);
                if (!record->mEnabled || !light->mEnabled) {
                    continue;
                }
                if ((scored >> bit) & 1u) {
                    // Most lights near a model: a lamp the table found in reach and scored.
                    if (record->mOwnerRoom == worldRoom || throughPortal(*record, *light)) {
                        candidates.Offer(light, scores[bit]);
                    }
                    continue;
                }
                const uint32_t kind = record->mKind;
                switch (kind) {
                case LightData::kAmbient:
                    ambient = light;
                    continue;
                case LightData::kSun:
                    // The ray towards the sun is the costly part: between refreshes the caller keeps
                    // its last answer.
                    if (refreshSun && cache) {
                        const KvVector3 towards = point - record->mDirection * kSunRayReach;
                        *cache = gIOruSimulationMgr->GetOcclusion(towards, &point, SimRoomOf(room),
                                                                  shadowMask) > 0.0f
                                     ? 1
                                     : 0;
                    }
                    if (cache && *cache) {
                        continue;
                    }
                    break;
                case LightData::kDirectional:
                    break;
                default:
                    if (!((tested >> bit) & 1u) && !sphere.Intersects(light->mWorldSphere)) {
                        continue;
                    }
                    if (record->mOwnerRoom != worldRoom && !throughPortal(*record, *light)) {
                        continue;
                    }
                    break;
                }
                // The map's lights score by the plain rule, whatever their renderer light's kind.
                const bool kept = candidates.Offer(light, light->PlainAttenuationAt(sphere.mCenter));
                sunStored = sunStored || (kept && kind == LightData::kSun);
            }
        }
        const auto offerRoomLight = [&](KvLight* light, bool anyDirectional) {
            if (!light || !light->mEnabled) {
                return;
            }
            if (light->mKind == KvLight::kAmbient) {
                ambient = light;
                return;
            }
            const bool unbounded = anyDirectional && light->mKind == KvLight::kDirectional;
            if (!unbounded && !sphere.Intersects(light->mWorldSphere)) {
                return;
            }
            if (!anyDirectional) {
                const auto* projector = dynamic_cast<const KvProjectorLight*>(light);
                if (projector && projector->mMode == KvProjectorLight::kParallel &&
                    projector->IsSphereOutside(sphere.mCenter, sphere.mRadius)) {
                    return;
                }
            }
            candidates.Offer(light, light->AttenuationAt(sphere.mCenter));
        };
        for (KvLight* light : worldRoom->mRendererLights) {
            offerRoomLight(light, true);
        }
        for (KvLight* light : worldRoom->mExtraLights) {
            offerRoomLight(light, false);
        }
    }
    uint32_t picked = 0;
    float level = candidates.TakeInto(list, picked);
    if (ambient) {
        list.push_back(nightVision && mNightVisionLight ? mNightVisionLight.get() : ambient);
        ++picked;
        level += Luminance(ambient->mAmbient);
    }
    if (sunStored && mMapLight) {
        list.push_back(mMapLight.get());
    }
    if (picked == 0) {
        if (mSceneLight) {
            list.push_back(mSceneLight.get());
        }
        level += mSceneLight ? Luminance(mSceneLight->mAmbient) : 1.0f;
    }
    return std::clamp(level, 0.0f, 1.0f);
}

float OruEffectsMgr::GatherCarriedLights(IKvNode* model, IKvNode* carrier, bool active, bool addCarried,
                                         float level) {
    if (!addCarried) {
        return level;
    }
    KvNode* node = model ? model->GetNode() : nullptr;
    KvNode* carried = carrier ? carrier->GetNode() : nullptr;
    if (!node || !carried) {
        return level;
    }
    for (uint32_t i = 0; i < carried->GetChildCount(); ++i) {
        auto* light = dynamic_cast<KvLight*>(carried->GetChild(i));
        if (!light) {
            continue;
        }
        if (active) {
            ++light->mChangeCounter;
            node->mLights.push_back(light);
        }
        level = std::clamp(level + Luminance(light->mDiffuse) * light->mIntensity, 0.0f, 1.0f);
    }
    return level;
}

float OruEffectsMgr::GatherHumanLights(IKvNode* model, IKvNode* carrier, bool active, bool addCarried,
                                       int32_t roomId, const KvVector3& point, int32_t maxLights,
                                       bool refreshSun, uint8_t* cache) {
    const uint32_t count = active ? static_cast<uint32_t>(std::max(maxLights, 0)) : 1u;
    const float level = GatherLights(model, RenderRoomOf(roomId), point, count, cache, kHumanShadowMask,
                                     refreshSun, mNightVisionOn != 0);
    return GatherCarriedLights(model, carrier, active, addCarried, level);
}

float OruEffectsMgr::GatherVehicleLights(IKvNode* model, bool active, bool addCarried, IKvNode* carrier,
                                         int32_t roomId, const KvVector3& point, int32_t maxLights,
                                         bool refreshSun, uint8_t* cache) {
    const uint32_t count = active ? static_cast<uint32_t>(std::max(maxLights, 0)) : 1u;
    const float level =
        GatherLights(model, RenderRoomOf(roomId), point, count, cache, kVehicleShadowMask, refreshSun, false);
    return GatherCarriedLights(model, carrier, active, addCarried, level);
}
