/*
 * Turns the "follow" keys into a request to view or control another soldier. A key message is
 * checked for origin and release, the viewed soldier's place is read, a search picks a new object
 * id, and SwitchView posts the matching message. Nothing here moves the view itself; it only asks
 * for the change. The searches go through the rules manager's organisation of side, platoon, team
 * and member, or through the controller list when observing in level 2 or 3. A dead soldier's
 * respawn is considered before the member and team keys start any search.
 */
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/class_ids.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/game_constants.h"
#include "framework/managers/game_mgr.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/mp_organisation.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr uint8_t kSwitchGroup = 1;
constexpr int32_t kSwitchPlayerControl = 0;
constexpr int32_t kSwitchAvailable = 1;
constexpr int32_t kSwitchNoId = -1;

// Gives null for the id -1, without an object manager, and for an object that is not a controller,
// because the dynamic_cast fails there. Callers therefore need just one null test.
OruSimController* SwitchFind(int32_t id) {
    if (id == kSwitchNoId || !gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id));
}

// A soldier's place in the organisation: the side is the company index.
struct SwitchPlace {
    int32_t mSide = -1;
    int32_t mPlatoon = -1;
    int32_t mTeam = -1;
    int32_t mMember = -1;
};

// The side comes from the controller, the other three indices from its rules soldier. On false,
// place is left as it was, so callers must not use it.
bool SwitchPlaceOf(OruSimController* controller, SwitchPlace& place) {
    ISimHuman* human = controller ? controller->GetHuman() : nullptr;
    const IOruRulesSoldier* soldier = human ? human->GetRulesSoldier() : nullptr;
    if (!soldier) {
        return false;
    }
    place.mSide = controller->GetCompanyIndex();
    place.mPlatoon = soldier->GetPlatoonIndex();
    place.mTeam = soldier->GetFireTeamIndex();
    place.mMember = soldier->GetMemberIndex();
    return true;
}

// The observer flag alone is not enough: in any other level the searches stay within the viewed
// soldier's platoon even while the flag is set.
bool SwitchObserving() {
    const uint8_t minor = gIOruStateMgr->GetLevel2();
    return (minor == 2 || minor == 3) && gIOruStateMgr->IsObserverFlagSet();
}

// The keys are this machine's own: a peer never moves the local view.
bool SwitchFromLocalKeys(const KvGameMessage* message, const char* origin) {
    if (message->GetSender() == KvLocalPlayerSlot()) {
        return true;
    }
    KvLog(origin, ": message ", message->GetId(), " from slot ", static_cast<int32_t>(message->GetSender()),
          ", which is not this machine's key, dropped");
    return false;
}

// 25 to 28 act when the key goes up.
bool SwitchKeyReleased(const KvGameMessage* message, const char* origin) {
    // The parameter check must come first, because GetParam(0) is read at the end. The sender is
    // tested before the key state, so a foreign key is logged on its press as well as on its
    // release.
    return KvHasParams(message, {kClassId_KvBool}, origin) && SwitchFromLocalKeys(message, origin) &&
           !message->GetParam(0)->GetBool();
}

// Whether a member lives is asked of the rules manager, not of the world object. Without a rules
// manager nobody is valid, so code behind a true result may use gOruRulesMgr without testing it
// again.
bool SwitchMemberValid(const SwitchPlace& p, int32_t team, int32_t member) {
    return gOruRulesMgr && gOruRulesMgr->IsMemberAlive(p.mSide, p.mPlatoon, team, member);
}

int32_t SwitchMemberCount(const SwitchPlace& p, int32_t team) {
    return gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetMemberCount(p.mSide, p.mPlatoon, team)) : 0;
}

int32_t SwitchTeamCount(const SwitchPlace& p) {
    return gOruRulesMgr ? static_cast<int32_t>(gOruRulesMgr->GetFireTeamCount(p.mSide, p.mPlatoon)) : 0;
}

