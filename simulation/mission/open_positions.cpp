/*
 * Matches players who hold no position with the places still free in the platoons of the current
 * game. Scans of the network slots and the game info fill member lists of free places and waiting
 * players, and the assignment routines work from those lists. Nothing here changes a player: the
 * outcome leaves as messages, a direct assignment when nobody is placed yet and a request when
 * some players already are. Players left over are turned away by message as well. The lists are
 * snapshots, so they must be collected anew before use.
 */
#include "foundation/maths/random.h"
#include "foundation/memory/typed_values.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "simulation/simulation_mgr.h"
#include "state/default_state_mgr.h"
#include "state/records/game_records.h"
#include "state/rules/rules_mgr.h"

namespace {

constexpr uint8_t kOpenGroup = 1;
constexpr int32_t kOpenPlatoonCount = 4;
constexpr int32_t kOpenMembers = 3;
// Three fire teams of three; a free count equal to this means that nobody in the platoon holds a
// place yet.
constexpr int32_t kOpenPlatoonSize = 9;
constexpr int32_t kOpenTeamUnused = 5;
constexpr int32_t kOpenLobbyCoop = 2;

const OruGameInfo* OpenInfo() {
    return gIOruStateMgr->GetOruGameInfo();
}

// Platoon numbers start at 1. Without game info every platoon reads as unused, so no position is
// offered and the waiting players are turned away.
int32_t OpenTeamOf(const OruGameInfo* info, int32_t platoon) {
    return info ? info->mPlatoonCompany[platoon] : kOpenTeamUnused;
}

// The players who take positions: neither observers nor the dedicated server's own slot.
bool OpenIsPlaying(const OruPlayerInfo* player) {
    if (!player || player->mObserver) {
        return false;
    }
    return !(gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe) && player->mSystemId == KvLocalPlayerSlot());
}

OruPlayerInfo* OpenPlayer(int32_t index) {
    return gIOruNetworkMgr->GetPlayerAt(index);
}

// The parameters go in the order slot, platoon, fire team, member. The message id picks the route:
// a request goes out with Post, anything else through PostIfGroupOwner.
void OpenPostPosition(uint16_t id, int8_t slot, const OruSimulationMgr::OpenPosition& position) {
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddParam(KvChar::CreateWith(slot));
    message->AddInt(position.mPlatoon);
    message->AddInt(position.mFireTeam);
    message->AddInt(position.mMember);
    if (id == kMsgID_TeamAssignmentRequest) {
        // A request for the server's rules manager, which answers with the assignment.
        message->SetRecipientsForGroup(kOpenGroup, 2);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(message, 0);
        }
    } else {
        message->SetRecipientsForGroup(kOpenGroup, 1);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->PostIfGroupOwner(kOpenGroup, message, 0);
        }
    }
    message->RemoveRef();
}

} // namespace

bool OruSimulationMgr::IsPositionTaken(int32_t platoon, int32_t fireTeam, int32_t member) {
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    for (int32_t i = 0; i <= highest; ++i) {
        const OruPlayerInfo* player = OpenPlayer(i);
        // A cleared flag frees the position the player held before.
        if (player && player->mAssigned && !player->mObserver && player->mPlatoon == platoon &&
            player->mFireTeam == fireTeam && player->mPosition == member) {
            return true;
        }
    }
    return false;
}

