// The script's value functions over the organisation: kills, soldiers in play, units of objects,
// withdrawn members, supplies, what a side knows, prisoners and the companies' own values.
#include <cstring>

#include "ai/behaviors/captive_behavior.h"
#include "ai/behaviors/hostage_behavior.h"
#include "ai/core/ai_behavior.h"
#include "ai/soldier/ai_soldier.h"
#include "ai/team/ai_fire_team.h"
#include "data/files/campaign_state_file.h"
#include "data/files/inventory.h"
#include "data/files/kit_firearm.h"
#include "data/files/kit_item.h"
#include "framework/interfaces/ai_mgr_interface.h"
#include "framework/interfaces/data_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "script/oru_script_mgr.h"
#include "script/values/script_value_words.h"
#include "simulation/awareness/awareness_list.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"
#include "state/state_mgr.h"

namespace {

using ScrWords::Word;

// What the walks of one function find, shared by every script manager and set afresh by the
// function before its walk.
struct ScriptSearch {
    // Knows returns at once while this is true, so a walk started without clearing it would report
    // the previous search's answer.
    bool mFound = false;
    // Object id compared with each record's sourceId when a single object is sought. The three
    // fields below it take over when a unit is sought.
    int32_t mTargetObject = -1;
    int32_t mTargetCompany = 0;
    int32_t mTargetPlatoon = 0;
    int32_t mTargetTeam = 0;
    // Summed in 32 unsigned bits. Function 23 clears it for each company, function 19 once per
    // call.
    uint32_t mKillTally = 0;
    int32_t mItemTally = 0;
    int32_t mRoundTally = 0;
};
// The visitors handed to the member walks are plain function pointers that receive only an object
// id, so targets go in and results come out through this one object. One walk has to finish and be
// read before the next begins, since a second would overwrite its targets and tallies.
ScriptSearch gScriptSearch;

// PrisonerBehavior compares the top behaviour's type with these two numbers before RescuerIdOf
// casts to the matching class.
constexpr int32_t kHostageBehaviorType = 26;
constexpr int32_t kCaptiveBehaviorType = 27;
// The hand-held items and the weapons the supply counts take.
constexpr int32_t kSupplyItemType = 3;
// Compared with GetWeaponMotionType, so a firearm of another motion type adds no rounds, however
// many it holds.
constexpr int32_t kSupplyWeaponMotionType = 5;
// What a soldier who comes back, or any soldier of an arcade game, counts for.
constexpr int32_t kEndlessSupply = 1000;

// Gives null both for an id without a controller and for a controller that hands out no human, so
// callers test one pointer.
ISimHuman* HumanOf(int32_t objectId) {
    OruSimController* controller = OruScriptMgr::FindSimController(objectId);
    return controller ? controller->GetHuman() : nullptr;
}

// A soldier's kills: those of his gunshots and of his explosives.
uint32_t KillsOf(const ISimHuman& human) {
    // Either set of counts may be absent and then adds 0. With 2 kills by gunshot and 2 by
    // explosives the result is 4.
    const OruShooterCounts* shots = human.GetShooterStats();
    const OruShooterCounts* blasts = human.GetExplosiveStats();
    return (shots ? shots->mKills : 0u) + (blasts ? blasts->mKills : 0u);
}

// Visitor for the company walks: adds one member to the running tally. Ids that lead to no human
// are passed over without a trace.
void TallyKills(int32_t objectId) {
    if (const ISimHuman* human = HumanOf(objectId)) {
        gScriptSearch.mKillTally += KillsOf(*human);
    }
}

// Without a rules manager nobody counts as returning, which makes CountSupplies leave out every
// dead soldier.
bool CanRespawn(ISimHuman& human) {
    return gOruRulesMgr && gOruRulesMgr->CanRespawn(human.GetRulesSoldier());
}

// A state manager that has no game info counts as not arcade, so supplies are then counted item by
// item.
bool IsArcadeGame() {
    const OruGameInfo* info = gIOruStateMgr->GetOruGameInfo();
    return info && info->mArcadeMode;
}

// The supplies of one soldier: hand-held items of the counted type, or the rounds of the
// counted weapons.
void CountSupplies(int32_t objectId, bool rounds) {
    // The controller is kept beside the human because death is asked of the controller, while
    // respawning and the inventory are asked of the human.
    OruSimController* controller = OruScriptMgr::FindSimController(objectId);
    ISimHuman* human = controller ? controller->GetHuman() : nullptr;
    if (!human) {
        return;
    }
    // Asked before the death test, because a dead soldier who can come back still has supplies
    // that count.
    const bool returns = CanRespawn(*human);
    if (controller->IsDead() && !returns) {
        return;
    }
    const Inventory* inventory = human->GetInventory();
    // Chooses the tally once, so the slot loop below adds in the same way for items and for
    // rounds.
    int32_t& tally = rounds ? gScriptSearch.mRoundTally : gScriptSearch.mItemTally;
    // The inventory pointer stands in the loop condition, so a human without an inventory adds
    // nothing.
    for (int32_t slot = 0; inventory && slot < inventory->GetSlotCount(); ++slot) {
        const KitItem* item = inventory->GetItem(static_cast<int8_t>(slot));
        int32_t count = 0;
        if (rounds) {
            // dynamic_cast yields null for a null pointer as well as for another kind of item, so
            // empty slots and foreign items leave by the same test.
            const auto* firearm = dynamic_cast<const KitFirearm*>(item);
            if (!firearm || !firearm->IsFirearm() ||
                firearm->GetWeaponMotionType() != kSupplyWeaponMotionType) {
                continue;
            }
            count = static_cast<int32_t>(firearm->CountRounds());
        } else {
            const auto* stack = dynamic_cast<const KitHandHeldItem*>(item);
            if (!stack || !stack->IsHandHeldItem() || stack->GetItemType() != kSupplyItemType) {
                continue;
            }
            count = stack->mCount;
        }
        // Reached only for an item that matched, so a returning soldier who carries none of the
        // counted type adds 0. The first match adds 1000 whatever its count, and the return keeps
        // further matches from adding more: three such soldiers give 3000, not 1000 per stack.
        if (returns || IsArcadeGame()) {
            tally += kEndlessSupply;
            return;
        }
        tally += count;
    }
}

void CountItems(int32_t objectId) {
    CountSupplies(objectId, false);
}

void CountRounds(int32_t objectId) {
    CountSupplies(objectId, true);
}

// The level of a unit test: 0 the company, 1 the platoon as well, 2 the fire team as well.
bool SameUnit(const ISimHuman& human, int32_t depth) {
    // Each depth adds one index to the comparison. With a target of company 0, platoon 0, team 1,
    // a soldier of company 0, platoon 0, team 0 passes at depth 0 and 1 and fails at depth 2.
    return human.GetCompanyIndex() == gScriptSearch.mTargetCompany &&
           (depth < 1 || human.GetPlatoonIndex() == gScriptSearch.mTargetPlatoon) &&
           (depth < 2 || human.GetTeamIndex() == gScriptSearch.mTargetTeam);
}

// Chooses what Knows compares: the record's object id for kObject, or the contact's unit indexes
// to the depth that the other values stand for.
enum class KnowsTarget : uint8_t { kObject, kCompany, kPlatoon, kTeam };

// Whether the member's awareness holds the search's target, on the first chain (everything it
// has noted) or the second (what it perceives).
void Knows(int32_t objectId, KnowsTarget target, bool secondChain) {
    // A visitor returns nothing and so cannot stop the walk. Once one member has the answer, the
    // remaining members are skipped here cheaply.
    if (gScriptSearch.mFound) {
        return;
    }
    OruSimController* member = OruScriptMgr::FindSimController(objectId);
    // A withdrawn or dead member contributes no knowledge, even if its awareness list still holds
    // the target.
    if (!member || member->IsRemoved() || member->IsDead()) {
        return;
    }
    const AwarenessMgr* awareness = gIOruSimulationMgr->GetAwarenessMgr();
    const AwarenessList* list = awareness ? awareness->GetList(member) : nullptr;
    if (!list) {
        return;
    }
    // Company is the fallback with depth 0. For kObject the value is computed too but not used, as
    // that branch leaves before SameUnit.
    const int32_t depth = target == KnowsTarget::kTeam ? 2 : target == KnowsTarget::kPlatoon ? 1 : 0;
    // The head and the step must follow the same chain: next links the main chain and
    // nextPerceived the perceived one, so mixing them would skip records or wander into the other
    // chain.
    for (const AwarenessRecord* r = secondChain ? list->GetPerceivedHead() : list->GetMainHead(); r;
         r = secondChain ? r->nextPerceived : r->next) {
        // An object is matched by id alone, whatever the stimulus type of the record, on either
        // chain.
        if (target == KnowsTarget::kObject) {
            if (r->sourceId == gScriptSearch.mTargetObject) {
                gScriptSearch.mFound = true;
                return;
            }
            continue;
        }
        const ISimHuman* human = nullptr;
        // A perceived contact counts for its unit whatever its stimulus type, as long as its
        // controller is human. On the main chain only records of stimulus type 1 count, so a
        // soldier noted there with type 2 does not reveal his unit.
        if (secondChain) {
            OruSimController* contact = OruScriptMgr::FindSimController(r->sourceId);
            human = contact && contact->IsHuman() ? contact->GetHuman() : nullptr;
        } else if (r->GetStimulusType() == 1) {
            human = HumanOf(r->sourceId);
        }
        if (human && SameUnit(*human, depth)) {
            gScriptSearch.mFound = true;
            return;
        }
    }
}

// This and the seven functions after it fix the target kind and the chain, because the walks
// accept a function that takes nothing but the object id.
void KnowsObjectFirst(int32_t objectId) {
    Knows(objectId, KnowsTarget::kObject, false);
}
void KnowsObjectSecond(int32_t objectId) {
    Knows(objectId, KnowsTarget::kObject, true);
}
void KnowsTeamFirst(int32_t objectId) {
    Knows(objectId, KnowsTarget::kTeam, false);
}
void KnowsTeamSecond(int32_t objectId) {
    Knows(objectId, KnowsTarget::kTeam, true);
}
void KnowsPlatoonFirst(int32_t objectId) {
    Knows(objectId, KnowsTarget::kPlatoon, false);
}
void KnowsPlatoonSecond(int32_t objectId) {
    Knows(objectId, KnowsTarget::kPlatoon, true);
}
void KnowsCompanyFirst(int32_t objectId) {
    Knows(objectId, KnowsTarget::kCompany, false);
}
void KnowsCompanySecond(int32_t objectId) {
    Knows(objectId, KnowsTarget::kCompany, true);
}

// A unit address holds the company in its top byte, then platoon, then team. 0x0100FF00 is company
// 1, platoon 0 and 0xFF for the team, which stands for the whole platoon.
int32_t UnitCompanyByte(uint32_t address) {
    return static_cast<int32_t>(address >> 24);
}
int32_t UnitPlatoonByte(uint32_t address) {
    return static_cast<int32_t>((address >> 16) & 0xFFu);
}
int32_t UnitTeamByte(uint32_t address) {
    return static_cast<int32_t>((address >> 8) & 0xFFu);
}

// The hostage or captive behaviour the point man of the unit's fire team runs, while it leads a
// rescue of its own (its sub-behaviours are not empty); null otherwise.
const AIBehavior* PrisonerBehavior(uint32_t address) {
    // Each step below passes null on, so a unit without a fire team AI, a leader or a behaviour
    // stack ends in the same null result.
    const AIFireTeam* team =
        gIOruAIMgr->GetFireTeamAI(UnitCompanyByte(address), UnitPlatoonByte(address), UnitTeamByte(address));
    const AISoldier* pointMan = team ? team->mLeader : nullptr;
    const AIBehaviorStack* stack = pointMan ? pointMan->GetBehaviors() : nullptr;
    const AIBehavior* top = stack ? stack->GetTypedAt(0) : nullptr;
    // Type and children are both required: a hostage or captive behaviour at the top whose child
    // stack is missing or empty does not count.
    if (!top || (top->GetType() != kHostageBehaviorType && top->GetType() != kCaptiveBehaviorType) ||
        !top->mChildren || top->mChildren->IsEmpty()) {
        return nullptr;
    }
    return top;
}

// The rescuer is a member of each of the two classes and not of their base, hence the two casts. A
// behaviour of another class gives -1, which function 62 treats as nobody.
int32_t RescuerIdOf(const AIBehavior& behavior) {
    if (const auto* hostage = dynamic_cast<const HostageBehavior*>(&behavior)) {
        return hostage->mRescuerId;
    }
    if (const auto* captive = dynamic_cast<const CaptiveBehavior*>(&behavior)) {
        return captive->mRescuerId;
    }
    return -1;
}

} // namespace

