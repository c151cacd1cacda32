// The game messages that ask the effects manager for world effects: each handler reads its
// message's values in order and makes its effects through the manager's own calls.

#include <cmath>

#include "effects/manager/oru_effects_mgr.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/matrix33.h"
#include "foundation/maths/random.h"
#include "foundation/maths/sphere.h"
#include "foundation/strings/string.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/effect_type_names.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/game_object.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/options/options.h"
#include "render/camera/camera.h"
#include "render/objects/geometry_object.h"
#include "scene/objects/node.h"
#include "scene/world/sky.h"
#include "scene/world/world_portal.h"
#include "scene/world/world_room.h"
#include "scene/world/world_scene.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"

namespace {

// Value A 1.0, no delay, the prototype's lifetime, no fades and nothing else.
constexpr float kPlainParticle[9] = {1.0f, 0, 0, 0, 0, 0, 0, 0, 0};
// A casing farther from the camera than 30 m is not worth a model.
constexpr float kCasingReachSquared = 900.0f;
// Radius of the sphere around a hit that HandleBulletImpact tests against the camera. Testing a
// sphere rather than the bare point keeps the puff of a hit just outside the edge of the view.
constexpr float kImpactSphere = 0.25f;

// Copies three floats out of a parameter. The handlers call it only after KvHasParams has passed,
// so the index and type are already checked; a null pointer gives a default-made vector instead of
// a read through null.
KvVector3 MessageVector(const KvGameMessage* message, int32_t index) {
    const float* v = message->GetParam(index)->GetFloat3();
    return v ? KvVector3(v[0], v[1], v[2]) : KvVector3();
}

// Without options the answer is 1, not 0, because 0 is the value that makes HandleShotFired drop
// its casing.
int32_t MessageParticleDetail() {
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    return options ? options->mParticleDetail : 1;
}

// The render scene's room of a simulation room id or render room value; null outside the scene,
// so a peer's bad index makes nothing.
KvWorldRoom* MessageRoom(int64_t index) {
    // The index is 64 bits wide so that signed and unsigned message values both keep their
    // meaning: 0xFFFFFFFF from a ULong stays 4294967295 and fails the upper bound, while -1 from
    // an Int fails the lower one. With three rooms only 0, 1 and 2 pass.
    if (!gKvWorldScene || index < 0 || index >= gKvWorldScene->GetRoomCount()) {
        return nullptr;
    }
    // The narrowing cast loses nothing, since the index was just shown to lie below the room
    // count.
    return gKvWorldScene->mRooms[static_cast<int32_t>(index)];
}

// A point of a node's frame in the world.
KvVector3 MessageToWorld(const KvNode& node, const KvVector3& local) {
    // Turn first, then scale, then move. With no rotation, scale 2 and the node at (10, 0, 0), the
    // local point (1, 0, 0) lands at (12, 0, 0); adding the position before scaling would scale
    // the node's own place too.
    KvVector3 turned;
    Matrix33TimesVector3(turned, node.GetWorldRotation(), local);
    return node.GetWorldPosition() + turned * node.GetWorldScale();
}

// For directions: the node's position and scale stay out, so a unit normal is still a unit normal
// after the turn. Use MessageToWorld for points.
KvVector3 MessageTurnToWorld(const KvNode& node, const KvVector3& local) {
    KvVector3 turned;
    Matrix33TimesVector3(turned, node.GetWorldRotation(), local);
    return turned;
}

} // namespace

