// Effects that maps and models carry as named helper points: "fire_small_type1(5)(1)(1)" is a
// small fire of five seconds fading in and out over one.

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "effects/catalogue/light_instance.h"
#include "effects/manager/oru_effects_mgr.h"
#include "foundation/maths/matrix33.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/effect_type_names.h"
#include "framework/options/options.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/light_data.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "state/default_state_mgr.h"

namespace {

// Longer number texts than this are no number any map writes; the rest is not read.
constexpr size_t kHelperNumberChars = 63;
// The longest defaults list in SpawnEffectOfType has eight entries, and its value and flag arrays
// are sized by this. A longer list would be copied past their end, so raise this first.
constexpr int32_t kHelperMaxParameters = 8;

// The node an effect follows: the helper's own node, or the node its drawable hangs under.
KvNode* HelperNodeOf(KvTransformObject* owner) {
    // A null owner fails this cast too and comes out as null from the return below.
    if (auto* node = dynamic_cast<KvNode*>(owner)) {
        return node;
    }
    return owner ? dynamic_cast<KvNode*>(owner->mParent) : nullptr;
}

// Unlike HelperNodeOf, this never gives the owner itself: even when the owner is a node, the
// result is the node above it, or null. Lights and halos hang from this one, particles and
// billboards from the other.
KvNode* HelperParentOf(KvTransformObject* owner) {
    return owner ? dynamic_cast<KvNode*>(owner->mParent) : nullptr;
}

// Without options the detail falls back to 1.
int32_t HelperEffectsDetail() {
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    return options ? options->mParticleDetail : 1;
}

} // namespace

// Fills values from the bracketed groups of a name, left to right, and returns how many it read.
// Entries past that number stay untouched, so the caller's defaults survive. With
// "fire_small_type1(5)(1)(1)" and a count of 8, it writes 5, 1, 1, finds no fourth bracket and
// returns 3. A null or empty name reads nothing.
int32_t OruEffectsMgr::ReadHelperParameters(const KvString& name, float* values, bool* isOne, int32_t count) {
    const char* text = name.Chars() ? name.Chars() : "";
    const char* open = text;
    const char* close = text;
    int32_t read = 0;
    for (; read < count; ++read) {
        open = std::strchr(read == 0 ? open : open + 1, '(');
        // Opening and closing brackets are searched separately, each on from its own last hit. A
        // closing bracket that comes first, as in "a)b(1)", ends the reading with nothing taken.
        close = open ? std::strchr(read == 0 ? close : close + 1, ')') : nullptr;
        if (!open || !close || close < open) {
            break;
        }
        char number[kHelperNumberChars + 1] = {};
        // The check above puts the closing bracket after the opening one, so this length can't
        // wrap below zero. The array is zero-filled and one longer than the limit, which keeps the
        // text terminated. An empty "()" has length 0 and reads as 0, replacing the default.
        const size_t length = std::min(static_cast<size_t>(close - open - 1), kHelperNumberChars);
        std::memcpy(number, open + 1, length);
        // Text that is no number reads 0.
        values[read] = static_cast<float>(std::strtod(number, nullptr));
        // The text is compared, not the value: "1.0" reads as 1 but does not set this flag.
        isOne[read] = std::strcmp(number, "1") == 0;
    }
    return read;
}

