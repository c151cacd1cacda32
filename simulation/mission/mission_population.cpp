/*
 * Turns the units of a mission setup into live companies, platoons, fire teams, soldiers and
 * vehicles. CreateCompany looks up child ids in the setup and works downwards: platoons with their
 * teams and soldiers first, then the vehicles. Units are announced through PopulationPost and
 * registered with the AI manager. Their indices are the counts held by the rules manager, so an
 * announcement must have been handled there before the next sibling is numbered. A refused unit
 * returns false up the chain, and what was already posted stays posted. Separately,
 * RandomizeInsertionOrder fills the zone and slot orders.
 */
#include <cmath>

#include "data/files/inventory.h"
#include "data/files/vehicle_file.h"
#include "data/mission/setup_file.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/files/file_data.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/script_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr uint8_t kPopulationGroup = 1;
constexpr uint16_t kClassId_SimHuman = 57;
constexpr uint16_t kClassId_SimAirVehicle = 70;
constexpr uint16_t kClassId_SimGroundVehicle = 71;
// The one mType value that makes CreateVehicle build an air vehicle; other types, and a vehicle
// file that is not found, give a ground vehicle.
constexpr int32_t kAirVehicleKind = 5;
constexpr int8_t kSentKitSlots = 4;
constexpr float kPopulationPi = 3.14159265358979f;

// Every creation step goes to all of group 1 (mode 1) or only to this machine (mode 0), and only
// from the machine that owns the group; `network` goes with it to the network side.
void PopulationPost(KvGameMessage* message, uint8_t mode, uint8_t network) {
    message->SetRecipientsForGroup(kPopulationGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kPopulationGroup, message, network);
    }
    // Gives up the caller's reference whether or not the message was posted, so callers must not
    // touch it after this call.
    message->RemoveRef();
}

// Turns a null character pointer into "", so the messages built here are never handed a null
// string.
const char* PopulationText(const KvString& text) {
    return text.Chars() ? text.Chars() : "";
}

// The rules manager's organisation so far: the next index of each kind of unit.
MPCompanyRecord* PopulationCompany(uint32_t company) {
    return gOruRulesMgr ? gOruRulesMgr->GetCompany(static_cast<int32_t>(company)) : nullptr;
}

// The count doubles as the next free index: with companies 0 and 1 recorded, the new one becomes
// 2. Without a rules manager it stays 0.
uint32_t PopulationCompanyCount() {
    return gOruRulesMgr ? static_cast<uint32_t>(gOruRulesMgr->GetCompanyCount()) : 0;
}

uint32_t PopulationPlatoonCount(uint32_t company) {
    const MPCompanyRecord* record = PopulationCompany(company);
    return record ? static_cast<uint32_t>(record->GetPlatoonCount()) : 0;
}

// An unknown company or platoon counts as having no teams, so numbering starts at 0 instead of
// failing.
uint32_t PopulationTeamCount(uint32_t company, uint32_t platoon) {
    const MPCompanyRecord* record = PopulationCompany(company);
    const MPPlatoonRecord* unit = record ? record->GetPlatoon(static_cast<int32_t>(platoon)) : nullptr;
    return unit ? static_cast<uint32_t>(unit->GetTeamCount()) : 0;
}

uint32_t PopulationVehicleCount(uint32_t company) {
    const MPCompanyRecord* record = PopulationCompany(company);
    return record ? static_cast<uint32_t>(record->mEntries.GetCount()) : 0;
}

// Falls back to 1 without a rules manager, which IsCreatedAtDifficulty takes as the normal flag.
int32_t PopulationDifficulty() {
    return gOruRulesMgr ? gOruRulesMgr->GetDifficultyLevel() : 1;
}

int32_t PopulationNextObjectId() {
    return gKvGameObjectMgr ? gKvGameObjectMgr->AllocateObjectId() : -1;
}

// A team that a player may lead keeps its player unless an AI-led team came before it.
bool IsPlayerTeamName(const KvString& name) {
    if (const OruConstants* names = GetOruConstants()) {
        return name.EqualsString(names->mAlphaTeamName) || name.EqualsString(names->mBravoTeamName) ||
               name.EqualsString(names->mCharlieTeamName);
    }
    // These literal names serve only while the game constants are unavailable; otherwise the names
    // come from the constants.
    return name.EqualsChars("_Alpha") || name.EqualsChars("_Bravo") || name.EqualsChars("_Charlie");
}

} // namespace

