// The listener queries of the room graph: what a soldier hears and how loud a 3D sound is.
#include <cmath>

#include "framework/interfaces/sound_mgr_interface.h"
#include "world/primitives/hit_info.h"
#include "world/scene/sim_scene.h"
#include "world/sound/room_graph.h"

namespace {

// This is 1 / 85: the level falls from 100 to 0 as the total cost rises to 8500, that is 85 dB.
constexpr float kSoundLevelPerCost = 0.011764706f;
constexpr float kSoundAwarenessReference = 2.0f;
constexpr float kSoundAwarenessMaxDistance = 20.0f;
constexpr float kSoundSameRoomDistance = 3.0f;
constexpr float kSoundShortestLeg = 0.5f;
constexpr int32_t kSoundUnheardTotal = 8000;
constexpr int32_t kSoundNoRoomCost = 1200;

float SoundClampGain(float gain) {
    return gain < 0.0f ? 0.0f : (gain > 1.0f ? 1.0f : gain);
}

// Sums raw distances, because attenuations do not add up: with a reference of 10, two legs of 10
// cost 0 each, yet 20 in one costs 602.
void RoomGraphAddLeg(PortalPairInfo& way, const PortalPairInfo& leg) {
    way.mDistance += leg.mDistance;
    way.mPenalty += leg.mPenalty;
    way.mPortalCost += leg.mPortalCost;
}

// Lifts an earlier suspension too, so a gain of 0 leaves the sound running but silent.
void SoundSwitchOn(IOruSoundObject& sound, float gain) {
    sound.SetSuspended(false);
    sound.SetGains(gain, 0.0f);
}

} // namespace

PortalPairInfo KvRoomGraph::RoomLeg(KvSimRoom* room, const KvVector3& from, const KvVector3& to,
                                    float distance) const {
    PortalPairInfo leg;
    leg.mDistance = distance;
    if (KvSoundLegBlocked(room, from, to, distance)) {
        leg.mPenalty = kSoundObstructionPenalty;
    }
    return leg;
}

// Works from the stored routes without a new search. The level is written only when the result is
// false.
bool KvRoomGraph::HearingLevel(KvSimRoom* sourceRoom, const KvVector3& source, KvSimRoom* listenerRoom,
                               const KvVector3& listener, const KvEffectParams& params, float& level) {
    const float distance = (listener - source).Length();
    if (distance > params.mMaxDistance) {
        return true;
    }
    PortalPairInfo way;
    if (sourceRoom == listenerRoom) {
        // Within the reference distance the way stays empty, which gives the full 100 without
        // casting a ray.
        if (distance > params.mReferenceDistance) {
            way = RoomLeg(sourceRoom, source, listener, distance);
        }
    } else {
        const int32_t from = GraphIndex(sourceRoom);
        const int32_t to = GraphIndex(listenerRoom);
        const RoomPairInfo* pair = from >= 0 && to >= 0 ? GetPair(from, to) : nullptr;
        // No way between the rooms is no sound, not one heard as if nothing stood between.
        if (!pair || pair->mRoute.size() < 2) {
            return true;
        }
        // The crossings' own records are rewritten by every search that passes them, from
        // wherever it started, so the way is measured from the route's portals instead: the
        // actual points to the first and from the last, the rooms' portal pairs between them.
        const std::vector<int32_t>& route = pair->mRoute;
        const KvSimPortal* entry = nullptr;
        // For the route 0, 2, 3 the first turn measures from the source to the portal into 2, the
        // second crosses room 2 to the portal into 3, and the leg after the loop ends at the
        // listener.
        for (size_t k = 1; k < route.size(); ++k) {
            const KvSimPortal* portal = GetPair(route[k - 1], route[k])->mHopPortal;
            RoomPortalInfo& inside = *GetRoomInfo(route[k - 1]);
            if (!portal) {
                return true;
            }
            if (!entry) {
                const float first = (portal->mCentre - source).Length();
                RoomGraphAddLeg(way, RoomLeg(sourceRoom, source, portal->mCentre, first));
                // RoomLeg charges for no portal, while a portal pair includes the one it leads to.
                // Adding this cost by hand makes each portal count exactly once.
                way.mPortalCost += inside.GetPortalCost(portal);
            } else {
                const PortalPairInfo* across = inside.FindPair(entry, portal);
                if (!across) {
                    return true;
                }
                RoomGraphAddLeg(way, *across);
            }
            entry = portal;
        }
        const float last = (listener - entry->mCentre).Length();
        RoomGraphAddLeg(way, RoomLeg(listenerRoom, entry->mCentre, listener, last));
    }
    const int32_t total =
        KvSoundAttenuation(way.mDistance, params.mReferenceDistance) + way.mPenalty + way.mPortalCost;
    level = 100.0f - static_cast<float>(total) * kSoundLevelPerCost;
    if (level < 0.0f) {
        level = 0.0f;
    }
    return false;
}

