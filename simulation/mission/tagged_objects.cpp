/*
 * Turns tagged map nodes and mission entries into simulation objects by posting create messages. A
 * create message carries class id, object id and owner, followed by a nested init message with the
 * details for that kind of object. For a map, the display manager calls back for the child nodes,
 * so the two node functions recurse through it. Map objects are posted for the local machine and
 * looked up by id straight afterwards; the other objects go through one shared helper that posts
 * only for the group's owner.
 */
#include "simulation/mission/tagged_objects.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/motion/motion_names.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/mission/portal_attachment.h"
#include "simulation/simulation_mgr.h"
#include "world/render/world_object.h"
#include "world/scene/sim_scene.h"
#include "world/scene/sim_settings.h"

namespace {

constexpr uint8_t kTaggedGroup = 1;
constexpr uint16_t kClassId_SimProjectile = 61;
constexpr uint16_t kClassId_SimGun = 83;
constexpr uint16_t kClassId_SimExplosive = 85;
constexpr uint16_t kClassId_SimManipulatableObject = 173;

struct TaggedNodeTag {
    const char* mTag;
    uint16_t mClassId;
};

// In test order; the first tag found decides, and "<pid>" makes nothing.
constexpr TaggedNodeTag kTaggedNodeTags[] = {
    {"<pid>", 0},     {"<dyn>", 72},       {"<door>", 76},  {"<adoor>", 76},     {"<glass>", 78},
    {"<target>", 81}, {"<spotlight>", 86}, {"<bird>", 166}, {"<manipobj>", 173},
};

// A KvString may hold no text at all; the messages then get an empty string and not a null
// pointer.
const char* TaggedText(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

// Without an object manager the id is -1, and the message is still built with it.
int32_t TaggedNextObjectId() {
    return gKvGameObjectMgr ? gKvGameObjectMgr->AllocateObjectId() : -1;
}

// The caller appends the init message as the fourth parameter and has to release the returned
// message.
KvGameMessage* TaggedCreateMessage(uint16_t classId, int32_t objectId, int8_t owner) {
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(classId);
    create->AddLong(objectId);
    create->AddChar(owner);
    return create;
}

// Mission objects, projectiles and explosives: the server makes them for everybody.
void TaggedPostToAll(KvGameMessage* message) {
    message->SetRecipientsForGroup(kTaggedGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kTaggedGroup, message, 1);
    }
    message->RemoveRef();
}

// The facing is an angle in radians in the ground plane: 0 gives (1, 0, 0) and 0.5 gives about
// (0.878, 0.479, 0).
void TaggedAddDirection(KvGameMessage* message, float facing) {
    KvVector3 direction(std::cos(facing), std::sin(facing), 0.0f);
    direction.Normalize();
    message->AddFloat3(direction.x, direction.y, direction.z);
}

void TaggedAddFloat4(KvGameMessage* message, const float values[4]) {
    message->AddParam(KvFloat4::CreateFromVector(values));
}

float TaggedGameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

} // namespace

uint16_t TaggedNodeClassId(const char* name) {
    if (!name) {
        return 0;
    }
    for (const TaggedNodeTag& tag : kTaggedNodeTags) {
        // The tag may stand anywhere in the name and its case counts. Table order decides, not
        // text order: "x<pid><door>" gives 0. "<adoor>" needs its own entry because it doesn't
        // contain the text "<door>".
        if (std::strstr(name, tag.mTag)) {
            return tag.mClassId;
        }
    }
    return 0;
}

// The display manager must already be set, and the callbacks go to the one that is current now.
// Slot A takes the creating function and slot B the flagging one.
void RegisterTaggedNodeCallbacks() {
    gIOruDisplayMgr->SetNodeCallbackA(&CreateTaggedMapObject);
    gIOruDisplayMgr->SetNodeCallbackB(&PrepareTaggedMapNode);
}

void PrepareTaggedMapNode(void* model, IKvNode* node) {
    if (!node) {
        return;
    }
    const KvString name = node->GetName();
    if (TaggedNodeClassId(name.Chars()) != 0) {
        node->SetTagFlag(true);
    }
    // The walk goes on below every node, tagged or not, so a tagged node beneath a plain or
    // "<pid>" node is still reached.
    gIOruDisplayMgr->ForEachTaggedNodeB(model, node);
}

void CreateTaggedMapObject(void* model, IKvNode* node, bool mapFlag, void* parent) {
    if (!node) {
        return;
    }
    const KvString name = node->GetName();
    const uint16_t classId = TaggedNodeClassId(name.Chars());
    if (classId != 0) {
        // The id is drawn before the message is built, because it travels in the message and is
        // also the key for finding the new object below.
        const int32_t objectId = TaggedNextObjectId();
        KvGameMessage* create = TaggedCreateMessage(classId, objectId, 0);
        KvGameMessage* init = KvGameMessage::Create(kMsgID_InitTaggedObject);
        init->AddParam(KvVoidPtr::CreateWith(model));
        init->AddParam(KvVoidPtr::CreateWith(node));
        init->AddParam(KvVoidPtr::CreateWith(parent));
        init->AddBool(mapFlag);
        create->AddParam(init);
        // Part of the map: every machine builds its own, for itself only.
        create->SetRecipientsForGroup(kTaggedGroup, 0);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(create, 0);
        }
        create->RemoveRef();
        // This relies on the post having created the object by the time it returns. When the id
        // yields nothing, or something that isn't a controller, the steps below are skipped and
        // the children keep the enclosing parent.
        auto* controller = gKvGameObjectMgr
                               ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId))
                               : nullptr;
        if (controller) {
            if (gOruSimulationMgr) {
                gOruSimulationMgr->AddController(controller);
            }
            // The room graph hears doors and panes through the portals they fill.
            if (controller->IsDoor() || controller->IsGlass()) {
                AttachToNearbyPortals(*controller);
            }
            // The void pointer now holds an OruSimController address, so a cast back must name
            // that type.
            parent = controller;
        }
    }
    // The children come last because they need the object just made as their parent.
    gIOruDisplayMgr->ForEachTaggedNodeA(model, node, mapFlag, parent);
}