// Tells the three named fire teams from others, such as a support team. The fixed names are
// compared only when there are no constants to supply them.
bool SwitchIsFireTeamName(const KvString& name) {
    const OruConstants* constants = GetOruConstants();
    if (constants) {
        return name.EqualsString(constants->mAlphaTeamName) || name.EqualsString(constants->mBravoTeamName) ||
               name.EqualsString(constants->mCharlieTeamName);
    }
    return name.EqualsChars("_Alpha") || name.EqualsChars("_Bravo") || name.EqualsChars("_Charlie");
}

bool SwitchInFireTeam(OruSimController* controller) {
    SwitchPlace place;
    if (!gOruRulesMgr || !SwitchPlaceOf(controller, place)) {
        return false;
    }
    const MPTeamRecord* team = gOruRulesMgr->GetFireTeam(place.mSide, place.mPlatoon, place.mTeam);
    return team && SwitchIsFireTeamName(team->mName);
}

// Consumes the message: the caller's reference is dropped even when there is no message manager to
// post to, so the caller must not touch the message afterwards.
void SwitchPost(KvGameMessage* message, uint8_t mode) {
    message->SetRecipientsForGroup(kSwitchGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->Post(message, 0);
    }
    message->RemoveRef();
}

// Writes the member's object id when he may be switched to.
bool SwitchAcceptMember(const OruSimulationMgr& sim, const SwitchPlace& p, int32_t team, int32_t member,
                        bool requireAvailable, int32_t& id) {
    if (!SwitchMemberValid(p, team, member)) {
        return false;
    }
    // id is written only once every test has passed, so a refused member leaves the caller's value
    // alone.
    const int32_t candidate = gOruRulesMgr->GetMemberObjectId(p.mSide, p.mPlatoon, team, member);
    if (requireAvailable && sim.GetAvailability(candidate) != kSwitchAvailable) {
        return false;
    }
    id = candidate;
    return true;
}

} // namespace

// Folds the activation state into three values: 0 and 1 stay as they are, and any other, say 5,
// becomes 2. An id with no controller behind it counts as available, so requireAvailable does not
// rule it out.
int32_t OruSimulationMgr::GetAvailability(int32_t objectId) const {
    const OruSimController* object = SwitchFind(objectId);
    if (!object) {
        return kSwitchAvailable;
    }
    const int32_t state = object->GetActivationState();
    return state == kSwitchPlayerControl || state == kSwitchAvailable ? state : 2;
}

// Searches in a circle that starts just after the viewed soldier: the later members of his team,
// then the following teams from their member 0, then the earlier members of his own team. He is
// never offered himself. While observing, requireAvailable is ignored and the controller list is
// walked instead.
bool OruSimulationMgr::FindNextTeamMember(int32_t& id, bool requireAvailable) {
    if (SwitchObserving()) {
        return FindNextObservable(id, !CanObserveAnyone(KvLocalPlayerSlot()));
    }
    SwitchPlace p;
    if (!SwitchPlaceOf(GetViewedController(), p)) {
        return false;
    }
    auto accept = [&](int32_t team, int32_t member) {
        return SwitchAcceptMember(*this, p, team, member, requireAvailable, id);
    };
    const int32_t count = SwitchMemberCount(p, p.mTeam);
    for (int32_t m = p.mMember + 1; m < count; ++m) {
        if (accept(p.mTeam, m)) {
            return true;
        }
    }
    const int32_t teams = SwitchTeamCount(p);
    // The loop below ends only when t comes back to p.mTeam, which modulo steps reach only if it
    // lies in 0 to teams - 1. With 4 teams and mTeam 2 it visits 3, 0, 1 and stops.
    if (teams > 1 && p.mTeam >= 0 && p.mTeam < teams) {
        for (int32_t t = (p.mTeam + 1) % teams; t != p.mTeam; t = (t + 1) % teams) {
            const int32_t members = SwitchMemberCount(p, t);
            for (int32_t m = 0; m < members; ++m) {
                if (accept(t, m)) {
                    return true;
                }
            }
        }
    }
    // The second bound matters when the member index is larger than the team's count, so that no
    // slot past the end is asked for.
    for (int32_t m = 0; m < p.mMember && m < count; ++m) {
        if (accept(p.mTeam, m)) {
            return true;
        }
    }
    return false;
}

