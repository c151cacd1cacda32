/*
 * Runs a lamp that looks for humans in its beam and turns to follow one of them. Update drives it
 * by mode: in the default mode the lamp plays its animation, and the machine that owns the server
 * group scans the nearby rooms. A scan that finds someone posts a track message, and HandleTrack
 * stores the target's ID and starts the chase. From then on TurnTowards steers the tracking node
 * by yaw and pitch, through tracking, lost and returning, until the lamp is back at its rest
 * point. Angles are in radians, relative to the frame from GetBaseFrame.
 */
#include "objects/scenery/sim_spotlight.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "foundation/maths/bounding_box.h"
#include "foundation/maths/maths.h"
#include "foundation/maths/segment.h"
#include "foundation/memory/class_ids.h"
#include "foundation/streams/binary_reader.h"
#include "foundation/streams/binary_writer.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/network_mgr_interface.h"
#include "framework/interfaces/simulation_mgr_interface.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "objects/human/sim_human.h"
#include "simulation/controllers/property_lines.h"
#include "world/primitives/hit_info.h"
#include "world/rooms/partition_group.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"

namespace {

// The same group number decides who scans, who receives the track message and whose track message
// is accepted, so these uses must stay in step.
constexpr uint8_t kSpotServerGroup = 1;
constexpr float kSpotDegrees = 3.14159265f / 180.0f;
constexpr int32_t kSpotBeamBone = 3;
constexpr uint32_t kSpotRayTypes = 0x410;
constexpr uint32_t kSpotRayMode = 4;

float SpotNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

// Without a clock this is 0, which makes the turn step in TurnTowards 0 as well, so the lamp holds
// its angles.
float SpotFrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

// Compares each axis with a small tolerance, because a closest point computed on a segment need
// not match the segment's end bit for bit.
bool SpotSame(const KvVector3& a, const KvVector3& b) {
    return std::fabs(a.x - b.x) <= 1e-6f && std::fabs(a.y - b.y) <= 1e-6f && std::fabs(a.z - b.z) <= 1e-6f;
}

// Only the server's scan locks a light on; a peer's 452 would aim every lamp at anybody.
bool SpotFromServer(const KvGameMessage* message) {
    // Local games and messages that did not come over the network pass at once; the sender is
    // compared with the group's owner just for the rest.
    if (gIOruNetworkMgr->IsLocalGame() || !message->IsFromNetwork() ||
        message->GetSender() == KvGroupOwner(kSpotServerGroup)) {
        return true;
    }
    KvLog("SimSpotlight: message ", static_cast<int32_t>(message->GetId()), " from system ID ",
          static_cast<int32_t>(message->GetSender()), " refused, only the server sends it");
    return false;
}

// The point that the lamp aims at and tests against the beam. The caller must pass a controller
// that is not null; one that is not a SimHuman is aimed at by its world position.
KvVector3 SpotBone(OruSimController* human) {
    auto* soldier = dynamic_cast<SimHuman*>(human);
    return soldier ? soldier->GetBonePosition(kSpotBeamBone) : human->GetWorldPosition();
}

// Moves `value` towards `target` by at most `step`.
float SpotApproach(float value, float target, float step) {
    if (std::fabs(value - target) <= step) {
        return target;
    }
    return value < target ? value + step : value - step;
}

} // namespace

void SimSpotlight::Initialize(KvObject* data) {
    SimDynamic::Initialize(data);
    InitializeTracking();
}

// Looks inside mSceneNode, so it must run after the base class has done its part, both in
// Initialize and in Read. Without a node named <tracking> the scene node itself is turned, and
// other methods compare the two pointers to tell these cases apart.
void SimSpotlight::InitializeTracking() {
    mTrackingNode = mSceneNode ? mSceneNode->FindNamedNode(KvString("<tracking>")) : nullptr;
    if (!mTrackingNode) {
        mTrackingNode = mSceneNode;
    }
    if (!mTrackingNode) {
        return;
    }
    KvString line;
    const KvString key("basedirection");
    if (FindPropertyLine(key, mTrackingNode->GetPropertyText(), line, 0)) {
        ReadBaseDirection(line);
    }
}