// Binds the message ids to this manager's handlers in table order and stops at the first non-zero
// code, which goes back to the caller; handlers registered before that point are not taken back
// here. The tests compare the registered ids in order, so moving a row changes their result.
int32_t OruEffectsMgr::RegisterHandlers() {
    using Handler = void (OruEffectsMgr::*)(KvGameMessage*);
    // The order the handlers are registered in; ids 390 and 398 are not the effects'.
    const struct {
        uint16_t mId;
        Handler mHandler;
    } handlers[] = {
        {kMsgID_BulletHole, &OruEffectsMgr::HandleBulletImpact},
        {kMsgID_ShotReport, &OruEffectsMgr::HandleShotFired},
        {kMsgID_Debris, &OruEffectsMgr::HandleDebris},
        {kMsgID_EffectByType, &OruEffectsMgr::HandleEffectByType},
        {kMsgID_ExplosionEffect, &OruEffectsMgr::HandleExplosion},
        {392, &OruEffectsMgr::HandleNothing},
        {kMsgID_WaterSurfaceEffect, &OruEffectsMgr::HandleDarkenModel},
        {394, &OruEffectsMgr::HandleNothing},
        {kMsgID_BodyImpact, &OruEffectsMgr::HandleBillboard6},
        {395, &OruEffectsMgr::HandleNothing},
        {kMsgID_FootSplash, &OruEffectsMgr::HandleFloorDecal8},
        {kMsgID_WadingRipple, &OruEffectsMgr::HandleFloorDecal9},
        {kMsgID_PassThroughEffect, &OruEffectsMgr::HandlePointEffect},
        {kMsgID_MissionLoaded, &OruEffectsMgr::HandleMissionLoaded},
        {kMsgID_StartEffect, &OruEffectsMgr::HandleNamedEffect},
        {kMsgID_Weather, &OruEffectsMgr::HandleWeather},
        {kMsgID_SkyEvent, &OruEffectsMgr::HandleSkyEvent},
        {kMsgID_EffectsDetail, &OruEffectsMgr::HandleDetailLevel},
    };
    for (const auto& entry : handlers) {
        if (int32_t code = RegisterHandler<OruEffectsMgr>(entry.mId, this, entry.mHandler, 0)) {
            return code;
        }
    }
    return 0;
}

// Only the arrival of the message matters; none of its values are read.
void OruEffectsMgr::HandleMissionLoaded(KvGameMessage* message) {
    (void)message;
    LoadResources();
}

// Turns a shot report into a flying brass casing, and nothing else. The checks run from the option
// and the message, through the object lookup, to the distance and view tests, and the first that
// fails ends the work.
void OruEffectsMgr::HandleShotFired(KvGameMessage* message) {
    // The detail test stands first, so at detail 0 the message's parameters are not even examined.
    if (MessageParticleDetail() == 0 ||
        !KvHasParams(message, {kClassId_KvLong, kClassId_KvChar}, "OruEffectsMgr::HandleShotFired")) {
        return;
    }
    const int32_t id = message->GetParam(0)->GetLong();
    // The player sees his own gun from the eye, where a casing would only get in the way.
    if (static_cast<uint32_t>(id) == gIOruStateMgr->GetControlledObjectId()) {
        return;
    }
    // An unknown id, an object that is no simulation controller or a missing object manager all
    // end as a null shooter, which the test below turns away.
    KvGameObject* object = gKvGameObjectMgr ? gKvGameObjectMgr->GetObject(id) : nullptr;
    IOruSimController* shooter = object ? object->AsSimController() : nullptr;
    // The frame camera is required here because the distance and the view are both measured from
    // it.
    if (!shooter || !(shooter->IsHuman() || shooter->IsGun()) || !mFrameCamera) {
        return;
    }
    const KvVector3 eye = mFrameCamera->mWorldPosition;
    const KvVector3 toShooter = shooter->GetPosition() - eye;
    // The camera's look point one unit ahead.
    const KvVector3 view = mFrameCamera->mAheadPoint - eye;
    // The distance is compared squared, which saves a square root: 31 m gives 961 and is refused,
    // 10 m gives 100 and goes on. Exactly 30 m is refused as well.
    if (toShooter.LengthSquared() >= kCasingReachSquared ||
        KvVector3::Dot(view, toShooter) <= std::cos(mFrameCamera->mFieldOfView * 0.5f)) {
        return;
    }
    LaunchCasing(shooter);
}