// The mirror image of FindNextTeamMember: earlier members of the own team, then the preceding
// teams from their last member down, then the own team's later members.
bool OruSimulationMgr::FindPreviousTeamMember(int32_t& id, bool requireAvailable) {
    if (SwitchObserving()) {
        return FindPreviousObservable(id, !CanObserveAnyone(KvLocalPlayerSlot()));
    }
    SwitchPlace p;
    if (!SwitchPlaceOf(GetViewedController(), p)) {
        return false;
    }
    auto accept = [&](int32_t team, int32_t member) {
        return SwitchAcceptMember(*this, p, team, member, requireAvailable, id);
    };
    const int32_t count = SwitchMemberCount(p, p.mTeam);
    // Starts below the smaller of index and count. Member 0 gives -1 and the loop is skipped;
    // index 5 in a team of 3 starts at 2.
    for (int32_t m = (p.mMember < count ? p.mMember : count) - 1; m >= 0; --m) {
        if (accept(p.mTeam, m)) {
            return true;
        }
    }
    const int32_t teams = SwitchTeamCount(p);
    if (teams > 1 && p.mTeam >= 0 && p.mTeam < teams) {
        // Adding teams - 1 steps back by one without going negative: from team 0 of 4, (0 + 3) % 4
        // is 3.
        for (int32_t t = (p.mTeam + teams - 1) % teams; t != p.mTeam; t = (t + teams - 1) % teams) {
            for (int32_t m = SwitchMemberCount(p, t) - 1; m >= 0; --m) {
                if (accept(t, m)) {
                    return true;
                }
            }
        }
    }
    for (int32_t m = count - 1; m > p.mMember; --m) {
        if (accept(p.mTeam, m)) {
            return true;
        }
    }
    return false;
}

// Walks the controller list from the viewed soldier in either direction, wrapping at the ends, and
// takes the first living human in a named fire team. id is set to -1 at the start, so unlike the
// platoon search a failure overwrites the caller's value.
bool OruSimulationMgr::FindObservable(int32_t& id, bool sameSideOnly, bool forward) {
    id = kSwitchNoId;
    OruSimController* start = GetViewedController();
    if (!start || !(forward ? start->mNext : start->mPrevious)) {
        return false;
    }
    const int32_t side = start->GetCompanyIndex();
    // The walk is bounded by the list's length, so a start outside the list cannot spin.
    int32_t length = 0;
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        ++length;
    }
    OruSimController* c = start;
    for (int32_t step = 0; step < length; ++step) {
        if (forward) {
            // The head and tail are end markers, not soldiers, so reaching one moves on to the
            // real entry at the other end. With an empty list length is 0 and this is never
            // reached.
            c = c->mNext;
            if (!c || c == &mControllerTail) {
                c = mControllerHead.mNext;
            }
        } else {
            c = c->mPrevious;
            if (!c || c == &mControllerHead) {
                c = mControllerTail.mPrevious;
            }
        }
        // Back at the start means everyone else was refused; the viewed soldier himself is not a
        // result.
        if (c == start) {
            break;
        }
        if (c->IsHuman() && !c->IsDisabled() && SwitchInFireTeam(c) &&
            (!sameSideOnly || c->GetCompanyIndex() == side)) {
            id = c->GetId();
            return true;
        }
    }
    return false;
}