// Picks the flag that belongs to the difficulty, 0 for easy, 1 for normal and 2 for hard. Any
// other value creates nothing, whatever the flags say.
bool OruSimulationMgr::IsCreatedAtDifficulty(uint8_t easy, uint8_t normal, uint8_t hard, int32_t difficulty) {
    switch (difficulty) {
    case 0:
        return easy != 0;
    case 1:
        return normal != 0;
    case 2:
        return hard != 0;
    default:
        return false;
    }
}

bool OruSimulationMgr::CreateCompany(const SetupFileCompanyEntry& entry, const SetupFile& units,
                                     bool allied) {
    // Read before the announcement is posted, because handling the announcement raises this count.
    const uint32_t company = PopulationCompanyCount();
    KvGameMessage* announce = KvGameMessage::Create(kMsgID_AddCompany);
    announce->AddStr(PopulationText(entry.mName));
    announce->AddULong(company);
    announce->AddBool(allied);
    PopulationPost(announce, 1, 1);

    if (!gIOruAIMgr->AddCompanyAI(company, entry.mName)) {
        KvLog("OruSimulationMgr: Could not create company AI for company ", entry.mName);
        return false;
    }
    for (int32_t id : entry.mPlatoonIds) {
        const SetupFilePlatoonEntry* platoon = units.FindPlatoon(id);
        if (!platoon) {
            KvLog("OruSimulationMgr: Company ", entry.mName, " lists platoon ", id, ", which does not exist");
            // An id without an entry is logged and skipped, while a unit that exists but cannot be
            // created ends the whole company.
            continue;
        }
        if (!CreatePlatoon(*platoon, units, company, allied)) {
            KvLog("OruSimulationMgr: Could not create platoon ", platoon->mName);
            return false;
        }
    }
    // Difficulty is checked here for vehicles and in CreateFireTeam for soldiers. Platoons and
    // teams have no such check, so a team is still created when all its soldiers are left out.
    const int32_t difficulty = PopulationDifficulty();
    for (int32_t id : entry.mVehicleIds) {
        const SetupFileVehicleEntry* vehicle = units.FindVehicle(id);
        if (!vehicle) {
            KvLog("OruSimulationMgr: Company ", entry.mName, " lists vehicle ", id, ", which does not exist");
            continue;
        }
        if (!IsCreatedAtDifficulty(vehicle->mEasy, vehicle->mNormal, vehicle->mHard, difficulty)) {
            continue;
        }
        if (!CreateVehicle(*vehicle, units, company)) {
            KvLog("OruSimulationMgr: Could not create vehicle ", vehicle->mName);
            return false;
        }
    }
    return true;
}

bool OruSimulationMgr::CreatePlatoon(const SetupFilePlatoonEntry& entry, const SetupFile& units,
                                     uint32_t company, bool allied) {
    const uint32_t platoon = PopulationPlatoonCount(company);
    KvGameMessage* announce = KvGameMessage::Create(kMsgID_AddPlatoon);
    announce->AddStr(PopulationText(entry.mName));
    announce->AddULong(company);
    announce->AddULong(platoon);
    PopulationPost(announce, 1, 1);

    AIPlatoon* platoonAI = gIOruAIMgr->AddPlatoonAI(company, platoon, entry.mName);
    if (!platoonAI) {
        KvLog("OruSimulationMgr: Could not create platoon AI for platoon ", entry.mName);
        return false;
    }
    // Once one team of the platoon is led by the AI, every later one is too.
    bool aiLed = false;
    for (int32_t id : entry.mTeamIds) {
        const SetupFileTeamEntry* team = units.FindTeam(id);
        if (!team) {
            KvLog("OruSimulationMgr: Platoon ", entry.mName, " lists fire team ", id,
                  ", which does not exist");
            continue;
        }
        // In an allied company the flag turns on at the first team that lists actors and has no
        // player team name. Listed ids count even if the difficulty later drops those soldiers.
        // The teams _Alpha, Support Team 1, _Bravo therefore give false, true, true, and an empty
        // support team changes nothing.
        if (!allied || (team->mActorIds.GetCount() > 0 && !IsPlayerTeamName(team->mName))) {
            aiLed = true;
        }
        if (!CreateFireTeam(*team, units, company, platoon, aiLed, allied)) {
            KvLog("OruSimulationMgr: Could not create fire team ", team->mName);
            return false;
        }
    }
    // Stations point to their platoon by id, not the other way round, so the whole list is
    // searched for each platoon.
    for (const SetupFileStationEntry& station : units.mStations) {
        if (station.mPlatoon != entry.mVaskId) {
            continue;
        }
        OruAIStation post;
        post.mId = station.mVaskId;
        post.mPosition = station.mPos0;
        post.mDirection =
            KvVector3(station.mPos1.x - station.mPos0.x, station.mPos1.y - station.mPos0.y, 0.0f);
        // Measured before a random heading can replace the direction, so a station without a
        // heading keeps its tiny length and gets the widest arc below. The direction itself is not
        // normalised: an offset of (3, 4) stays (3, 4, 0).
        const float length =
            std::sqrt(post.mDirection.x * post.mDirection.x + post.mDirection.y * post.mDirection.y);
        // The limit is on the squared length, so it catches offsets shorter than 0.01, including
        // points that differ only in height. Those get a random unit heading in place of a
        // near-zero vector.
        if (post.mDirection.x * post.mDirection.x + post.mDirection.y * post.mDirection.y < 0.0001f) {
            const float angle = GetGlobalRandom().RangeFloat(0.0f, 2.0f * kPopulationPi);
            post.mDirection = KvVector3(std::cos(angle), std::sin(angle), 0.0f);
        }
        const float clamped = length < 0.1f ? 0.1f : (length > 9.0f ? 9.0f : length);
        // The longer the offset, the narrower the arc. Length 5 gives 0.02 * pi * 25, about 1.57;
        // the lower limit 0.1 gives about 6.16, just under a full circle; the upper limit 9 gives
        // about 0.063. The clamp keeps the arc above zero, and stops lengths beyond 10 from
        // widening it again through the square.
        post.mArc = 0.02f * kPopulationPi * (10.0f - clamped) * (10.0f - clamped);
        post.mPriority = station.mPriority;
        post.mInterior = station.mInterior;
        post.mLevel = station.mLvl;
        gIOruAIMgr->AddPlatoonStation(platoonAI, post);
    }
    return true;
}