float KvRoomGraph::AwarenessSoundFactor(KvSimRoom* sourceRoom, const KvVector3& source,
                                        KvSimRoom* listenerRoom, const KvVector3& listener) {
    KvEffectParams params;
    params.mReferenceDistance = kSoundAwarenessReference;
    params.mMaxDistance = kSoundAwarenessMaxDistance;
    float level = 0.0f;
    if (HearingLevel(sourceRoom, source, listenerRoom, listener, params, level)) {
        return 0.0f;
    }
    return SoundClampGain(static_cast<float>(std::pow(10.0, -0.025 * static_cast<double>(level))));
}

// Suspends a sound that is out of range or has no listener room, but keeps one that is merely too
// quiet running at gain 0. Between rooms it searches anew from the actual points, which rewrites
// the stored route and hop of that pair.
void KvRoomGraph::UpdateSoundOcclusion(IOruSoundObject& sound, bool checkOutdoor,
                                       const KvSoundListener& observed) {
    KvEffectParams& params = sound.GetParams();
    KvSimRoom* listenerRoom = nullptr;
    KvVector3 listener;
    if (gIOruSoundMgr->IsListenerDetached()) {
        listener = gIOruSoundMgr->GetListenerPosition();
        listenerRoom = gKvSimScene ? gKvSimScene->FindRoomAt(listener) : nullptr;
    } else {
        listenerRoom = observed.mRoom;
        listener = observed.mPosition;
        // Comes before the room test, so the observed soldier's own sounds play at full gain even
        // when he is in no room.
        if (params.mOwner && params.mOwner == observed.mController) {
            SoundSwitchOn(sound, 1.0f);
            return;
        }
    }
    if (!listenerRoom) {
        sound.SetSuspended(true);
        return;
    }
    const KvVector3& source = params.mSourcePosition;
    const float distance = (listener - source).Length();
    if (!(distance < params.mMaxDistance)) {
        sound.SetSuspended(true);
        return;
    }
    if (checkOutdoor && listenerRoom->IsOutdoor()) {
        SoundSwitchOn(sound, 1.0f);
        return;
    }
    // The answer is kept in the sound's parameters, even when no room was found, so later calls
    // need not search the scene again.
    if (params.mSourceRoomId == kSoundRoomNotLookedUp) {
        const KvSimRoom* found = gKvSimScene ? gKvSimScene->FindRoomAt(source) : nullptr;
        params.mSourceRoomId = found ? found->mId : kSoundRoomNone;
    }
    KvSimRoom* sourceRoom = nullptr;
    if (params.mSourceRoomId != kSoundRoomNone && gKvSimScene) {
        sourceRoom = gKvSimScene->FindRoomById(params.mSourceRoomId);
    }
    // Near a doorway the source's stored room can be the neighbour although the listener's room
    // contains the point too. Taking them as one room spares the sound a portal cost.
    if (sourceRoom != listenerRoom && distance <= kSoundSameRoomDistance &&
        listenerRoom->ContainsPoint(source)) {
        sourceRoom = listenerRoom;
    }
    const float reference = params.mReferenceDistance;
    PortalPairInfo way;
    if (!sourceRoom || sourceRoom == listenerRoom) {
        if (distance > kSoundShortestLeg) {
            way = sourceRoom ? RoomLeg(sourceRoom, source, listener, distance)
                             : RoomLeg(listenerRoom, listener, source, distance);
        }
        // With the source in no known room, an indoor listener hears it at least 12 dB down: 1200
        // gives a gain of 10^-0.3, about 0.50.
        if (!sourceRoom && !listenerRoom->IsOutdoor() && way.mPortalCost < kSoundNoRoomCost) {
            way.mPortalCost = kSoundNoRoomCost;
        }
    } else {
        const int32_t from = GraphIndex(sourceRoom);
        const int32_t to = GraphIndex(listenerRoom);
        if (FindRoute(from, to, source, listener, reference)) {
            way = GetPair(from, to)->mHop;
        } else {
            // 10000 alone exceeds the limit of 8000 below, so a missing route ends in gain 0, not
            // in suspension.
            way.mPortalCost = kRoomGraphNoRoute;
        }
    }
    // The way round can be too long although the straight distance was not, as with 15 straight,
    // 25 by the route and a maximum of 20.
    if (!(way.mDistance < params.mMaxDistance)) {
        sound.SetSuspended(true);
        return;
    }
    if (KvSoundAttenuation(way.mDistance, reference) + way.mPenalty + way.mPortalCost > kSoundUnheardTotal) {
        SoundSwitchOn(sound, 0.0f);
        return;
    }
    // Only the detour is charged to the gain: 10 straight, 30 by the route and a reference of 10
    // leave 20, which costs 602.
    const float excess = way.mDistance - distance;
    int32_t sum = way.mPenalty + way.mPortalCost;
    if (excess > 0.0f) {
        sum += KvSoundAttenuation(excess, reference);
    }
    // The division drops fractions of a decibel: 602 becomes -6 and a gain of about 0.71, while an
    // open door's 50 becomes 0 and full gain.
    const int32_t decibels = -(sum / 100);
    const float gain =
        decibels == 0 ? 1.0f : SoundClampGain(static_cast<float>(std::pow(10.0, 0.025 * decibels)));
    SoundSwitchOn(sound, gain);
}