int32_t OruSimulationMgr::CollectOpenPositions() {
    for (OpenPosition& position : mOpenPositions) {
        position.mValid = false;
    }
    mOpenPositionCount = 0;
    for (int32_t& free : mFreePerPlatoon) {
        free = 0;
    }
    const OruGameInfo* info = OpenInfo();
    // Platoons have two fire teams in a coop lobby without a game type, which leaves six places
    // each instead of nine.
    const bool twoTeams =
        info && info->mLobbyConfig == kOpenLobbyCoop && !(gOruRulesMgr && gOruRulesMgr->HasGameType());
    const int32_t fireTeams = twoTeams ? 2 : 3;
    // The member number varies slowest, so free places for member 1 come before any for member 2.
    // With four empty platoons in use, the list starts with fire team 1, member 1 of platoons 1,
    // 2, 3 and 4.
    for (int32_t m = 1; m <= kOpenMembers; ++m) {
        for (int32_t t = 1; t <= fireTeams; ++t) {
            for (int32_t p = 1; p <= kOpenPlatoonCount; ++p) {
                // Once the list is full, further places are neither stored nor counted, which
                // keeps mFreePerPlatoon in step with the list.
                if (OpenTeamOf(info, p) == kOpenTeamUnused || mOpenPositionCount >= kTOEFileCount ||
                    IsPositionTaken(p, t, m)) {
                    continue;
                }
                mOpenPositions[mOpenPositionCount++] = {p, t, m, true};
                ++mFreePerPlatoon[p - 1];
            }
        }
    }
    // Sums the platoons with fewer than nine free places, so untouched ones of full size stay out:
    // counts of 9, 4, 0 and 9 give 4.
    int32_t free = 0;
    for (const int32_t count : mFreePerPlatoon) {
        if (count < kOpenPlatoonSize) {
            free += count;
        }
    }
    return free;
}

void OruSimulationMgr::CollectUnassignedPlayers() {
    mUnassignedPlayerCount = 0;
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    for (int32_t i = 0; i <= highest && mUnassignedPlayerCount < kTOEFileCount; ++i) {
        const OruPlayerInfo* player = OpenPlayer(i);
        // Keeps the slot index, so the player is looked up and checked again when a place is
        // handed out.
        if (OpenIsPlaying(player) && !player->mAssigned) {
            mUnassignedPlayers[mUnassignedPlayerCount++] = i;
        }
    }
}

void OruSimulationMgr::TurnAway(int8_t slot) {
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ObserverAssignment);
    message->AddParam(KvChar::CreateWith(slot));
    message->AddBool(true);
    message->SetRecipientsForGroup(kOpenGroup, 1);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kOpenGroup, message, 0);
    }
    message->RemoveRef();
}

void OruSimulationMgr::AssignOpenPositions() {
    CollectUnassignedPlayers();
    if (mUnassignedPlayerCount == 0) {
        return;
    }
    int32_t playing = 0;
    const int32_t highest = gIOruNetworkMgr->GetHighestPosition();
    for (int32_t i = 0; i <= highest; ++i) {
        playing += OpenIsPlaying(OpenPlayer(i)) ? 1 : 0;
    }
    // Nobody holds a place yet, so there are no started platoons to fill up first.
    if (playing == mUnassignedPlayerCount) {
        AssignPositionsAtRandom();
        return;
    }
    const OruGameInfo* info = OpenInfo();
    const int32_t free = CollectOpenPositions();
    bool takesPart[kOpenPlatoonCount] = {};
    // Indexed by team values 0 to 6, which covers the unused marker 5 as well.
    bool teamUsed[kOpenTeamUnused + 2] = {};
    int32_t teamsUsed = 0;
    const auto join = [&](int32_t p) {
        takesPart[p - 1] = true;
        const int32_t team = OpenTeamOf(info, p);
        if (team >= 0 && team < kOpenTeamUnused + 2 && !teamUsed[team]) {
            teamUsed[team] = true;
            ++teamsUsed;
        }
    };
    for (int32_t p = 1; p <= kOpenPlatoonCount; ++p) {
        const int32_t count = mFreePerPlatoon[p - 1];
        // Started platoons are filled first. With 4 free places in them, 3 waiting players stay
        // within those platoons, while 7 open up every platoon in use.
        if (OpenTeamOf(info, p) != kOpenTeamUnused &&
            (mUnassignedPlayerCount > free || (count >= 1 && count < kOpenPlatoonSize))) {
            join(p);
        }
    }
    // A game of teams needs two of them, so a lone side gets an opponent.
    for (int32_t p = 1; p <= kOpenPlatoonCount && teamsUsed < 2; ++p) {
        const int32_t team = OpenTeamOf(info, p);
        if (team != kOpenTeamUnused && team >= 0 && team < kOpenTeamUnused + 2 && !teamUsed[team]) {
            join(p);
        }
    }
    int32_t remaining = 0;
    for (int32_t p = 1; p <= kOpenPlatoonCount; ++p) {
        remaining += takesPart[p - 1] ? mFreePerPlatoon[p - 1] : 0;
    }
    int32_t next = 0;
    while (remaining > 0 && next < mUnassignedPlayerCount) {
        int32_t best = 0;
        // The platoon with the most free places takes the next player, and a tie goes to the lower
        // number: counts of 5, 5 and 2 are served as platoon 1, 2, 1, 2.
        for (int32_t p = 1; p <= kOpenPlatoonCount; ++p) {
            if (takesPart[p - 1] && mFreePerPlatoon[p - 1] > 0 &&
                (best == 0 || mFreePerPlatoon[p - 1] > mFreePerPlatoon[best - 1])) {
                best = p;
            }
        }
        OpenPosition* position = nullptr;
        for (int32_t i = 0; i < mOpenPositionCount && !position; ++i) {
            if (mOpenPositions[i].mValid && mOpenPositions[i].mPlatoon == best) {
                position = &mOpenPositions[i];
            }
        }
        if (!position) {
            break;
        }
        const OruPlayerInfo* player = OpenPlayer(mUnassignedPlayers[next++]);
        if (player && !player->mAssigned) {
            OpenPostPosition(kMsgID_TeamAssignmentRequest, player->mSystemId, *position);
        }
        // The place is used up here at once, because the answer to the request comes from
        // elsewhere and the next round must not offer it again.
        --mFreePerPlatoon[best - 1];
        --remaining;
        position->mValid = false;
    }
    for (int32_t i = next; i < mUnassignedPlayerCount; ++i) {
        const OruPlayerInfo* player = OpenPlayer(mUnassignedPlayers[i]);
        if (player && !player->mAssigned) {
            TurnAway(player->mSystemId);
        }
    }
}

