// The script's value functions over the world: objects in play, attackers, distances, the
// nearest soldier, rooms and their lights, broken objects, doors, the mission's zones and the
// spotlights.
#include <cstring>

#include "data/mission/mission_file.h"
#include "data/mission/setup_file.h"
#include "foundation/maths/maths.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "objects/scenery/sim_door.h"
#include "objects/scenery/sim_dynamic.h"
#include "objects/scenery/sim_spotlight.h"
#include "objects/scenery/sim_target.h"
#include "script/oru_script_mgr.h"
#include "script/values/script_value_words.h"
#include "world/render/world_interface.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

namespace {

using ScrWords::Word;

// Serves two purposes: the answer when a distance can't be worked out, and the starting best in
// the nearest soldier search. That search compares squared lengths, so a soldier more than about
// 31,622 units away is never picked.
constexpr float kNoDistance = 1.0e9f;

// Null when there is no current mission or it has no setup. The mission keeps ownership, so
// callers only borrow the pointer.
const SetupFile* WorldSetup() {
    MissionFile* mission = gIOruDataMgr->GetCurrentMission();
    return mission ? mission->mSetup.get() : nullptr;
}

// The first zone of the mission the test picks.
template <typename Test> const SetupFileZoneEntry* FirstZone(Test test) {
    const SetupFile* setup = WorldSetup();
    for (int32_t i = 0; setup && i < setup->mZones.GetCount(); ++i) {
        if (test(setup->mZones[i])) {
            return &setup->mZones[i];
        }
    }
    return nullptr;
}

// The soldiers of the simulation's controller list, in list order.
template <typename Visit> void ForEachListedHuman(Visit visit) {
    OruSimController* tail = gIOruSimulationMgr->GetControllerListTail();
    OruSimController* head = gIOruSimulationMgr->GetControllerListHead();
    // The walk starts after the head and stops before the tail, so neither end is ever visited.
    // Dead soldiers are passed on too, so the visitor must filter them; it returns true to go on
    // and false to stop.
    for (OruSimController* c = head ? head->mNext : nullptr; c && c != tail; c = c->mNext) {
        if (c->IsHuman() && !visit(*c)) {
            return;
        }
    }
}

} // namespace

// Goes from the script's actor number to the bound object's id, then to its controller. An unbound
// actor gives null, so callers test the result before use.
OruSimController* OruScriptMgr::ActorController(int32_t actorId) const {
    int32_t objectId = 0;
    return BoundObject(actorId, objectId) ? FindSimController(objectId) : nullptr;
}