// Reads up to three bracketed numbers in degrees, in the order yaw limit, lowest pitch, highest
// pitch, and stores them in radians. "(90) (-45) (30)" gives about 1.571, -0.785 and 0.524. The
// yaw limit is a single number because TurnTowards applies it to both sides.
void SimSpotlight::ReadBaseDirection(const KvString& text) {
    const char* s = text.Chars();
    if (!s) {
        return;
    }
    float* limits[] = {&mYawLimit, &mLowestPitch, &mHighestPitch};
    const char* open = s;
    const char* close = s;
    for (int i = 0; i < 3; ++i) {
        // From the second round on, the search starts one character past the previous bracket;
        // otherwise it would find the same bracket again.
        open = std::strchr(i == 0 ? open : open + 1, '(');
        if (!open) {
            return;
        }
        close = std::strchr(i == 0 ? close : close + 1, ')');
        if (!close || close < open) {
            return;
        }
        char* end = nullptr;
        const float degrees = std::strtof(open + 1, &end);
        // strtof leaves end at its starting point when it could read no number, which tells an
        // empty bracket from a real 0.
        if (end == open + 1 || !std::isfinite(degrees)) {
            KvLog("SimSpotlight: the basedirection of [", KvSimController::mName,
                  "] holds no number, its limits stay");
            return;
        }
        *limits[i] = degrees * kSpotDegrees;
    }
}

void SimSpotlight::ResetForMission() {
    SimDynamic::ResetForMission();
    ForgetTrack();
}

// -1 stands for nobody: GetTrackedController returns null for a negative ID.
void SimSpotlight::ForgetTrack() {
    mTrackedId = -1;
}

// Looks the target up by ID on each call instead of keeping a pointer, so a human who has been
// removed shows up as null. Update relies on this to end a chase.
OruSimController* SimSpotlight::GetTrackedController() const {
    if (mTrackedId < 0 || !gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(mTrackedId));
}

// Besides the base class's work, takes the beam's radius and range from the effect on the tracking
// node. Both are replaced together or not at all, so a bad value in one never leaves a mixed pair.
void SimSpotlight::FlushDeferredSounds() {
    SimDynamic::FlushDeferredSounds();
    float radius = mBeamRadius;
    float range = mRange;
    if (!gIOruEffectsMgr->GetLightInfo(mTrackingNode, radius, range)) {
        KvLog("SimSpotlight: Coundn't find effect projection on tracking node to get light info.", "\n");
        return;
    }
    // A beam of no size or no length would find nobody, ever: the defaults stay.
    if (!(radius > 0.0f) || !(range > 0.0f) || !std::isfinite(radius) || !std::isfinite(range)) {
        KvLog("SimSpotlight: the projection effect of [", KvSimController::mName, "] gives the beam radius ",
              radius, " and range ", range, "; the defaults stay");
        return;
    }
    mBeamRadius = radius;
    mRange = range;
}

// The frame in which yaw and pitch are measured. A separate tracking node turns relative to the
// object, so the object's orientation is the base; when the scene node itself is turned, its local
// orientation is used as the world one and the base is the identity.
KvQuaternion SimSpotlight::GetBaseFrame() {
    return mTrackingNode && mTrackingNode != mSceneNode ? GetWorldOrientation() : KvQuaternion();
}

KvVector3 SimSpotlight::GetBeamStart() {
    if (!mTrackingNode || mTrackingNode == mSceneNode) {
        return GetWorldPosition();
    }
    KvVector3 offset;
    // The node's position is local to the object, so it is scaled first, then rotated, and then
    // added to the object's world position.
    GetWorldOrientation().RotateVector(offset, mTrackingNode->GetLocalPosition() * GetWorldScale());
    return GetWorldPosition() + offset;
}