// Sorts the type number into particle, billboard, light, decal or halo and reads the name's
// parameters with that kind's defaults. Numbers in none of the ranges create nothing. Times are
// written in seconds in the name and handed to the creating calls in milliseconds.
void OruEffectsMgr::SpawnEffectOfType(int32_t type, const KvString& name, const KvVector3& position,
                                      const KvQuaternion& rotation, KvTransformObject* owner,
                                      KvRenderRoom* room, uint8_t keep, uint8_t enabled) {
    float p[kHelperMaxParameters] = {};
    bool one[kHelperMaxParameters] = {};
    // The defaults go in first and the name overwrites them from the left, so a name can leave out
    // only trailing parameters. Groups beyond the defaults' length are ignored.
    const auto read = [&](std::initializer_list<float> defaults) {
        std::copy(defaults.begin(), defaults.end(), p);
        ReadHelperParameters(name, p, one, static_cast<int32_t>(defaults.size()));
    };
    KvVector3 dir;
    // The helper's turned z axis is the direction of particles, lights and halos.
    rotation.RotateVector(dir, KvVector3(0.0f, 0.0f, 1.0f));
    KvNode* node = HelperNodeOf(owner);
    KvNode* parent = HelperParentOf(owner);
    EffectInstance* made = nullptr;
    if ((type >= 0 && type <= 27) || (type >= 38 && type <= 67)) {
        read({1000.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f});
        // The name's order differs from the order the effect takes. "(5)(1)(1)" leaves p as 5, 1,
        // 1, 0, 1, 0, 0, 0 and gives 1, 0, 5000, 1000, 1000, then zeros.
        const float values[9] = {p[4],
                                 p[3] * 1000.0f,
                                 p[0] * 1000.0f,
                                 p[1] * 1000.0f,
                                 p[2] * 1000.0f,
                                 p[6],
                                 p[7],
                                 p[5] != 0.0f ? 1.0f : 0.0f,
                                 0.0f};
        // Types 28 to 37 are billboards, so the later particle types move down by ten to close the
        // gap: 38 becomes 28 and 67 becomes 57. The sound call below still needs the unshifted
        // type.
        made = CreateParticleEffect(position, dir, type <= 27 ? type : type - 10, node, room, values);
        gIOruSoundMgr->PlayEffectSound(type, p[3], p[0], position, 0xFFFF);
    } else if ((type >= 28 && type <= 37) || (type >= 68 && type <= 85)) {
        read({0.0f, 1.0f});
        const float factors[3] = {1.0f, 2.0f, 4.0f};
        // Types 28 to 37 map to classes 6 to 15 at plain size. From 68 on, three types in a row
        // share a class at one, two and four times the size: 72 gives class 1 with factor 2.
        const int32_t classIndex = type <= 37 ? 6 + (type - 28) : (type - 68) / 3;
        const float factor = type <= 37 ? 1.0f : factors[(type - 68) % 3];
        made = CreateBillboard(position, classIndex, node, room, p[1] * factor, p[0] * 1000.0f);
        gIOruSoundMgr->PlayEffectSound(type, p[0], 0.0f, position, 0xFFFF);
    } else if (type == 93) {
        read({1.0f, 1.0f, 0.1f, 100.0f, 0.0f, 0.0f});
        const float values[8] = {0.0f, 0.0f, 0.0f, p[0], p[1], p[2], p[3], p[5] * 1000.0f};
        made = CreateLight(position, position + dir * 10.0f, 3, parent, parent, room, values);
        if (made) {
            // The fifth parameter is a flag here and takes effect only when written exactly as
            // "1".
            static_cast<LightInstance*>(made)->mIncludeAdjacentRooms = one[4] ? 1 : 0;
        }
    } else if (type >= 94 && type <= 96) {
        read({1.0f, 1.0f, 0.1f, 10.0f, 0.0f});
        KvVector3 across;
        // Decals take the helper's turned x axis, not the z axis the other kinds use.
        rotation.RotateVector(across, KvVector3(1.0f, 0.0f, 0.0f));
        made = CreateDecal(position, across, room, 0, nullptr, type - 94, p[0], p[1], p[2], p[3],
                           p[4] * 1000.0f);
    } else if (type >= 97 && type <= 99) {
        read({1.0f, 10.0f, 255.0f, 255.0f, 255.0f, 255.0f, 0.0f, 0.0f});
        // Names write colours from 0 to 255; the halo takes 0 to 1. Left out, all four parts come
        // to 1.
        const float colour[4] = {p[2] / 255.0f, p[3] / 255.0f, p[4] / 255.0f, p[5] / 255.0f};
        // The halo gets the helper's direction only if the seventh parameter is exactly "1".
        made = CreateLightHalo(position, one[6] ? dir : KvVector3(), type - 97, parent, room, p[0], p[1],
                               colour, p[7] * 1000.0f);
    }
    // Debris, casings and shock waves (86 to 92) are the game's own, never a helper's.
    if (made) {
        made->mKeep = keep;
        made->SetEnabled(enabled);
    }
}