// True means that the key press is used up and the caller must stop. False means it may go on
// searching: the soldier lives, or he is dead but may not respawn or is not under player control.
bool OruSimulationMgr::RequestRespawnIfDead(OruSimController* controller) {
    ISimHuman* human = controller ? controller->GetHuman() : nullptr;
    if (!human || !controller->IsDisabled()) {
        return false;
    }
    // Further presses while a request is pending are swallowed here, so the message is posted
    // once.
    if (human->IsRespawnRequested()) {
        return true;
    }
    if (!gOruRulesMgr || !gOruRulesMgr->CanRespawn(human->GetRulesSoldier()) ||
        controller->GetActivationState() != kSwitchPlayerControl) {
        return false;
    }
    // With any other motion flag the press is still used up, but nothing is sent or marked, so a
    // later press can make the request.
    if (human->GetMotionFlag() == 1) {
        KvGameMessage* respawn = KvGameMessage::Create(kMsgID_RespawnHuman);
        respawn->AddLong(controller->GetId());
        SwitchPost(respawn, 2);
        human->SetRespawnRequested(true);
    }
    return true;
}

// Chooses one of three messages, and the order counts: closing connections wins over the observer
// flag and stays with the local player. The other two carry the local slot first, and only the
// control request also names the old id.
void OruSimulationMgr::SwitchView(int32_t newId, int32_t oldId) {
    if (gIOruNetworkMgr->IsClosingConnections()) {
        KvGameMessage* observed = KvGameMessage::Create(kMsgID_ObservedObject);
        observed->AddLong(newId);
        KvPostToLocalPlayer(observed);
    } else if (gIOruStateMgr->IsObserverFlagSet()) {
        KvGameMessage* observe = KvGameMessage::Create(kMsgID_ObserveHuman);
        observe->AddChar(KvLocalPlayerSlot());
        observe->AddLong(newId);
        SwitchPost(observe, 2);
    } else {
        KvGameMessage* control = KvGameMessage::Create(kMsgID_RequestControl);
        control->AddChar(KvLocalPlayerSlot());
        control->AddLong(newId);
        control->AddLong(oldId);
        SwitchPost(control, 2);
    }
}

namespace {

// 27 and 28. The player's own soldier first looks for one the AI drives; a dead one then becomes
// an observer and the view moves on to anyone of the team.
void SwitchFollowMember(OruSimulationMgr& sim, KvGameMessage* message, bool next, const char* origin) {
    if (!SwitchKeyReleased(message, origin)) {
        return;
    }
    OruSimController* target = sim.GetViewedController();
    if (!target || sim.RequestRespawnIfDead(target)) {
        return;
    }
    auto find = [&](int32_t& id, bool available) {
        return next ? sim.FindNextTeamMember(id, available) : sim.FindPreviousTeamMember(id, available);
    };
    const int32_t old = target->GetId();
    int32_t found = kSwitchNoId;
    if (target == sim.GetPlayerController()) {
        if (find(found, true)) {
            sim.SwitchView(found, old);
            return;
        }
        // The find below reads the state anew, so a change to observer here can switch it from the
        // platoon search to the controller list.
        if (target->IsDisabled()) {
            gIOruStateMgr->BecomeObserver();
        }
    }
    // For a viewed soldier who is not the player's own this is the only search, and availability
    // plays no part in it.
    if (find(found, false)) {
        sim.SwitchView(found, old);
    }
}

} // namespace

void OruSimulationMgr::HandleFollowNextMember(KvGameMessage* message) {
    SwitchFollowMember(*this, message, true, "OruSimulationMgr::HandleFollowNextMember");
}

void OruSimulationMgr::HandleFollowPreviousMember(KvGameMessage* message) {
    SwitchFollowMember(*this, message, false, "OruSimulationMgr::HandleFollowPreviousMember");
}