KvVector3 SimSpotlight::GetBeamForward() {
    const KvQuaternion local = mTrackingNode ? mTrackingNode->GetLocalOrientation() : KvQuaternion();
    KvQuaternion world;
    if (mTrackingNode && mTrackingNode != mSceneNode) {
        QuaternionMultiply(world, GetWorldOrientation(), local);
    } else {
        world = local;
    }
    KvVector3 forward;
    // The beam leaves along the node's local +X axis. AnglesOf measures from the same axis, so yaw
    // 0 and pitch 0 mean straight ahead.
    world.RotateVector(forward, KvVector3(1.0f, 0.0f, 0.0f));
    return forward;
}

// Turns a world direction into yaw and pitch in the base frame; the direction need not have unit
// length. With an identity base, (1, 1, 0) gives yaw 0.785 and pitch 0, and (1, 0, -1) gives yaw 0
// and pitch -0.785.
void SimSpotlight::AnglesOf(const KvVector3& direction, float& yaw, float& pitch) {
    KvVector3 d = direction;
    KvVector3 local;
    GetBaseFrame().Conjugate().RotateVector(local, d);
    d = local;
    const float h2 = d.x * d.x + d.y * d.y;
    // Straight up or down has no heading, and normalising the flat part would divide by zero. Yaw
    // becomes 0 and pitch a quarter turn; a zero vector counts as up.
    if (!(h2 > 0.0f)) {
        yaw = 0.0f;
        pitch = d.z < 0.0f ? -1.5707963f : 1.5707963f;
        return;
    }
    const float inv = FastInvSqrt(h2);
    const KvVector2 h(d.x * inv, d.y * inv);
    yaw = AngleBetweenUnitVectors2D(h, KvVector2(1.0f, 0.0f));
    // The angle between two vectors carries no sign, so the side is taken from y here, and up or
    // down from z below.
    if (h.y < 0.0f) {
        yaw = -yaw;
    }
    const float length = d.Length();
    const KvVector3 unit = length > 0.0f ? d * (1.0f / length) : d;
    pitch = AngleBetweenUnitVectors(unit, KvVector3(h.x, h.y, 0.0f));
    if (unit.z < 0.0f) {
        pitch = -pitch;
    }
}

// Starts a chase. The message holds two longs, the lamp's ID and then the human's, in the order in
// which ScanForTarget adds them. A malformed or refused message, or a destroyed lamp, changes
// nothing.
void SimSpotlight::HandleTrack(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvLong, kClassId_KvLong}, "SimSpotlight::HandleTrack") ||
        !SpotFromServer(message) || IsDestroyed() || !LightState()) {
        return;
    }
    mTrackedId = message->GetParam(1)->GetLong();
    LightState()->SetMode(SimSpotlightState::kTracking);
    mLostTime = 0.0f;
    // Must be taken before the lamp starts turning: this is the spot the beam was on, and the
    // returning mode steers back to it.
    mRestPoint = GetBeamEnd();
    // Until now the animation may have posed the lamp, so the stored angles can be out of date.
    // Starting from the beam's present direction, clamped to the limits, lets the turn begin where
    // the lamp points.
    AnglesOf(GetBeamForward(), mYaw, mPitch);
    mYaw = mYaw < -mYawLimit ? -mYawLimit : (mYaw > mYawLimit ? mYawLimit : mYaw);
    mPitch = mPitch < mLowestPitch ? mLowestPitch : (mPitch > mHighestPitch ? mHighestPitch : mPitch);
}