// Yields one 32-bit word for the function number. Functions that find a unit or object bind it to
// a temporary id and yield that id, or -1 when there is none; an unbound operand mostly yields 0.
// Operands come off in reverse order, the last one pushed first, and must be popped even when the
// result is already settled.
uint32_t OruScriptMgr::OrganisationFunction(int32_t function) {
    // Most functions take one unit or actor; they pop it before anything else is looked at.
    const auto popUnit = [this](uint32_t& address) { return BoundUnit(PopInt(), address); };
    const auto popObject = [this](int32_t& objectId) { return BoundObject(PopInt(), objectId); };
    // May be null. The cases that count companies then see zero of them and run no loop.
    OruRulesMgr* rules = gOruRulesMgr;
    switch (function) {
    case 18: {
        int32_t objectId = 0;
        const ISimHuman* human = popObject(objectId) ? HumanOf(objectId) : nullptr;
        return human ? KillsOf(*human) : 0u;
    }
    case 19: {
        uint32_t unit = 0;
        if (!popUnit(unit)) {
            return 0;
        }
        gScriptSearch.mKillTally = 0;
        // The walk covers the whole company of the address, so a fire team's unit id also yields
        // the kills of its company's other teams.
        ForEachCompanyMember(unit, TallyKills);
        return gScriptSearch.mKillTally;
    }
    case 22: {
        uint32_t best = 0;
        int32_t winner = -1;
        OruSimController* tail = gIOruSimulationMgr->GetControllerListTail();
        OruSimController* head = gIOruSimulationMgr->GetControllerListHead();
        // Starts behind the head and stops at the tail, so neither end of the list is looked at as
        // a soldier.
        for (OruSimController* c = head ? head->mNext : nullptr; c && c != tail; c = c->mNext) {
            const ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr;
            if (!human) {
                continue;
            }
            const uint32_t kills = KillsOf(*human);
            // A higher count takes the lead and an equal one clears it. Kills of 3, 3, 4 make the
            // first soldier winner, then nobody, then the third. Soldiers with 0 kills equal the
            // starting best and leave the winner at -1.
            if (kills > best) {
                best = kills;
                winner = c->GetId();
            } else if (kills == best) {
                winner = -1;
            }
        }
        return Word(winner == -1 ? -1 : BindTempObject(winner));
    }
    case 23: {
        uint32_t best = 0;
        uint32_t winner = 0;
        // Starts true so that no companies, or companies without a single kill, yield -1 and not
        // company 0.
        bool tie = true;
        const int32_t companies = rules ? rules->GetCompanyCount() : 0;
        for (int32_t c = 0; c < companies; ++c) {
            // Cleared for each company; otherwise each total would include those of the companies
            // before it.
            gScriptSearch.mKillTally = 0;
            ForEachCompanyMember(MakeUnitAddress(static_cast<uint32_t>(c), 0xFF, 0xFF), TallyKills);
            if (gScriptSearch.mKillTally > best) {
                best = gScriptSearch.mKillTally;
                winner = static_cast<uint32_t>(c);
                tie = false;
            } else if (gScriptSearch.mKillTally == best) {
                tie = true;
            }
        }
        return Word(tie ? -1 : BindTempUnit(MakeUnitAddress(winner, 0xFF, 0xFF)));
    }
    case 24:
    case 25:
    case 26:
        // Functions 24, 25 and 26 ask for difficulty levels 0, 1 and 2.
        return Word(rules && rules->GetDifficultyLevel() == function - 24);
    case 30:
        return Word(rules ? rules->CountMembersInPlay() : 0);
    case 32:
        return Word(rules ? rules->CountCompaniesInPlay() : 0);
    case 33: {
        const int32_t companies = rules ? rules->GetCompanyCount() : 0;
        for (int32_t c = 0; c < companies; ++c) {
            // Yields the first company in index order that still has a member in play, even when
            // several do.
            if (rules->CountCompanyMembersInPlay(c) != 0) {
                return Word(BindTempUnit(MakeUnitAddress(static_cast<uint32_t>(c), 0xFF, 0xFF)));
            }
        }
        return Word(-1);
    }
    case 34: {
        uint32_t unit = 0;
        const MPTeamRecord* team = popUnit(unit) ? TeamOf(unit) : nullptr;
        int32_t count = 0;
        // A unit that names no fire team, such as a whole platoon, leaves team null and gives 0.
        for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
            count +=
                rules->IsMemberInPlay(UnitCompanyByte(unit), UnitPlatoonByte(unit), UnitTeamByte(unit), m)
                    ? 1
                    : 0;
        }
        return Word(count);
    }
    case 35: {
        uint32_t unit = 0;
        return Word(popUnit(unit) && rules ? rules->CountCompanyMembersInPlay(UnitCompanyByte(unit)) : 0);
    }
    case 36: {
        int32_t objectId = 0;
        const OruSimController* controller = popObject(objectId) ? FindSimController(objectId) : nullptr;
        // The controller supplies only the company. Platoon and team are then found by looking for
        // the object id in the company's records.
        const int32_t c = controller ? controller->GetCompanyIndex() : -1;
        // A company past the address's byte has no address.
        const MPCompanyRecord* company =
            rules && c >= 0 && c <= 0xFF && c < rules->GetCompanyCount() ? rules->GetCompany(c) : nullptr;
        for (int32_t p = 0; company && p < company->GetPlatoonCount(); ++p) {
            const MPPlatoonRecord* platoon = company->GetPlatoon(p);
            for (int32_t t = 0; platoon && t < platoon->GetTeamCount(); ++t) {
                const MPTeamRecord* team = platoon->GetTeam(t);
                for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
                    // The first slot holding the object id decides, and the loop indexes at that
                    // moment become the address.
                    if (team->mSlots[m].mObjectId == objectId) {
                        return Word(BindTempUnit(MakeUnitAddress(
                            static_cast<uint32_t>(c), static_cast<uint32_t>(p), static_cast<uint32_t>(t))));
                    }
                }
            }
        }
        return Word(-1);
    }
    case 43:
    case 44:
    case 83:
    case 84: {
        // The observer lies above the target and is kept as a raw id, because it names a unit for
        // 43 and 44 but an actor for 83 and 84. Both words are off the stack before any early
        // return.
        const int32_t observer = PopInt();
        int32_t target = 0;
        if (!popObject(target)) {
            return 0;
        }
        gScriptSearch.mFound = false;
        gScriptSearch.mTargetObject = target;
        void (*visit)(int32_t) = function == 43 || function == 83 ? KnowsObjectFirst : KnowsObjectSecond;
        // For 43 and 44 one member of the observer's company who knows the target is enough. For
        // 83 and 84 the visitor runs once, on the single observer. An unbound observer leaves
        // mFound false and so yields 0.
        if (function <= 44) {
            uint32_t unit = 0;
            if (BoundUnit(observer, unit)) {
                ForEachCompanyMember(unit, visit);
            }
        } else {
            int32_t observerId = 0;
            if (BoundObject(observer, observerId)) {
                visit(observerId);
            }
        }
        return Word(gScriptSearch.mFound);
    }
    case 49: {
        const int32_t companies = rules ? rules->GetCompanyCount() : 0;
        for (int32_t c = 0; c < companies; ++c) {
            const MPCompanyRecord* company = rules->GetCompany(c);
            // The company's mFlag is part of the loop condition, so the platoons of a company
            // without it are not searched, whatever their names.
            for (int32_t p = 0; company && company->mFlag && p < company->GetPlatoonCount(); ++p) {
                const MPPlatoonRecord* platoon = company->GetPlatoon(p);
                if (platoon && platoon->mName.StartsWith("_Platoon")) {
                    return Word(BindTempUnit(
                        MakeUnitAddress(static_cast<uint32_t>(c), static_cast<uint32_t>(p), 0xFF)));
                }
            }
        }
        return Word(-1);
    }
    case 50: {
        const int32_t companies = rules ? rules->GetCompanyCount() : 0;
        for (int32_t c = 0; c < companies; ++c) {
            const MPCompanyRecord* company = rules->GetCompany(c);
            if (company && company->mFlag) {
                return Word(BindTempUnit(MakeUnitAddress(static_cast<uint32_t>(c), 0xFF, 0xFF)));
            }
        }
        return Word(-1);
    }
    case 53:
    case 54: {
        const int32_t id = PopInt();
        const bool present = function == 54;
        int32_t objectId = 0;
        // The id is tried as an actor first and as a unit only if no object is bound to it.
        if (BoundObject(id, objectId)) {
            const OruSimController* controller = FindSimController(objectId);
            // For 53 present is false and the test is true for a removed object; for 54 it is true
            // for one not removed. An object without a controller yields 0 for both.
            return Word(controller && controller->IsRemoved() != present);
        }
        uint32_t unit = 0;
        if (!BoundUnit(id, unit)) {
            return 0;
        }
        // Withdrawn: no member is still in the world; present: no member has left it.
        const uint8_t value = present ? 1 : 0;
        // The walk is as wide as the address. A fire team with one of two members withdrawn yields
        // 0 for both functions, since each requires all members to agree.
        if (IsWholeCompany(unit)) {
            return Word(NoCompanyMemberFlagEquals(unit, value));
        }
        if (IsWholePlatoon(unit)) {
            return Word(NoPlatoonMemberFlagEquals(unit, value));
        }
        return Word(NoTeamMemberFlagEquals(unit, value));
    }
    case 61:
    case 62: {
        uint32_t unit = 0;
        const AIBehavior* prisoner = popUnit(unit) ? PrisonerBehavior(unit) : nullptr;
        // Function 61 only asks whether there is such a behaviour; 62 goes on to the rescuer's
        // company.
        if (function == 61) {
            return Word(prisoner != nullptr);
        }
        const int32_t rescuer = prisoner ? RescuerIdOf(*prisoner) : -1;
        const OruSimController* controller = rescuer != -1 ? FindSimController(rescuer) : nullptr;
        // A negative company index must be stopped here, as the cast to unsigned below would turn
        // it into a huge number.
        if (!controller || controller->GetCompanyIndex() < 0) {
            return Word(-1);
        }
        return Word(
            BindTempUnit(MakeUnitAddress(static_cast<uint32_t>(controller->GetCompanyIndex()), 0xFF, 0xFF)));
    }
    case 63:
    case 64:
    case 65:
    case 66:
    case 67:
    case 68:
    case 85:
    case 86: {
        uint32_t observer = 0;
        // The first pop's result is stored, and the second pop stands first in the condition
        // below, so both operands leave the stack even if one is unbound.
        const bool observerBound = popUnit(observer);
        uint32_t target = 0;
        if (!popUnit(target) || !observerBound) {
            return 0;
        }
        gScriptSearch.mFound = false;
        // All three parts are stored whichever function runs; the visitor's depth decides how many
        // of them are compared.
        gScriptSearch.mTargetCompany = UnitCompanyByte(target);
        gScriptSearch.mTargetPlatoon = UnitPlatoonByte(target);
        gScriptSearch.mTargetTeam = UnitTeamByte(target);
        void (*visit)(int32_t) = nullptr;
        // 85 and 86 share the platoon visitors of 65 and 66. They differ in who is asked: the
        // observer's platoon there, its whole company for 63 to 68.
        switch (function) {
        case 63:
            visit = KnowsTeamFirst;
            break;
        case 64:
            visit = KnowsTeamSecond;
            break;
        case 65:
        case 85:
            visit = KnowsPlatoonFirst;
            break;
        case 66:
        case 86:
            visit = KnowsPlatoonSecond;
            break;
        case 67:
            visit = KnowsCompanyFirst;
            break;
        default:
            visit = KnowsCompanySecond;
            break;
        }
        if (function >= 85) {
            ForEachPlatoonMember(observer, visit);
        } else {
            ForEachCompanyMember(observer, visit);
        }
        return Word(gScriptSearch.mFound);
    }
    case 77: {
        uint32_t unit = 0;
        const MPPlatoonRecord* platoon = popUnit(unit) ? PlatoonOf(unit) : nullptr;
        int32_t count = 0;
        for (int32_t t = 0; platoon && t < platoon->GetTeamCount(); ++t) {
            const MPTeamRecord* team = platoon->GetTeam(t);
            for (int32_t m = 0; team && m < team->mSlots.GetCount(); ++m) {
                // Asked by position in the records, team t and slot m, with company and platoon
                // taken from the unit's address.
                count += rules->IsMemberInPlay(UnitCompanyByte(unit), UnitPlatoonByte(unit), t, m) ? 1 : 0;
            }
        }
        return Word(count);
    }
    case 78:
    case 79:
    case 80: {
        // Popped from the top down: radius, location, then the unit. popUnit comes first in the
        // condition below, so all three are gone before a failure returns.
        const float radius = PopFloat();
        const int32_t locationId = PopInt();
        uint32_t unit = 0;
        ScriptLocation location;
        if (!popUnit(unit) || !ResolveLocation(locationId, location)) {
            return 0;
        }
        // A point counts those within the script's own radius.
        if (location.mKind == ScriptLocation::kSphere && location.mRadius <= 0.000001f &&
            location.mRadius >= -0.000001f) {
            location.mRadius = radius;
        }
        if (function == 78) {
            return Word(CountTeamInLocation(unit, location));
        }
        // The function number alone fixes the width of the count: 78 the fire team, 79 the
        // platoon, 80 the company.
        return Word(function == 79 ? CountPlatoonInLocation(unit, location)
                                   : CountCompanyInLocation(unit, location));
    }
    case 81:
    case 82: {
        uint32_t unit = 0;
        if (!popUnit(unit)) {
            return 0;
        }
        gScriptSearch.mItemTally = 0;
        gScriptSearch.mRoundTally = 0;
        // The platoon of the address is walked even when the unit is a fire team, so members of
        // the platoon's other teams count too.
        ForEachPlatoonMember(unit, function == 81 ? CountItems : CountRounds);
        return Word(function == 81 ? gScriptSearch.mItemTally : gScriptSearch.mRoundTally);
    }
    case 95: {
        uint32_t unit = 0;
        const MPCompanyRecord* company = popUnit(unit) ? CompanyOf(unit) : nullptr;
        return company ? company->mValueB : 0u;
    }
    case 97: {
        uint32_t unit = 0;
        const MPCompanyRecord* company = popUnit(unit) ? CompanyOf(unit) : nullptr;
        return Word(company && company->GetCombinedMask(1) != 0);
    }
    case 98: {
        // Yields 1 outside a campaign and when no campaign state is at hand. Within one, it yields
        // 0 only if option flag 2 is exactly 1.
        if (!gIOruDataMgr->IsCampaignActive()) {
            return 1;
        }
        const CampaignStateFile* campaign = gIOruDataMgr->GetCurrentCampaignState();
        return Word(!campaign || campaign->mOptionFlags[2] != 1);
    }
    default: { // 99
        uint32_t unit = 0;
        const MPCompanyRecord* company = popUnit(unit) ? CompanyOf(unit) : nullptr;
        // A stored mValueC of 2 yields 1. With no company the answer is 4, the same word a stored
        // 5 would give.
        return Word(company ? static_cast<int32_t>(company->mValueC) - 1 : 4);
    }
    }
}