// Announces the team, registers its AI, then creates its soldiers in listed order. The aiLed flag
// goes only to the team AI, while allied is passed on to decide how soldiers without a position
// are placed.
bool OruSimulationMgr::CreateFireTeam(const SetupFileTeamEntry& entry, const SetupFile& units,
                                      uint32_t company, uint32_t platoon, bool aiLed, bool allied) {
    const uint32_t team = PopulationTeamCount(company, platoon);
    KvGameMessage* announce = KvGameMessage::Create(kMsgID_AddFireTeam);
    announce->AddStr(PopulationText(entry.mName));
    announce->AddULong(company);
    announce->AddULong(platoon);
    announce->AddULong(team);
    PopulationPost(announce, 1, 1);

    AIFireTeam* teamAI = gIOruAIMgr->AddFireTeamAI(company, platoon, team, entry.mName, aiLed);
    if (!teamAI) {
        KvLog("OruSimulationMgr: Could not create fire team AI for team ", entry.mName);
        return false;
    }
    const int32_t difficulty = PopulationDifficulty();
    uint32_t member = 0;
    for (int32_t id : entry.mActorIds) {
        const SetupFileActorEntry* actor = units.FindActor(id);
        if (!actor) {
            KvLog("OruSimulationMgr: Fire team ", entry.mName, " lists actor ", id, ", which does not exist");
            continue;
        }
        // A soldier left out at this difficulty leaves no gap in the member numbers.
        if (!IsCreatedAtDifficulty(actor->mEasy, actor->mNormal, actor->mHard, difficulty)) {
            continue;
        }
        if (!CreateHuman(*actor, company, platoon, team, member, allied)) {
            KvLog("OruSimulationMgr: Could not create human ", actor->mName);
            return false;
        }
        // Counts only soldiers that were really created, so with three actors and the middle one
        // left out the numbers are 0 and 1.
        ++member;
    }
    // The plan is built last, when the team AI and all its soldiers are in place.
    if (entry.mHasPlan) {
        gIOruScriptMgr->BuildFireTeamPlan(teamAI, units.mPlans, entry.mPlan);
    }
    return true;
}