// Turns one frame's step towards a world point and returns whether both angles have reached it
// within kAngleTolerance. withinLimits becomes false when a limit stopped the turn. The two
// results are separate: a clamped angle can still lie within the tolerance of its target.
bool SimSpotlight::TurnTowards(const KvVector3& point, bool& withinLimits) {
    float targetYaw = 0.0f;
    float targetPitch = 0.0f;
    AnglesOf(point - GetBeamStart(), targetYaw, targetPitch);
    const float step = SpotFrameTime() * kTurnRate;
    // Yaw moves along the number line and does not wrap: from 3.0 to -3.0 it goes through 0, the
    // front, and not across the back, where the limits may forbid it.
    mYaw = SpotApproach(mYaw, targetYaw, step);
    mPitch = SpotApproach(mPitch, targetPitch, step);
    withinLimits = true;
    if (mYaw < -mYawLimit || mYaw > mYawLimit) {
        mYaw = mYaw < -mYawLimit ? -mYawLimit : mYawLimit;
        withinLimits = false;
    }
    if (mPitch < mLowestPitch || mPitch > mHighestPitch) {
        mPitch = mPitch < mLowestPitch ? mLowestPitch : mHighestPitch;
        withinLimits = false;
    }
    if (mTrackingNode) {
        KvQuaternion rotation;
        // Pitch is applied first and yaw second. The pitch axis is -Y so that a positive pitch
        // raises the +X beam, which matches the sign that AnglesOf gives.
        QuaternionMultiply(rotation, KvQuaternion(KvVector3(0.0f, 0.0f, 1.0f), mYaw),
                           KvQuaternion(KvVector3(0.0f, -1.0f, 0.0f), mPitch));
        mTrackingNode->SetLocalTransform(mTrackingNode->GetLocalPosition(), rotation,
                                         mTrackingNode->GetLocalScale());
        MarkTransformDirty();
    }
    return std::fabs(mYaw - targetYaw) <= kAngleTolerance &&
           std::fabs(mPitch - targetPitch) <= kAngleTolerance;
}

// Tells whether a living human is inside the beam and in plain view. The caller chooses the
// radius: the scan uses the bare beam, while rechecks add a margin so that a human at the edge
// does not flip between found and lost.
bool SimSpotlight::IsHumanInBeam(OruSimController* human, float radius) {
    if (!human || human->IsDead()) {
        return false;
    }
    const KvVector3 b = SpotBone(human);
    const KvVector3 p = GetBeamStart();
    const KvVector3 e = GetBeamEnd();
    KvVector3 closest;
    if (KvSegment(p, e).DistanceSquaredToPoint(b, closest) > radius * radius) {
        return false;
    }
    // A closest point at either end means the human is beside or beyond that end, so the beam acts
    // as a cylinder with flat ends. For a beam from x 0 to 20 with radius 2, (10, 1.5, 0) passes,
    // while (21, 0, 0) is near enough but is refused here.
    if (SpotSame(closest, p) || SpotSame(closest, e)) {
        return false;
    }
    const KvVector3 toHuman = b - p;
    const float length = toHuman.Length();
    // The ray is cast through the lamp's room, so without one nobody is found. The length test
    // also keeps the division below from dividing by zero.
    if (!mRoom || !(length > 0.0f)) {
        return mRoom != nullptr;
    }
    // The human's own body stands at the end of the ray: it must not hide him. The mark passes the
    // ray through him only while the cast keeps its first stamp; a cast that starts over meets his
    // body first, and that still means nothing else stands in the way.
    human->mQueryStamp = gKvVoxelQueryStamps.mControllers + 1;
    KvRayHitInfo hit;
    return !mRoom->CastRay(KvRay(p, toHuman * (1.0f / length)), hit, length, this, kSpotRayTypes,
                           kSpotRayMode, 0) ||
           hit.mController == human;
}

bool SimSpotlight::PassesCompanyFilter(const OruSimController* human) const {
    // Off a served or joined game, and in games of mode 2, only the player's own side is found.
    const bool networked = KvHasCommandLineFlag(kStateFlag_Server | kStateFlag_Client | kStateFlag_AutoServe);
    const bool filtered = !networked || KvModeValue() == 2;
    if (!filtered) {
        return true;
    }
    const OruSimController* player = gIOruSimulationMgr->GetPlayerController();
    // With no player controller the comparison is against -1, so just humans whose company index
    // is -1 pass.
    return human->GetCompanyIndex() == (player ? player->GetCompanyIndex() : -1);
}