void OruSimulationMgr::AssignPositionsAtRandom() {
    // AssignOpenPositions gets here before it has collected the positions, so the list is filled
    // now.
    CollectOpenPositions();
    CollectUnassignedPlayers();
    KvRandom& random = GetGlobalRandom();
    for (int32_t i = 0; i < mOpenPositionCount && mUnassignedPlayerCount > 0; ++i) {
        // From a random start on to the next listed player still without a position; once a
        // whole round finds none, everybody has one.
        const int32_t start = random.RangeInt(0, mUnassignedPlayerCount - 1);
        const OruPlayerInfo* player = nullptr;
        // With three listed players and a start of 2, the probes go to 2, 0 and 1.
        for (int32_t step = 0; step < mUnassignedPlayerCount && !player; ++step) {
            const OruPlayerInfo* candidate =
                OpenPlayer(mUnassignedPlayers[(start + step) % mUnassignedPlayerCount]);
            if (candidate && !candidate->mAssigned) {
                player = candidate;
            }
        }
        if (!player) {
            return;
        }
        // The list of players is not shortened; a player leaves the draw through mAssigned, which
        // this loop reads but does not set.
        OpenPostPosition(kMsgID_TeamAssignment, player->mSystemId, mOpenPositions[i]);
    }
    for (int32_t i = 0; i < mUnassignedPlayerCount; ++i) {
        const OruPlayerInfo* player = OpenPlayer(mUnassignedPlayers[i]);
        if (player && !player->mAssigned) {
            TurnAway(player->mSystemId);
        }
    }
}

// Teams outside 1 to 4 do not count, which drops the unused marker 5. Platoons on teams 1, 1, 3
// and 5 give true at the third; missing game info gives false.
bool OruSimulationMgr::HasAtLeastTwoTeams() const {
    const OruGameInfo* info = OpenInfo();
    int32_t first = 0;
    for (int32_t p = 1; p <= kOpenPlatoonCount && info; ++p) {
        const int32_t team = info->mPlatoonCompany[p];
        if (team < 1 || team > kOpenPlatoonCount) {
            continue;
        }
        if (first == 0) {
            first = team;
        } else if (team != first) {
            return true;
        }
    }
    return false;
}