bool OruSimulationMgr::CreateVehicle(const SetupFileVehicleEntry& entry, const SetupFile& units,
                                     uint32_t company) {
    const VehicleFile* data = gIOruDataMgr->GetVehicleByName(entry.mFile);
    // Decides both the object class and the kind of AI, so the two always agree. A null data
    // pointer counts as ground.
    const bool air = data && data->mType == kAirVehicleKind;
    const uint32_t vehicle = PopulationVehicleCount(company);
    const int32_t objectId = PopulationNextObjectId();

    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitVehicle);
    init->AddStr(PopulationText(entry.mName));
    init->AddStr(PopulationText(entry.mFile));
    init->AddFloat3(entry.mPos.x, entry.mPos.y, entry.mPos.z);
    // Soldiers and vehicles draw on the same controller counter. Each sends the current number and
    // advances it once after the creation message, so the order of creation decides who gets which
    // number.
    init->AddUShort(mControllerCount);
    init->AddULong(company);
    init->AddULong(vehicle);
    init->AddFloat(entry.mFacing);
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(air ? kClassId_SimAirVehicle : kClassId_SimGroundVehicle);
    create->AddLong(objectId);
    create->AddChar(0);
    create->AddParam(init);
    PopulationPost(create, 1, 1);
    AdvanceControllerNumber();

    // Without this announcement the company's entry count would not grow, and the next vehicle
    // would get the same index.
    KvGameMessage* announce = KvGameMessage::Create(kMsgID_AddCompanyEntry);
    announce->AddLong(objectId);
    announce->AddULong(company);
    announce->AddULong(vehicle);
    PopulationPost(announce, 1, 1);

    AIVehicle* vehicleAI = air ? gIOruAIMgr->AddVehicleAIOfKind5(company, vehicle, entry.mName, objectId)
                               : gIOruAIMgr->AddVehicleAI(company, vehicle, entry.mName, objectId);
    if (!vehicleAI) {
        return false;
    }
    // A hidden vehicle is created and announced in full first, then taken out of the world by
    // object id; the same holds for hidden soldiers.
    if (entry.mHidden) {
        KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
        out->AddLong(objectId);
        PopulationPost(out, 1, 0);
    }
    if (entry.mHasPlan) {
        gIOruScriptMgr->BuildVehiclePlan(vehicleAI, units.mPlans, entry.mPlan);
    }
    return true;
}

bool OruSimulationMgr::CreateHuman(const SetupFileActorEntry& actor, uint32_t company, uint32_t platoon,
                                   uint32_t team, uint32_t member, bool allied) {
    float facing = 0.0f;
    // Only the owner's low byte is used: no owner (-1) reads as 255.
    const uint8_t owner = static_cast<uint8_t>(actor.mOwner & 0xFF);
    KvVector3 position = actor.mPos;
    // A position from the file wins, and only then is the file's facing used. Otherwise the side
    // decides which placement helper gets position and facing to fill in.
    if (actor.mHasPosition) {
        facing = actor.mFacing;
    } else if (allied) {
        PlaceInInsertionZone(position, facing, company, actor.mOwner);
    } else {
        PlaceAwayFromRecon(position, facing);
    }
    const int32_t objectId = PopulationNextObjectId();

    KvGameMessage* init = KvGameMessage::Create(kMsgID_InitHuman);
    init->AddStr(PopulationText(actor.mName));
    init->AddStr(PopulationText(actor.mFile));
    init->AddFloat3(position.x, position.y, position.z);
    init->AddUShort(mControllerCount);
    init->AddULong(company);
    init->AddULong(platoon);
    init->AddULong(team);
    init->AddULong(member);
    init->AddBool(owner != 0xFF);
    init->AddBool(actor.mCampaignLoad != 0);
    init->AddFloat(facing);
    init->AddInt(actor.mStance);
    init->AddULong(static_cast<uint32_t>(actor.mIdle));
    init->AddInt(-1);
    init->AddBool(allied);
    init->AddInt(0);
    KvGameMessage* create = KvGameMessage::Create(kMsgID_CreateGameObject);
    create->AddUShort(kClassId_SimHuman);
    create->AddLong(objectId);
    // A soldier nobody owns belongs to the server.
    create->AddChar(owner == 0xFF ? KvGroupOwner(kPopulationGroup) : static_cast<int8_t>(owner));
    create->AddParam(init);
    PopulationPost(create, 1, 1);
    AdvanceControllerNumber();

    KvGameMessage* kitName = KvGameMessage::Create(kMsgID_SetKitName);
    kitName->AddLong(objectId);
    kitName->AddStr(PopulationText(actor.mKit));
    PopulationPost(kitName, 0, 0);
    // Comes after the creation message, since the kit messages refer to the soldier only by object
    // id.
    EquipFromKitFile(objectId, actor.mKit);

    KvGameMessage* announce = KvGameMessage::Create(kMsgID_PlaceSoldier);
    announce->AddLong(objectId);
    announce->AddULong(company);
    announce->AddULong(platoon);
    announce->AddULong(team);
    announce->AddULong(member);
    announce->AddBool(false);
    // The cast turns 255 back into -1, so an unowned soldier is announced with -1 here although
    // its creation message named the group owner.
    announce->AddChar(static_cast<int8_t>(owner));
    announce->AddBool(owner != 0xFF);
    announce->AddBool(actor.mPlatoonLeader != 0);
    PopulationPost(announce, 1, 1);

    if (!gIOruAIMgr->AddSoldierAI(company, platoon, team, member, actor.mName, objectId)) {
        return false;
    }
    if (actor.mHidden) {
        KvGameMessage* out = KvGameMessage::Create(kMsgID_TakeOutOfWorld);
        out->AddLong(objectId);
        PopulationPost(out, 1, 0);
    }
    return true;
}