// Finds the nearest visible human in the beam and announces him by message. It does not change the
// mode itself; that happens in HandleTrack when the message arrives.
void SimSpotlight::ScanForTarget() {
    const float now = SpotNow();
    if (now - mLastScanTime < kScanInterval || !mRoom || !mRoom->mPartition) {
        return;
    }
    // Stamped before the search, so a scan that finds nobody also waits out the full interval.
    mLastScanTime = now;
    const KvVector3 p = GetBeamStart();
    const KvVector3 e = GetBeamEnd();
    KvVector3 up;
    KvVector3 right;
    KvQuaternion world;
    const KvQuaternion local = mTrackingNode ? mTrackingNode->GetLocalOrientation() : KvQuaternion();
    if (mTrackingNode && mTrackingNode != mSceneNode) {
        QuaternionMultiply(world, GetWorldOrientation(), local);
    } else {
        world = local;
    }
    world.RotateVector(up, KvVector3(0.0f, 0.0f, 1.0f));
    world.RotateVector(right, KvVector3(0.0f, -1.0f, 0.0f));
    const float r = mBeamRadius;
    KvBoundingBox box;
    box.Reset();
    // Grows the box around four points at each end of the beam. A level beam along X from 0 to 20
    // with radius 2 gives (0, -2, -2) to (20, 2, 2). The box just narrows down the voxels;
    // IsHumanInBeam makes the exact test.
    for (const KvVector3& end : {p, e}) {
        for (const KvVector3& side : {up * r, up * -r, right * r, right * -r}) {
            box.ExtendByPoint(end + side);
        }
    }

    // One list for every spotlight: the scan never nests.
    static std::vector<KvSimRoom*> sRooms;
    sRooms.clear();
    sRooms.push_back(mRoom);
    // Collects the rooms on the far side of portals that the box touches. Only the lamp's own room
    // is searched for portals, so the scan reaches one portal deep.
    for (KvVoxelIterator it = mRoom->mPartition->IterateBox(box.mMin, box.mMax); it.Current(); it.Advance()) {
        const KvVoxelList<uint16_t>& portals = it.Current()->mPortals;
        for (int32_t i = 0; i < portals.GetCount(); ++i) {
            const uint16_t index = portals[i];
            KvSimPortal* portal = index < mRoom->mPortals.GetCount() ? mRoom->mPortals[index] : nullptr;
            KvSimRoom* other = portal ? (portal->mRoomA == mRoom ? portal->mRoomB : portal->mRoomA) : nullptr;
            // A missing room counts as already listed, which keeps null out of the list.
            bool listed = other == nullptr;
            for (KvSimRoom* room : sRooms) {
                listed = listed || room == other;
            }
            if (!listed) {
                sRooms.push_back(other);
            }
        }
    }

    // A fresh stamp marks what this scan has visited, since one occupant can be linked from
    // several voxels. The lamp stamps itself too, so it is skipped.
    gKvVoxelQueryStamps.Next();
    const uint32_t stamp = gKvVoxelQueryStamps.mControllers;
    mQueryStamp = stamp;
    OruSimController* winner = nullptr;
    float best = 0.0f;
    for (KvSimRoom* room : sRooms) {
        if (!room->mPartition) {
            continue;
        }
        for (KvVoxelIterator it = room->mPartition->IterateBox(box.mMin, box.mMax); it.Current();
             it.Advance()) {
            for (KvVoxelControllerLink* link = it.Current()->mControllers.mFirst; link;
                 link = link->mNextOfVoxel) {
                KvVoxelOccupant* occupant = link->mController;
                if (!occupant || occupant->mQueryStamp == stamp) {
                    continue;
                }
                occupant->mQueryStamp = stamp;
                auto* human = dynamic_cast<OruSimController*>(occupant);
                if (!human || !human->IsHuman() || !PassesCompanyFilter(human)) {
                    continue;
                }
                const uint32_t kept = stamp;
                const bool inBeam = IsHumanInBeam(human, mBeamRadius);
                // IsHumanInBeam overwrites the human's stamp for its ray. Putting the scan's stamp
                // back keeps him from being tested again in the next voxel that holds him.
                human->mQueryStamp = kept;
                if (!inBeam) {
                    continue;
                }
                const float d2 = (human->GetWorldPosition() - p).LengthSquared();
                // Distance is squared and measured from the beam's start to the human's world
                // position. On a tie the later one wins.
                if (!winner || d2 <= best) {
                    winner = human;
                    best = d2;
                }
            }
        }
    }
    if (!winner) {
        return;
    }
    KvGameMessage* track = KvGameMessage::Create(kMsgID_SpotlightTrack);
    track->AddLong(GetId());
    track->AddLong(winner->GetId());
    track->SetRecipientsMode1(kSpotServerGroup);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kSpotServerGroup, track, 1);
    }
    // Gives up this method's own reference, whether or not the message was posted.
    track->RemoveRef();
}