// Places the hole, plays the sound and makes a puff that depends on the material. Point and normal
// arrive in the frame of the room's node, so a message without a valid room has no frame to be
// read in and is dropped whole.
void OruEffectsMgr::HandleBulletImpact(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort, kClassId_KvULong},
                     "OruEffectsMgr::HandleBulletImpact")) {
        return;
    }
    KvWorldRoom* room = MessageRoom(message->GetParam(3)->GetULong());
    if (!room) {
        return;
    }
    const KvVector3 point = MessageVector(message, 0);
    const KvVector3 normal = MessageVector(message, 1);
    const uint32_t flags = message->GetParam(2)->GetUShort();
    // The flags pack three values: the low byte goes to the sound call, bits 8 to 14 are the
    // material and bit 15 asks for a second hole. For example 0x8611 gives low byte 17, material 6
    // and a hole on both sides.
    const uint32_t material = (flags >> 8) & 0x7Fu;
    KvNode& node = room->mNode;
    // The hole takes the point and normal untransformed, because it hangs under the node and keeps
    // them in the node's frame. The sound and the puff below need the world values instead.
    PlaceBulletHole(point, normal, material, &node);
    // The second hole has the same point and material but the opposite normal, so it faces the
    // other way.
    if (flags & 0x8000u) {
        PlaceBulletHole(point, -normal, material, &node);
    }
    const KvVector3 worldPoint = MessageToWorld(node, point);
    const KvVector3 worldNormal = MessageTurnToWorld(node, normal);
    // Played before the culling test, so a hit behind the camera is still heard; only the puff
    // depends on the view.
    gIOruSoundMgr->PlayBulletImpact(static_cast<int32_t>(material), worldPoint, flags & 0xFFu, 0.1f);
    // Without a frame camera there is nothing to cull against and the puff is made.
    if (mFrameCamera && mFrameCamera->IsSphereCulled(KvSphere(worldPoint, kImpactSphere))) {
        return;
    }
    // The mask leaves a material between 0 and 127. Numbers that no case names, such as 0 and 6,
    // take the billboard in the default branch.
    switch (material) {
    case 2:
    case 4:
    case 5:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
        CreateParticleEffect(worldPoint, worldNormal, 31, nullptr, nullptr, kPlainParticle);
        break;
    case 9:
    case 10:
        CreateParticleEffect(worldPoint, worldNormal, 33, nullptr, nullptr, kPlainParticle);
        break;
    default:
        // The lift is along the world's z whatever way the surface faces: a hit at (10, 0, 1)
        // shows its billboard at (10, 0, 1.5).
        CreateBillboard(worldPoint + KvVector3(0.0f, 0.0f, 0.5f), 7, nullptr, nullptr, 1.0f, 0.0f);
        break;
    }
}

void OruEffectsMgr::HandleDebris(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvStr, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvULong},
                     "OruEffectsMgr::HandleDebris")) {
        return;
    }
    KvWorldRoom* room = MessageRoom(message->GetParam(3)->GetULong());
    const char* model = message->GetParam(0)->GetStr();
    // The text is tested for null before a KvString is built from it.
    if (!room || !model) {
        return;
    }
    LaunchDebris(KvString(model), room, MessageVector(message, 1), MessageVector(message, 2));
}

void OruEffectsMgr::HandleEffectByType(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvFloat3, kClassId_KvFloat3},
                     "OruEffectsMgr::HandleEffectByType")) {
        return;
    }
    const int32_t type = message->GetParam(0)->GetLong();
    const KvVector3 position = MessageVector(message, 1);
    const KvVector3 direction = MessageVector(message, 2);
    // Here the type number is itself the particle kind. Types outside these ranges and outside 68
    // to 79, such as -1, 3 or 100, make nothing.
    if ((type >= 0 && type <= 2) || (type >= 9 && type <= 11) || type == 18 || type == 19) {
        CreateParticleEffect(position, direction, type, nullptr, nullptr, kPlainParticle);
    } else if (type >= 68 && type <= 79) {
        // Twelve types are four billboard classes in three sizes each: the quotient picks the
        // class, the remainder the scale. Type 70 gives class 0 at scale 4, type 79 gives class 3
        // at scale 4. The range test above keeps both indexes in bounds.
        const float scales[3] = {1.0f, 2.0f, 4.0f};
        CreateBillboard(position, (type - 68) / 3, nullptr, nullptr, scales[(type - 68) % 3], 0.0f);
    }
}