void OruSimulationMgr::EquipFromKitFile(int32_t objectId, const KvFileName& kit) {
    // A kit that does not load leaves every slot empty; the inventory logs why.
    Inventory inventory;
    if (KvFileData* files = GetFileData()) {
        inventory.Load(files->Register(kit));
    }
    // Four slots are sent for every soldier, filled or not, so the receiver hears about each of
    // them.
    for (int8_t slot = 0; slot < kSentKitSlots; ++slot) {
        KvGameMessage* message = KvGameMessage::Create(kMsgID_SetInventorySlot);
        message->AddLong(objectId);
        message->AddChar(slot);
        if (const KitItem* item = inventory.GetItem(slot)) {
            message->AddUShort(item->GetClassId());
            message->AddUShort(item->GetItemId());
            // Firearms send their number of magazines, other items their own count.
            message->AddULong(item->IsFirearm() ? inventory.GetMagazineCount(slot)
                                                : static_cast<uint32_t>(inventory.GetCount(slot)));
        } else {
            message->AddUShort(kClassId_KitItem);
            message->AddUShort(1);
            message->AddULong(1);
        }
        PopulationPost(message, 1, 0);
    }
    KvGameMessage* kitFile = KvGameMessage::Create(kMsgID_SetKitFile);
    kitFile->AddLong(objectId);
    kitFile->AddStr(PopulationText(kit));
    PopulationPost(kitFile, 1, 0);
    // Tests the number of slots, not of filled ones, so the selection can be sent even when the
    // four slots above were all empty.
    if (inventory.GetSlotCount() > 0) {
        KvGameMessage* select = KvGameMessage::Create(kMsgID_SelectItem0);
        select->AddLong(objectId);
        select->AddBool(true);
        PopulationPost(select, 1, 0);
    }
}

namespace {

// A permutation of 0..count-1: each entry takes, among the values not yet taken in ascending
// order, the one a random index names.
void PopulationShuffle(int32_t* order, int32_t count) {
    // Sized for the larger use, so count must not exceed kZonePointCount.
    bool taken[OruSimulationMgr::kZonePointCount] = {};
    KvRandom& random = GetGlobalRandom();
    for (int32_t i = 0; i < count; ++i) {
        // After i rounds, count - i values are free, and the range shrinks to match, so the search
        // below always ends on a free one.
        int32_t pick = random.RangeInt(0, count - 1 - i);
        int32_t value = 0;
        for (; value < count; ++value) {
            // A taken value does not use up the pick, because the decrement is reached only for
            // free ones. With count 4, value 1 taken and pick 1, value 0 lowers the pick to 0,
            // value 1 is passed over and value 2 is chosen.
            if (!taken[value] && pick-- == 0) {
                break;
            }
        }
        taken[value] = true;
        order[i] = value;
    }
}

} // namespace

// Shuffles only in a multiplayer game whose info asks for random zones. Zones are drawn before
// slots from the same global generator, so swapping the two calls would change the result for a
// given seed.
void OruSimulationMgr::RandomizeInsertionOrder() {
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    if (gIOruStateMgr->IsMultiplayer() && info && info->mRandomZones) {
        PopulationShuffle(mZoneOrder, kZoneBaseCount);
        PopulationShuffle(mSlotOrder, kZonePointCount);
        return;
    }
    // Writes the plain order 0, 1, 2 and so on again, so a shuffle from an earlier call does not
    // linger.
    for (int32_t i = 0; i < kZoneBaseCount; ++i) {
        mZoneOrder[i] = i;
    }
    for (int32_t i = 0; i < kZonePointCount; ++i) {
        mSlotOrder[i] = i;
    }
}