// Runs one step of the mode machine. Decisions that depend on the limits, the loss timeout or
// arrival are left to the owner of the server group, while other machines still turn the lamp.
void SimSpotlight::Update() {
    if (IsDestroyed() || !mCurrentState || !mSceneNode) {
        return;
    }
    if (mFirstUpdatePending) {
        FlushDeferredSounds();
    }
    const float now = SpotNow();
    const bool authority = KvOwnsGroup(kSpotServerGroup);
    SimSpotlightState* state = LightState();
    const uint8_t previous = PreviousLightState()->GetMode();
    OruSimController* tracked = GetTrackedController();
    // Past this check the tracking and lost cases can use tracked without a null test. The switch
    // reads the mode again, so the lamp starts turning back in this same update.
    if ((state->GetMode() == SimSpotlightState::kTracking || state->GetMode() == SimSpotlightState::kLost) &&
        !tracked) {
        // The human it followed is gone from the game: the lamp turns back as after a long loss.
        state->SetMode(SimSpotlightState::kReturning);
        mLastTrackingTime = mLastTrackingTime > 0.0f ? mLastTrackingTime : now;
        SendEarly();
    }
    switch (state->GetMode()) {
    case SimSpotlightState::kTracking: {
        if (previous == SimSpotlightState::kTracking) {
            mLastTrackingTime = now;
        }
        bool within = true;
        TurnTowards(SpotBone(tracked), within);
        const bool recheck = now - mLastScanTime >= kRecheckInterval;
        if ((authority && !within) || (recheck && !IsHumanInBeam(tracked, mBeamRadius + kRecheckMargin))) {
            state->SetMode(SimSpotlightState::kLost);
            mLostTime = now;
            SendEarly();
        }
        break;
    }
    case SimSpotlightState::kLost:
        // Covers a mode that became lost outside this method. When the tracking case made the
        // change, the copy at the end has already set the previous mode to lost, and its mLostTime
        // stands.
        if (previous != SimSpotlightState::kLost) {
            mLostTime = now;
        }
        if (authority) {
            // The lamp stands still while the human is lost. Picking him up again bypasses
            // HandleTrack, so mRestPoint remains the spot from before the chase. A dead human
            // fails the beam test and runs into the timeout.
            if (now - mLastScanTime >= kRecheckInterval &&
                IsHumanInBeam(tracked, mBeamRadius + kRecheckMargin)) {
                state->SetMode(SimSpotlightState::kTracking);
                SendEarly();
            } else if (now - mLostTime >= kLostTimeout) {
                state->SetMode(SimSpotlightState::kReturning);
                SendEarly();
            }
        }
        break;
    case SimSpotlightState::kReturning: {
        bool within = true;
        const bool arrived = TurnTowards(mRestPoint, within);
        // A limit ends the return as well, because a rest point outside the limits could otherwise
        // never be reached.
        if (authority && (arrived || !within)) {
            state->SetMode(0);
            SendEarly();
            mAnimationStartTime += now - mLastTrackingTime;
            ForgetTrack();
        }
        break;
    }
    default:
        // For a machine whose mode was set to the default from outside Update. The owner did this
        // work in the returning case, and the copy at the end keeps it from being done twice.
        if (previous == SimSpotlightState::kReturning) {
            mAnimationStartTime += now - mLastTrackingTime;
            ForgetTrack();
        }
        SimDynamic::SetAnimationTime(now - mPausedTime);
        if (authority) {
            ScanForTarget();
        }
        break;
    }
    // Must come last: it makes the previous mode the one at the end of this update, so the next
    // update can notice a change made in between, such as the one by HandleTrack.
    mPreviousState->CopyFrom(*mCurrentState);
}