// Makes the sound and the burst by kind, then a ground decal, a flash where one was chosen, and
// further decals in neighbouring rooms. Unlike a bullet impact, it goes on without a valid room:
// just the neighbours are skipped.
void OruEffectsMgr::HandleExplosion(KvGameMessage* message) {
    if (!KvHasParams(message,
                     {kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUChar, kClassId_KvUChar,
                      kClassId_KvBool, kClassId_KvBool, kClassId_KvFloat},
                     "OruEffectsMgr::HandleExplosion")) {
        return;
    }
    const uint8_t kind = message->GetParam(2)->GetUChar();
    // Refused before anything is heard or drawn. It also means that the last branch of the chain
    // below can only be kind 3.
    if (kind < 1 || kind > 4) {
        return;
    }
    const KvVector3 position = MessageVector(message, 0);
    const KvVector3 normal = MessageVector(message, 1);
    const uint8_t roomIndex = message->GetParam(3)->GetUChar();
    const bool first = message->GetParam(4)->GetBool();
    const bool overhead = message->GetParam(5)->GetBool();
    const float overheadDistance = message->GetParam(6)->GetFloat();
    KvWorldRoom* room = MessageRoom(roomIndex);
    // Two raised points: this one by the distance in the message, for bursts overhead, and the
    // next by a fixed 1 for the ground billboards.
    const KvVector3 above(position.x, position.y, position.z + overheadDistance);
    const KvVector3 lifted(position.x, position.y, position.z + 1.0f);
    // One number sets the decal's width and height, its far distance (radius + 1) and how near a
    // portal must be for the mark to pass it. Kind 2 raises it to 4, which makes the far distance
    // 5.
    float radius = 3.0f;
    // Zero means no light; only branches for kind 4 set it higher.
    float flash = 0.0f;
    // Two particle effects at one place. The room is a parameter because kind 3 passes its room
    // while the others pass null.
    const auto pair = [&](int32_t a, int32_t b, const KvVector3& at, const KvVector3& along,
                          KvRenderRoom* in) {
        CreateParticleEffect(at, along, a, nullptr, in, kPlainParticle);
        CreateParticleEffect(at, along, b, nullptr, in, kPlainParticle);
    };
    if (kind == 1 || kind == 4) {
        // The flag `first` wins over `overhead` both in the sound and in the branches below, so
        // the two choices must keep the same order.
        gIOruSoundMgr->PlaySoundId(first ? 71 : overhead ? 83 : 68, position, roomIndex);
        if (first) {
            CreateBillboard(lifted, 1, nullptr, nullptr, 5.0f, 0.0f);
            flash = kind == 4 ? 20.0f : 0.0f;
        } else if (overhead && overheadDistance < 2.0f) {
            // A burst less than 2 overhead gets the particle pair and leaves flash at 0, even for
            // kind 4.
            pair(35, 36, above, normal, nullptr);
        } else if (overhead) {
            CreateBillboard(position, 3, nullptr, nullptr, 2.5f, 0.0f);
            flash = kind == 4 ? 30.0f : 0.0f;
        } else {
            CreateBillboard(lifted, 2, nullptr, nullptr, 5.0f, 0.0f);
            flash = kind == 4 ? 30.0f : 0.0f;
        }
    } else if (kind == 2) {
        gIOruSoundMgr->PlaySoundId(69, position, roomIndex);
        if (overhead) {
            pair(35, 36, above, normal, nullptr);
        } else {
            pair(26, 27, position, normal, nullptr);
        }
        radius = 4.0f;
    } else {
        gIOruSoundMgr->PlaySoundId(68, position, roomIndex);
        if (overhead) {
            // Overhead, kind 3 goes straight up and ignores the message's normal, which kind 2
            // still uses.
            pair(35, 36, above, KvVector3(0.0f, 0.0f, 1.0f), room);
        } else {
            pair(26, 27, position, normal, room);
        }
    }
    const KvVector3 across(1.0f, 0.0f, 0.0f);
    CreateDecal(position, across, room, 0, nullptr, 2, radius, radius, 0.1f, radius + 1.0f, 0.0f);
    if (flash > 0.0f) {
        // The flash size goes into slots 3 and 4; the other slots are the same for each explosion.
        const float values[9] = {0.0f, 0.0f, 0.0f, flash, flash, 1.0f, 100.0f, 0.0f, 0.0f};
        CreateProjectileLight(position, position, 1, nullptr, nullptr, room, values);
    }
    if (!room) {
        return;
    }
    // Repeats the decal in the room behind each portal that the sphere of this radius touches, so
    // the mark does not end at an opening. Null portals and portals with no other room are passed
    // over; `nearest` and `distance` are filled by the test but not used.
    for (int32_t i = 0; i < room->mPortals.GetCount(); ++i) {
        const KvWorldPortal* portal = room->mPortals[i];
        KvVector3 nearest;
        float distance = 0.0f;
        KvWorldRoom* other = portal ? portal->GetOtherRoom(room) : nullptr;
        if (other && portal->SphereTouches(position, radius, nearest, distance)) {
            CreateDecal(position, across, other, 0, nullptr, 2, radius, radius, 0.1f, radius + 1.0f, 0.0f);
        }
    }
}