// Each case pops its own arguments before it can return, which keeps the script's stack in step
// even when a lookup fails. The argument's type picks the Word overload: -1 becomes 0xFFFFFFFF,
// while a float keeps its bit pattern.
uint32_t OruScriptMgr::WorldFunction(int32_t function) {
    switch (function) {
    case 29: {
        const OruSimController* controller = ActorController(PopInt());
        return Word(controller && !controller->IsDead());
    }
    case 31: {
        int32_t found = -1;
        ForEachListedHuman([&found](OruSimController& c) {
            if (c.IsDead()) {
                return true;
            }
            // Returning false ends the walk, so the first living soldier in the list is the
            // answer.
            found = c.GetId();
            return false;
        });
        return Word(found == -1 ? -1 : BindTempObject(found));
    }
    case 37:
    case 38: {
        const OruSimController* controller = ActorController(PopInt());
        const int32_t company = controller ? controller->GetCompanyIndex() : -1;
        // The range is tested before the cast, because -1 cast to unsigned would become 0xFFFFFFFF
        // and reach the unit address.
        if (company < 0 || company > 0xFF) {
            return Word(-1);
        }
        return Word(BindTempUnit(MakeUnitAddress(static_cast<uint32_t>(company), 0xFF, 0xFF)));
    }
    case 39:
    case 40: {
        // The damage handlers keep the attacker of the killing hit.
        const OruSimController* controller = ActorController(PopInt());
        if (!controller || controller->mKillerId == -1) {
            return Word(-1);
        }
        return Word(BindTempObject(controller->mKillerId));
    }
    case 45: {
        // Arguments come off the stack in reverse, so the second one is popped first.
        const int32_t b = PopInt();
        const int32_t a = PopInt();
        ScriptLocation first;
        ScriptLocation second;
        if (!ResolveLocation(a, first) || !ResolveLocation(b, second)) {
            return Word(kNoDistance);
        }
        return Word(FastSqrt((first.GetCentre() - second.GetCentre()).LengthSquared()));
    }
    case 46: {
        ScriptLocation location;
        if (!ResolveLocation(PopInt(), location)) {
            return Word(-1);
        }
        const KvVector3 point = location.GetCentre();
        float best = kNoDistance;
        int32_t nearest = -1;
        ForEachListedHuman([&](OruSimController& c) {
            if (c.IsDead()) {
                return true;
            }
            // Both sides are squared, which spares a root per soldier; 0.000001 here means a
            // distance of 0.001. On a tie the soldier listed earlier stays.
            const float d = (c.GetPosition() - point).LengthSquared();
            // One who stands on the point itself is not taken.
            if (d < best && d > 0.000001f) {
                best = d;
                nearest = c.GetId();
            }
            return true;
        });
        return Word(nearest == -1 ? -1 : BindTempObject(nearest));
    }
    case 48: {
        const int32_t soldier = gIOruSimulationMgr->GetLocalSoldierId();
        return Word(soldier < 0 ? -1 : BindTempObject(soldier));
    }
    case 55:
    case 56: {
        const int32_t number = PopInt();
        const KvRenderRoom* room = gIOruSimulationMgr->GetWorldRoom(number);
        if (!room) {
            // An unknown room counts as lit: 55 answers 1 and 56 answers 0.
            return Word(function == 55);
        }
        // Comparing with the function number flips the answer for 56: a lit room gives 1 for 55
        // and 0 for 56.
        return Word(GetWorldInterface().IsRoomLit(room) == (function == 55));
    }
    case 57: {
        ScriptLocation location;
        // ResolveLocation stands first so that the argument is popped even without a scene, and
        // the location is filled before its centre is read.
        const KvSimRoom* room = ResolveLocation(PopInt(), location) && gKvSimScene
                                    ? gKvSimScene->FindRoomAt(location.GetCentre())
                                    : nullptr;
        return Word(room ? static_cast<int32_t>(room->mId) : -1);
    }
    case 58: {
        KvString name("");
        GetScriptString(PopInt(), name);
        OruSimController* controller = gIOruSimulationMgr->FindController(name);
        // A target counts as broken when it is not raised, other scenery when it is destroyed. A
        // name that finds neither kind answers 0.
        if (const auto* target = dynamic_cast<const SimTarget*>(controller)) {
            return Word(!target->IsRaised());
        }
        const auto* dynamic = dynamic_cast<const SimDynamic*>(controller);
        return Word(dynamic && dynamic->IsDestroyed());
    }
    case 59:
    case 60: {
        const auto* door = dynamic_cast<const SimDoor*>(FindMissionDoor(PopInt()));
        // Without a door both 59 and 60 answer 0, so 60 is not simply the opposite of 59.
        if (!door) {
            return 0;
        }
        return Word((door->mOpen != 0) == (function == 59));
    }
    case 87: {
        const OruSimController* controller = ActorController(PopInt());
        return Word(controller && controller->IsWounded());
    }
    case 88:
    case 89:
    case 90: {
        const SetupFileZoneEntry* zone = FirstZone([function](const SetupFileZoneEntry& z) {
            // 88 tests the central area flag, 89 recon in and 90 recon out.
            return (function == 88 ? z.mCentralArea : function == 89 ? z.mReconIn : z.mReconOut) != 0;
        });
        return Word(zone ? BindTempZone(zone->mScriptId) : -1);
    }
    case 91: {
        const int32_t base = PopInt();
        if (base < 0 || base > 3) {
            return Word(-1);
        }
        const SetupFileZoneEntry* zone =
            FirstZone([base](const SetupFileZoneEntry& z) { return z.mBase == base; });
        return Word(zone ? BindTempZone(zone->mScriptId) : -1);
    }
    case 92:
    case 93: {
        KvString name("");
        GetScriptString(PopInt(), name);
        const auto* spotlight = dynamic_cast<const SimSpotlight*>(gIOruSimulationMgr->FindController(name));
        // 92 asks whether the spotlight is tracking something, 93 asks for the object it tracks.
        if (function == 92) {
            return Word(spotlight && spotlight->mTrackedId != -1);
        }
        if (!spotlight) {
            return 0;
        }
        return Word(spotlight->mTrackedId == -1 ? -1 : BindTempObject(spotlight->mTrackedId));
    }
    // Any number without a case of its own also lands here and pops one argument, so a new
    // function needs its case above.
    default: { // 96
        OruSimController* controller = ActorController(PopInt());
        ISimHuman* human = controller ? controller->GetHuman() : nullptr;
        if (!human || human->GetCompanyIndex() < 0 || human->GetCompanyIndex() > 0xFF ||
            human->GetPlatoonIndex() < 0 || human->GetPlatoonIndex() > 0xFF) {
            return Word(-1);
        }
        // Company 1, platoon 2 gives MakeUnitAddress(1, 2, 0xFF), where 37 and 38 fill the platoon
        // with 0xFF as well.
        return Word(BindTempUnit(MakeUnitAddress(static_cast<uint32_t>(human->GetCompanyIndex()),
                                                 static_cast<uint32_t>(human->GetPlatoonIndex()), 0xFF)));
    }
    }
}