void SimSpotlight::RegisterHandlers() {
    SimDynamic::RegisterHandlers();
    RegisterObjectHandler<SimSpotlight>(kMsgID_SpotlightTrack, this, &SimSpotlight::HandleTrack);
}

void SimSpotlight::UnregisterHandlers() {
    UnregisterObjectHandler(kMsgID_SpotlightTrack);
    SimDynamic::UnregisterHandlers();
}

// The order is the record's format and must match Read value for value. The yaw and pitch limits
// are not written, because Read gets them again from the node's property text.
void SimSpotlight::Write(KvBinaryWriter& out) const {
    SimDynamic::Write(out);
    out.WriteF32(mYaw);
    out.WriteF32(mPitch);
    out.WriteF32(mRestPoint.x);
    out.WriteF32(mRestPoint.y);
    out.WriteF32(mRestPoint.z);
    out.WriteF32(mLastTrackingTime);
    out.WriteF32(mLostTime);
    out.WriteI32(mTrackedId);
    out.WriteF32(mBeamRadius);
    out.WriteF32(mRange);
}

// Reads everything into locals and checks it before assigning, so a damaged record leaves the
// values stored here as they were.
void SimSpotlight::Read(KvBinaryReader& in) {
    SimDynamic::Read(in);
    InitializeTracking();
    // In the order of Write: yaw, pitch, the rest point's x, y and z, the last tracking time, the
    // lost time.
    float v[7];
    for (float& f : v) {
        f = in.ReadF32();
    }
    const int32_t tracked = in.ReadI32();
    const float radius = in.ReadF32();
    const float range = in.ReadF32();
    if (!in.Ok()) {
        KvLog("SimSpotlight: damaged record in [", in.Source(), "] at offset ",
              static_cast<uint32_t>(in.Position()), ": the spotlight's fields end early");
        return;
    }
    for (const float f : v) {
        if (!std::isfinite(f)) {
            KvLog("SimSpotlight: damaged record in [", in.Source(), "] at offset ",
                  static_cast<uint32_t>(in.Position()), ": a spotlight value is not a number");
            in.SetFailed();
            return;
        }
    }
    if (!std::isfinite(radius) || !std::isfinite(range) || !(radius > 0.0f) || !(range > 0.0f)) {
        KvLog("SimSpotlight: damaged record in [", in.Source(), "] at offset ",
              static_cast<uint32_t>(in.Position()), ": the beam has no size");
        in.SetFailed();
        return;
    }
    mYaw = v[0];
    mPitch = v[1];
    mRestPoint = KvVector3(v[2], v[3], v[4]);
    mLastTrackingTime = v[5];
    mLostTime = v[6];
    mTrackedId = tracked;
    mBeamRadius = radius;
    mRange = range;
}