void OruEffectsMgr::HandleDarkenModel(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvFloat3, kClassId_KvFloat, kClassId_KvVoidPtr},
                     "OruEffectsMgr::HandleDarkenModel")) {
        return;
    }
    // A pointer is never streamed: from a peer it arrives null, and there is nothing to darken.
    // The wading soldier's own machine has no darkened vertex colours for his model yet either.
    (void)message->GetParam(2)->GetVoidPtr();
}

void OruEffectsMgr::HandleFloorDecal8(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvFloat3, kClassId_KvInt}, "OruEffectsMgr::HandleFloorDecal8")) {
        return;
    }
    // The decal starts 1 above the point and is aimed straight down. Its near and far distances
    // are 0.1 and 2, so the floor at the point, 1 away, lies between them.
    const KvVector3 at = MessageVector(message, 0) + KvVector3(0.0f, 0.0f, 1.0f);
    CreateDecal(at, KvVector3(0.0f, 0.0f, -1.0f), MessageRoom(message->GetParam(1)->GetInt()), 0, nullptr, 8,
                1.0f, 1.0f, 0.1f, 2.0f, 0.0f);
}

void OruEffectsMgr::HandleFloorDecal9(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvFloat3, kClassId_KvInt}, "OruEffectsMgr::HandleFloorDecal9")) {
        return;
    }
    // Works as HandleFloorDecal8 does, with twice the width and height and a far distance of 3. A
    // room number outside the scene becomes null and the decal is still asked for.
    const KvVector3 at = MessageVector(message, 0) + KvVector3(0.0f, 0.0f, 1.0f);
    CreateDecal(at, KvVector3(0.0f, 0.0f, -1.0f), MessageRoom(message->GetParam(1)->GetInt()), 0, nullptr, 9,
                2.0f, 2.0f, 0.1f, 3.0f, 0.0f);
}

void OruEffectsMgr::HandlePointEffect(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvFloat3}, "OruEffectsMgr::HandlePointEffect")) {
        return;
    }
    const KvVector3 position = MessageVector(message, 0);
    // Drawn before the switch is looked at, so each message takes one number from the global
    // generator whether or not the switch is on. Kind 57 comes up when the draw divides by 2000,
    // about once in 2000 messages.
    const uint32_t draw = GetGlobalRandom().NextRaw();
    const bool rare = draw % 2000 == 0 || (gIOruSimulationMgr->IsSquirrelKiteOn());
    CreateParticleEffect(position, KvVector3(0.0f, 0.0f, 1.0f), rare ? 57 : 32, nullptr, nullptr,
                         kPlainParticle);
    gIOruSoundMgr->PlaySoundId(42, position, 0xFFFF);
}