namespace {

// 25 and 26: the first living member of the next (or previous) fire team that has one.
void SwitchFollowTeam(OruSimulationMgr& sim, KvGameMessage* message, bool next, const char* origin) {
    if (!SwitchKeyReleased(message, origin)) {
        return;
    }
    OruSimController* target = sim.GetViewedController();
    if (!target || sim.RequestRespawnIfDead(target)) {
        return;
    }
    int32_t found = kSwitchNoId;
    bool any = false;
    // Observers have no team step: the team keys move along the controller list just as the member
    // keys do.
    if (SwitchObserving()) {
        const bool sameSide = !sim.CanObserveAnyone(KvLocalPlayerSlot());
        any = next ? sim.FindNextObservable(found, sameSide) : sim.FindPreviousObservable(found, sameSide);
    } else {
        SwitchPlace p;
        if (!SwitchPlaceOf(target, p)) {
            return;
        }
        const int32_t teams = SwitchTeamCount(p);
        if (teams <= 1 || p.mTeam < 0 || p.mTeam >= teams) {
            return;
        }
        // Going back is done by adding teams - 1. With 4 teams, from team 0, t runs 3, 2, 1 and
        // then meets 0, which ends the loop.
        const int32_t step = next ? 1 : teams - 1;
        // The break below leaves only the member loop, so any has to be tested here to end the
        // team loop too.
        for (int32_t t = (p.mTeam + step) % teams; !any && t != p.mTeam; t = (t + step) % teams) {
            const int32_t members = SwitchMemberCount(p, t);
            for (int32_t m = 0; m < members; ++m) {
                if (SwitchMemberValid(p, t, m)) {
                    found = gOruRulesMgr->GetMemberObjectId(p.mSide, p.mPlatoon, t, m);
                    any = true;
                    break;
                }
            }
        }
    }
    if (any) {
        sim.SwitchView(found, target->GetId());
    }
}

} // namespace

void OruSimulationMgr::HandleFollowNextTeam(KvGameMessage* message) {
    SwitchFollowTeam(*this, message, true, "OruSimulationMgr::HandleFollowNextTeam");
}

void OruSimulationMgr::HandleFollowPreviousTeam(KvGameMessage* message) {
    SwitchFollowTeam(*this, message, false, "OruSimulationMgr::HandleFollowPreviousTeam");
}

// Unlike the other follow keys, these carry no key state, so the message itself is the trigger.
// The rules manager turns the named team into side, platoon and team indices; if it can't, nothing
// happens.
void OruSimulationMgr::HandleFollowTeam(KvGameMessage* message) {
    if (!message || !SwitchFromLocalKeys(message, "OruSimulationMgr::HandleFollowTeam") || !gOruRulesMgr) {
        return;
    }
    const auto current = static_cast<int32_t>(gIOruStateMgr->GetObservedObjectId());
    int32_t side = -1;
    int32_t platoon = -1;
    int32_t team = -1;
    bool known = false;
    switch (message->GetId()) {
    case kMsgID_FollowTeamAlpha:
        known = gOruRulesMgr->GetAlphaTeam(&side, &platoon, &team);
        break;
    case kMsgID_FollowTeamBravo:
        known = gOruRulesMgr->GetBravoTeam(&side, &platoon, &team);
        break;
    case kMsgID_FollowTeamCharlie:
        known = gOruRulesMgr->GetCharlieTeam(&side, &platoon, &team);
        break;
    default:
        break;
    }
    if (!known) {
        return;
    }
    // With no soldier in view the team's first living member is taken.
    OruSimController* viewed = SwitchFind(current);
    ISimHuman* human = viewed ? viewed->GetHuman() : nullptr;
    const IOruRulesSoldier* soldier = human ? human->GetRulesSoldier() : nullptr;
    // A living soldier with that team index is already in view, so the key must not jump back to
    // the team's first member.
    if (soldier && !viewed->IsDisabled() && soldier->GetFireTeamIndex() == team) {
        return;
    }
    const auto members = static_cast<int32_t>(gOruRulesMgr->GetMemberCount(side, platoon, team));
    for (int32_t m = 0; m < members; ++m) {
        const int32_t id = gOruRulesMgr->GetMemberObjectId(side, platoon, team, m);
        OruSimController* member = SwitchFind(id);
        // Here life is judged by the world object, not by IsMemberAlive, and a member without an
        // object is passed over.
        if (member && member->GetHuman() && !member->IsDisabled()) {
            SwitchView(id, current);
            return;
        }
    }
}