// Makes the effects of one node tree, then reports its damage points. Helper names are matched
// with the prefix in front, and a null prefix counts as empty. A node that is no KvNode is left
// alone.
void OruEffectsMgr::SetUpNodeEffects(IKvNode* node, KvRenderRoom* room, uint8_t keep, uint8_t enabled,
                                     const char* prefix) {
    auto* tree = dynamic_cast<KvNode*>(node);
    if (!tree) {
        return;
    }
    const KvString head(prefix ? prefix : "");
    std::vector<KvMountPoint*> helpers;
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        helpers.clear();
        KvString match = head;
        match += kEffectTypeNames[static_cast<size_t>(type)];
        tree->FindHelpers(match, helpers);
        for (KvMountPoint* helper : helpers) {
            SpawnEffectOfType(type, helper->mName, helper->mPosition, helper->mRotation, helper->mOwner, room,
                              keep, enabled);
        }
    }
    // Effects can be made without a room, but a damage point is registered under a room index, so
    // the work ends here.
    if (!room) {
        return;
    }
    helpers.clear();
    KvString damage = head;
    damage += KvString("damage");
    tree->FindHelpers(damage, helpers);
    for (KvMountPoint* helper : helpers) {
        // A helper's position is relative to its node, while damage points are in world space. For
        // an unturned node at (10, 0, 0) with scale 2, a helper at (1, 0, 0) lands at (12, 0, 0).
        // With no node the position is used as it stands.
        const KvNode* at = HelperNodeOf(helper->mOwner);
        KvVector3 point = helper->mPosition;
        if (at) {
            KvVector3 turned;
            Matrix33TimesVector3(turned, at->GetWorldRotation(), helper->mPosition);
            point = at->GetWorldPosition() + turned * at->GetWorldScale();
        }
        // The cast is unchecked: a caller that passes a room here must pass a KvWorldRoom.
        const auto* worldRoom = static_cast<const KvWorldRoom*>(room);
        gIOruSimulationMgr->AddDamagePoint(helper->mName, worldRoom->mIndex, point);
    }
}

// Rebuilds what the map itself brings: foliage, the soft map light, then the helpers' effects. The
// old light is dropped first, because the search for a sun runs only while there is none. Without
// a scene only the foliage and detail steps run.
void OruEffectsMgr::SetUpMapEffects() {
    mMapSetUp = 1;
    SetUpDynamicFoliage();
    mMapLight.reset();
    if (!gKvWorldScene) {
        ApplyDetailLevel(HelperEffectsDetail());
        return;
    }
    // The first sun of the map lights softly what no room light reaches.
    for (int32_t i = 0; i < gKvWorldScene->GetRoomCount() && !mMapLight; ++i) {
        const KvWorldRoom& room = *gKvWorldScene->mRooms[i];
        for (int32_t k = 0; k < room.mMapLights.GetCount(); ++k) {
            if (room.mMapLights[k]->mKind == LightData::kSun) {
                const KvColor& sun = room.mMapLights[k]->mColor;
                auto light = std::make_unique<KvLight>();
                light->mKind = KvLight::kAmbient;
                light->mRange = 1000.0f;
                // A quarter of the sun's colour becomes ambient light: a sun of (1, 0.8, 0.6)
                // gives (0.25, 0.2, 0.15). Diffuse and specular are black, so the light adds
                // nothing directional.
                light->mAmbient = KvColor(sun.r * 0.25f, sun.g * 0.25f, sun.b * 0.25f, 1.0f);
                light->mDiffuse = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
                light->mSpecular = KvColor(0.0f, 0.0f, 0.0f, 1.0f);
                light->mLocalPosition = KvVector3();
                light->UpdateTransform();
                ++light->mChangeCounter;
                mMapLight = std::move(light);
                // This leaves only the inner loop; the outer one stops because mMapLight is now
                // set.
                break;
            }
        }
    }
    std::vector<KvMountPoint*> helpers;
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        const KvString& typeName = kEffectTypeNames[static_cast<size_t>(type)];
        for (int32_t i = 0; i < gKvWorldScene->GetRoomCount(); ++i) {
            KvWorldRoom* room = gKvWorldScene->mRooms[i];
            helpers.clear();
            room->mNode.FindHelpers(typeName, helpers);
            // A room's map geometry may stand apart from its node.
            if (room->mGeometry && room->mGeometry->mParent != &room->mNode) {
                // These pointers lead into the geometry's own list, which must not grow or move
                // until the spawning below is done.
                for (KvMountPoint& point : room->mGeometry->mMountPoints) {
                    if (point.mName.StartsWithNoCase(typeName.Chars())) {
                        helpers.push_back(&point);
                    }
                }
            }
            // Kept over partial releases and never saved: the next set-up makes them again.
            for (KvMountPoint* helper : helpers) {
                // The effects start disabled, unlike those of SetUpNodeEffects, where the caller
                // chooses.
                SpawnEffectOfType(type, helper->mName, helper->mPosition, helper->mRotation, helper->mOwner,
                                  room, 1, 0);
            }
        }
    }
    // The detail level is applied last, when the map's effects exist.
    ApplyDetailLevel(HelperEffectsDetail());
}