void OruEffectsMgr::HandleNamedEffect(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvStr, kClassId_KvFloat3, kClassId_KvFloat3, kClassId_KvUShort},
                     "OruEffectsMgr::HandleNamedEffect")) {
        return;
    }
    const char* text = message->GetParam(0)->GetStr();
    const KvString name(text ? text : "");
    const KvVector3 position = MessageVector(message, 1);
    const KvVector3 direction = MessageVector(message, 2);
    KvWorldRoom* room = MessageRoom(message->GetParam(3)->GetUShort());
    // The message's text must begin with a table name, in any case of letters: "fire_small_type1x"
    // finds type 0, while "fire" is too short to find it. The first match in table order wins, so
    // a name that is a prefix of another hides the later one.
    for (int32_t type = 0; type < kEffectTypeCount; ++type) {
        if (name.StartsWithNoCase(kEffectTypeNames[static_cast<size_t>(type)].Chars())) {
            // The rotation that carries the x axis onto the message's direction; the spawning call
            // takes a rotation where the message has only a vector.
            const KvQuaternion rotation(KvVector3(1.0f, 0.0f, 0.0f), direction);
            SpawnEffectOfType(type, name, position, rotation, nullptr, room, 0, 1);
            return;
        }
    }
    // Reached only when no effect name matched, since a match returns from the loop.
    if (name.StartsWithNoCase("damage")) {
        gIOruSimulationMgr->DamageAtPoint(position, room, direction);
    }
}

void OruEffectsMgr::HandleWeather(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvInt, kClassId_KvFloat, kClassId_KvFloat},
                     "OruEffectsMgr::HandleWeather")) {
        return;
    }
    // The bounds are doubles: the float nearest 0.67 lies just above 0.67 and is heavy rain.
    const double intensity = message->GetParam(1)->GetFloat();
    SetWeather(message->GetParam(0)->GetInt());
    // Level 0 lies below 0.33, level 1 runs up to and including 0.67, and level 2 is the rest:
    // 0.2, 0.5 and 0.9 give 0, 1 and 2. A NaN fails both comparisons and also gives 2.
    SetWeatherLevel(intensity < 0.33 ? 0 : intensity <= 0.67 ? 1 : 2);
}

void OruEffectsMgr::HandleSkyEvent(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvUChar, kClassId_KvUChar, kClassId_KvFloat3},
                     "OruEffectsMgr::HandleSkyEvent")) {
        return;
    }
    const float* at = message->GetParam(2)->GetFloat3();
    // An infinite or NaN coordinate is refused before the counter moves, so a dropped message
    // leaves no trace but the log line.
    if (!std::isfinite(at[0]) || !std::isfinite(at[1]) || !std::isfinite(at[2])) {
        KvLog("OruEffectsMgr::HandleSkyEvent: message 402 points nowhere, dropped");
        return;
    }
    // Counts each accepted event, even when the scene has no sky to show it.
    ++mSkyEvents;
    // The cast gives null for a missing sky or one of another type, and the lightning is then
    // skipped.
    auto* sky = gKvWorldScene ? dynamic_cast<KvSky*>(gKvWorldScene->mSky) : nullptr;
    if (sky) {
        sky->TriggerLightning(message->GetParam(0)->GetUChar(), message->GetParam(1)->GetUChar(),
                              KvVector3(at[0], at[1], at[2]));
    }
}

void OruEffectsMgr::HandleDetailLevel(KvGameMessage* message) {
    if (KvHasParams(message, {kClassId_KvULong}, "OruEffectsMgr::HandleDetailLevel")) {
        ApplyDetailLevel(static_cast<int32_t>(message->GetParam(0)->GetULong()));
    }
}

// Registered for kMsgID_BodyImpact; the name speaks of the billboard class it makes, at half scale
// and with no owner or room.
void OruEffectsMgr::HandleBillboard6(KvGameMessage* message) {
    if (KvHasParams(message, {kClassId_KvFloat3}, "OruEffectsMgr::HandleBillboard6")) {
        CreateBillboard(MessageVector(message, 0), 6, nullptr, nullptr, 0.5f, 0.0f);
    }
}