// The level is looked up first, so a gun outside the levels uses no object id and posts nothing.
// The init parameters are read by position, which makes their order part of the message: name, gun
// index, position, direction, level id.
bool OruSimulationMgr::CreateStationaryGun(const SetupFileObjectEntry& entry, int8_t owner) {
    const KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(entry.mPos) : nullptr;
    if (!level) {
        KvLog("OruSimulationMgr: Couldn't find level for stationary gun ", entry.mName, "\n");
        return false;
    }
    KvGameMessage* create = TaggedCreateMessage(kClassId_SimGun, TaggedNextObjectId(), owner);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitStationaryGun);
    init->AddStr(TaggedText(entry.mName));
    init->AddUShort(gIOruDataMgr->FindGunIndex(entry.mFile));
    init->AddFloat3(entry.mPos.x, entry.mPos.y, entry.mPos.z);
    TaggedAddDirection(init, entry.mFacing);
    init->AddUShort(level->mId);
    create->AddParam(init);
    TaggedPostToAll(create);
    return true;
}

// Fails like the stationary gun when no level holds the position. The motion is sent as an index
// and the two files as names; new parameters belong at the end, since readers address them by
// number.
bool OruSimulationMgr::CreateManipulatableObject(const SetupFileObjectEntry& entry, int8_t owner) {
    const KvSimLevel* level = gKvSimScene ? gKvSimScene->FindLevelAt(entry.mPos) : nullptr;
    if (!level) {
        KvLog("OruSimulationMgr: Couldn't find level for manipulatable object ", entry.mName, "\n");
        return false;
    }
    KvGameMessage* create = TaggedCreateMessage(kClassId_SimManipulatableObject, TaggedNextObjectId(), owner);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitManipulatableObject);
    init->AddStr(TaggedText(entry.mName));
    init->AddFloat3(entry.mPos.x, entry.mPos.y, entry.mPos.z);
    TaggedAddDirection(init, entry.mFacing);
    init->AddUShort(level->mId);
    init->AddFloat(entry.mTime);
    init->AddInt(MotionIndexOf(entry.mMotion));
    init->AddStr(TaggedText(entry.mFile));
    init->AddBool(entry.mRemovable != 0);
    init->AddStr(TaggedText(entry.mSecondaryFile));
    init->AddFloat(entry.mHeight);
    init->AddBool(entry.mGrounded != 0);
    create->AddParam(init);
    TaggedPostToAll(create);
    return true;
}

void OruSimulationMgr::CreateProjectile(uint16_t projectile, const KvVector3& position,
                                        const KvVector3& velocity, int32_t thrower, uint16_t throwerRoom,
                                        int8_t owner) {
    // The id is needed early because the name is built from it. The longest result, with a
    // negative ten-digit id, is 21 characters and fits the buffer.
    const int32_t objectId = TaggedNextObjectId();
    char name[32];
    std::snprintf(name, sizeof(name), "Projectile%d", objectId);
    KvGameMessage* create = TaggedCreateMessage(kClassId_SimProjectile, objectId, owner);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitProjectile);
    init->AddStr(name);
    init->AddUShort(projectile);
    init->AddFloat3(position.x, position.y, position.z);
    init->AddFloat3(velocity.x, velocity.y, velocity.z);
    init->AddFloat(TaggedGameTime());
    // Twice the walker radius; without settings it is 2 * 0.35 = 0.7.
    init->AddFloat(2.0f * (gKvSimSettings ? gKvSimSettings->mWalkerRadius : 0.35f));
    init->AddLong(thrower);
    init->AddUShort(throwerRoom);
    create->AddParam(init);
    TaggedPostToAll(create);
}

// Takes the position as given, without looking up a level, so unlike the mission objects it has no
// failure to report. The orientation goes out as one four-float parameter in the caller's order.
void OruSimulationMgr::CreateExplosive(uint16_t item, const KvVector3& position, const float orientation[4],
                                       int32_t placer, int8_t owner) {
    const int32_t objectId = TaggedNextObjectId();
    char name[32];
    std::snprintf(name, sizeof(name), "Explosive%d", objectId);
    KvGameMessage* create = TaggedCreateMessage(kClassId_SimExplosive, objectId, owner);
    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitExplosive);
    init->AddStr(name);
    init->AddUShort(item);
    init->AddFloat3(position.x, position.y, position.z);
    TaggedAddFloat4(init, orientation);
    init->AddFloat(TaggedGameTime());
    init->AddLong(placer);
    create->AddParam(init);
    TaggedPostToAll(create);
}
