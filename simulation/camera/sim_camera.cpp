/*
 * Turns the followed soldier's aim and the player's messages into a camera position, direction,
 * room and field of view, and hands them to the display manager. The message handlers change
 * stored state such as mode, zoom, keys and orientation; Update then places the camera for the
 * current mode, adds rumble and shake, and eases the field of view. Controllers are held as ids
 * and looked up at each use, so one that is gone reads as null. PreRender and PostRender go on
 * either side of Render, hiding the followed model in first person and showing it again. The
 * display manager must exist before the camera does.
 */
#include "simulation/camera/sim_camera.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/maths/angles.h"
#include "foundation/maths/random.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_handler.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "simulation/oru_sim_controller.h"
#include "simulation/shots/shot_messages.h"
#include "state/default_state_mgr.h"
#include "world/render/world_object.h"
#include "world/rooms/sim_portal.h"
#include "world/rooms/sim_room.h"
#include "world/rooms/voxel_contents.h"
#include "world/scene/sim_scene.h"

namespace {

constexpr const char* kCameraOrigin = "SimCamera::ProcessMessage";
const KvVector3 kWorldUp(0.0f, 0.0f, 1.0f);
// With x ahead and z up, right is minus y; Look pitches about this axis.
const KvVector3 kWorldRight(0.0f, -1.0f, 0.0f);
// Stands in as the up direction when the camera looks straight up or down, where world up would
// run along the view and fix no roll.
const KvVector3 kFallbackUp(0.0f, -1.0f, 0.0f);
constexpr float kTiny = 1e-6f;
constexpr float kEyeProbeHeight = 1.8f;
constexpr float kFloorClearance = 0.15f;
constexpr float kThirdPersonDistance = 2.75f;
constexpr float kCameraRadius = 0.3f;
constexpr uint32_t kPlaceAlongMode = 0xa18;
constexpr uint8_t kFollowGroup = 1;

// A negative id means nobody. The cast also gives null for an object that is not a controller, so
// callers have one case to check.
OruSimController* CameraLookUp(int32_t id) {
    if (id < 0 || !gKvGameObjectMgr) {
        return nullptr;
    }
    return dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(id));
}

int32_t CameraIdOf(const OruSimController* controller) {
    return controller ? controller->GetId() : -1;
}

// Values such as -1e-7 become plain 0, which keeps rounding noise out of the vector.
void CameraZeroTiny(KvVector3& v) {
    for (float* c : {&v.x, &v.y, &v.z}) {
        if (std::fabs(*c) <= kTiny) {
            *c = 0.0f;
        }
    }
}

void CameraPostFollowFlag(uint16_t id, int32_t objectId) {
    if (!gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(id);
    message->AddLong(objectId);
    message->SetRecipientsMode0(kFollowGroup);
    gKvGameMessageMgr->Post(message, 0);
    message->RemoveRef();
}

// These ids all go to ProcessMessage; one added here also needs a case there, or it is ignored.
const uint16_t kCameraMessages[] = {
    kMsgID_MoveForward,
    kMsgID_MoveBackward,
    kMsgID_SidestepLeft,
    kMsgID_SidestepRight,
    kMsgID_PeekLeft,
    kMsgID_PeekRight,
    kMsgID_TurnBy,
    kMsgID_PitchBy,
    kMsgID_ToggleCamera,
    kMsgID_GhostCamera,
    kMsgID_ObserverNightVision,
    kMsgID_RecordBookmarks,
    kMsgID_EditGhostAnchor,
    kMsgID_ExplosionEffect,
};
const uint16_t kZoomStepMessages[] = {kMsgID_AnalogZoomIn, kMsgID_AnalogZoomOut, kMsgID_ZoomStepIn,
                                      kMsgID_ZoomStepOut};
const uint16_t kZoomPresetMessages[] = {kMsgID_ZoomPresetIn, kMsgID_ZoomPresetOut};

} // namespace

SimCamera::SimCamera() : SimCamera(GetGlobalRandom()) {}

// The generator is kept by pointer, so it has to outlive the camera.
SimCamera::SimCamera(KvRandom& random) : mRandom(&random) {
    for (Oscillator& o : mMountBank) {
        // Adding two draws gathers the values round the middle: amplitudes run from 0 to 0.002 and
        // are mostly near 0.001. The order of the draws decides which number each field gets from
        // a seeded generator.
        o.mSideAmplitude = (mRandom->NextUnit() + mRandom->NextUnit()) * 0.001f;
        o.mSidePeriod = (mRandom->NextUnit() + mRandom->NextUnit()) * 0.005f;
        o.mUpAmplitude = (mRandom->NextUnit() + mRandom->NextUnit()) * 0.001f;
        o.mUpPeriod = (mRandom->NextUnit() + mRandom->NextUnit()) * 0.005f;
    }
    gIOruDisplayMgr->SetCameraPosition(KvVector3());
    gIOruDisplayMgr->SetCameraOrientation(KvQuaternion());
    gIOruDisplayMgr->SetFieldOfView(kDefaultFov);
    // The letterbox stays on until UpdateView first has a human to follow.
    gIOruDisplayMgr->SetLetterbox(true);
    gIOruDisplayMgr->CreateReticleView();
}

SimCamera::~SimCamera() {
    // Goes first, so that no message can reach a camera that is being taken apart.
    UnregisterHandlers();
    // The soldier must not stay frozen for a camera that is gone.
    gFreeCameraActive = false;
    gIOruDisplayMgr->ResetCamera();
}

void SimCamera::RegisterHandlers() {
    if (!gKvGameMessageMgr) {
        return;
    }
    for (uint16_t id : kCameraMessages) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<SimCamera>(this, &SimCamera::ProcessMessage), 0, 1);
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_ObservedObject, new KvGameMessageHandler<SimCamera>(this, &SimCamera::HandleFollow), 0, 1);
    for (uint16_t id : kZoomStepMessages) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<SimCamera>(this, &SimCamera::HandleZoomStep), 0, 1);
    }
    for (uint16_t id : kZoomPresetMessages) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<SimCamera>(this, &SimCamera::HandleZoomPreset), 0, 1);
    }
    // Covers both ends of the range, so the bookmark ids have to be consecutive.
    for (uint16_t id = kMsgID_CameraBookmarkFirst; id <= kMsgID_CameraBookmarkLast; ++id) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<SimCamera>(this, &SimCamera::HandleBookmark), 0, 1);
    }
    for (uint16_t id : {kMsgID_BookmarkPagePrevious, kMsgID_BookmarkPageNext}) {
        gKvGameMessageMgr->RegisterProcessor(
            id, new KvGameMessageHandler<SimCamera>(this, &SimCamera::HandleBookmarkPage), 0, 1);
    }
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_CameraAttach, new KvGameMessageHandler<SimCamera>(this, &SimCamera::HandleAttach), 0, 1);
    gKvGameMessageMgr->RegisterProcessor(
        kMsgID_CameraReanchor, new KvGameMessageHandler<SimCamera>(this, &SimCamera::HandleReanchor), 0, 1);
}

void SimCamera::UnregisterHandlers() {
    if (gKvGameMessageMgr) {
        // Every handler was made with this camera as its object, so one call by identity removes
        // them all.
        gKvGameMessageMgr->UnregisterObject(KvHandlerIdentity(this));
    }
}

bool SimCamera::IsObserving() {
    return gIOruStateMgr->IsObserverFlagSet();
}

bool SimCamera::IsDedicatedServer() {
    return gIOruStateMgr->IsModeFlagSet(kStateFlag_AutoServe);
}

float SimCamera::GameTime() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

float SimCamera::FrameTime() {
    return gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
}

void SimCamera::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    const bool freeMode = mMode >= kModeChase;
    // The test for a followed id keeps a message that carries -1 from matching when nobody is
    // followed.
    const bool forFollowed = mFollowedId >= 0 && message->GetParamLong(0) == mFollowedId;
    switch (id) {
    case kMsgID_MoveForward:
    case kMsgID_MoveBackward:
    case kMsgID_SidestepLeft:
    case kMsgID_SidestepRight:
    case kMsgID_PeekLeft:
    case kMsgID_PeekRight: {
        // In the free modes a key counts only if it comes for the followed soldier; in the other
        // modes it is taken from anyone.
        if (freeMode && !forFollowed) {
            return;
        }
        const uint8_t pressed = message->GetParamBool(1) ? 1 : 0;
        // The index relies on the four movement ids being consecutive in this order and on the
        // peek ids lying above them: the third id, two past the first, lands on the left key. The
        // peek keys serve as up and down.
        uint8_t* keys[] = {&mKeyForward, &mKeyBackward, &mKeyLeft, &mKeyRight};
        if (id <= kMsgID_SidestepRight) {
            *keys[id - kMsgID_MoveForward] = pressed;
        } else {
            (id == kMsgID_PeekLeft ? mKeyUp : mKeyDown) = pressed;
        }
        break;
    }
    case kMsgID_TurnBy:
    case kMsgID_PitchBy: {
        // The free modes ask for the followed soldier's id; the others allow turning only to an
        // observer.
        if (freeMode ? !forFollowed : !IsObserving()) {
            return;
        }
        // Each turn is multiplied onto the last orientation, so a single NaN or infinity would
        // stay in it for good.
        const KvObject* amount = message->GetParam(1);
        if (!amount || amount->GetClassId() != kClassId_KvFloat || !std::isfinite(amount->GetFloat())) {
            KvLog(kCameraOrigin, ": message ", id, " without a finite amount, dropped");
            return;
        }
        if (id == kMsgID_TurnBy) {
            Turn(amount->GetFloat());
        } else {
            Look(amount->GetFloat());
        }
        break;
    }
    case kMsgID_ToggleCamera: {
        // Only a true bool switches the view, so one press with its release moves on by one mode,
        // not two.
        const KvObject* pressed = message->GetParam(0);
        if (pressed && pressed->GetClassId() == kClassId_KvBool && message->GetParamBool(0)) {
            NextMode();
        }
        break;
    }
    case kMsgID_GhostCamera:
        // No zoom reset and no cut: the ghost camera keeps the view it takes over.
        if (mMode == kModeGhost) {
            // Leaves for first person, whatever mode the ghost camera was entered from.
            mMode = kModeFirstPerson;
            gFreeCameraActive = false;
        } else {
            mMode = kModeGhost;
            gFreeCameraActive = true;
        }
        break;
    case kMsgID_ObserverNightVision:
        // Flips on false, the opposite of the camera toggle above, which acts on true.
        if (!message->GetParamBool(0)) {
            mNightVision = mNightVision ? 0 : 1;
        }
        break;
    case kMsgID_EditGhostAnchor:
        if (!message->GetParamBool(0)) {
            mEditAnchor = mEditAnchor ? 0 : 1;
        }
        break;
    case kMsgID_RecordBookmarks:
        // Follows the value sent and does not flip.
        mRecordBookmarks = message->GetParamBool(0) ? 1 : 0;
        break;
    case kMsgID_ExplosionEffect: {
        KvVector3 point;
        if (!ShotReadVector(message, 0, point)) {
            KvLog(kCameraOrigin, ": explosion without a point, no shake");
            return;
        }
        // Measured from the camera, not the soldier. The strength falls in a straight line from
        // 0.1 at the blast to 0 at 30 units, so 15 units away gives 0.05.
        const KvVector3 d = point - mPosition;
        const float distance = std::sqrt(d.LengthSquared());
        if (distance < 30.0f) {
            Shake(0.1f * (30.0f - distance) / 30.0f, 1.0f, 0.1f);
        }
        break;
    }
    default:
        break;
    }
}

void SimCamera::HandleFollow(KvGameMessage* message) {
    if (!message || !message->GetParam(0)) {
        KvLog("SimCamera::HandleFollow: message without an object id, dropped");
        return;
    }
    const int32_t requested = message->GetParamLong(0);
    OruSimController* found = CameraLookUp(requested);
    // The old soldier's message goes out before SetFollowed replaces the id it carries. Asking
    // again for the same soldier still sends both messages, though SetFollowed then changes
    // nothing.
    if (GetFollowed()) {
        CameraPostFollowFlag(kMsgID_UseFlagOff, mFollowedId);
    }
    // An id that names no object leaves the camera following nobody.
    SetFollowed(found);
    if (GetFollowed()) {
        CameraPostFollowFlag(kMsgID_LocalSoldierChanged, requested);
    }
}

void SimCamera::HandleZoomStep(KvGameMessage* message) {
    if (!message) {
        return;
    }
    const uint16_t id = message->GetId();
    // The analog ids carry their pressed flag as the second parameter, the step ids as the first.
    const bool analog = id == kMsgID_AnalogZoomIn || id == kMsgID_AnalogZoomOut;
    if ((mMode < kModeChase && !IsObserving()) || !message->GetParamBool(analog ? 1 : 0)) {
        return;
    }
    if (id == kMsgID_AnalogZoomOut || id == kMsgID_ZoomStepOut) {
        // The lower limit keeps the zoom above zero, which matters because it is divided by here
        // and in Turn and Look.
        mZoom = std::fmax(mZoom - kZoomStep, kZoomStep);
    } else {
        mZoom = std::fmin(mZoom + kZoomStep, kMaxZoom);
    }
    // Zoom divides the tangent of the half angle, so the image grows in proportion. Were the
    // default 90 degrees, zoom 2 would give 2 * atan(0.5), about 53 degrees, and not 45.
    mTargetFov = 2.0f * std::atan(std::tan(kDefaultFov * 0.5f) / mZoom);
}

void SimCamera::HandleZoomPreset(KvGameMessage* message) {
    if (!message || (mMode < kModeChase && !IsObserving()) || !message->GetParamBool(0)) {
        return;
    }
    static constexpr float kPresets[] = {1.0f, 6.0f, 20.0f};
    if (message->GetId() == kMsgID_ZoomPresetIn) {
        // The smallest preset above the present zoom wins, and the starting value is the wrap: 3
        // goes to 6, 6 to 20, and 20 back to 1. The tolerance stops a zoom that is a rounding
        // error short of a preset from choosing that same preset.
        float next = kPresets[0];
        for (float preset : kPresets) {
            if (preset > mZoom + kZoomTolerance) {
                next = preset;
                break;
            }
        }
        mZoom = next;
    } else {
        // The mirror case, searched from the top so that the nearest lower preset is found: 20
        // goes to 6, 6 to 1, and 1 round to 20.
        float next = kPresets[2];
        for (int i = 2; i >= 0; --i) {
            if (kPresets[i] < mZoom - kZoomTolerance) {
                next = kPresets[i];
                break;
            }
        }
        mZoom = next;
    }
    mTargetFov = 2.0f * std::atan(std::tan(kDefaultFov * 0.5f) / mZoom);
}

void SimCamera::Turn(float amount) {
    if (mMode < kModeChase && !IsObserving()) {
        return;
    }
    // Dividing by the zoom keeps the image moving at a like speed: at zoom 20 a turn of 0.2
    // becomes 0.01.
    const KvQuaternion rotation(kWorldUp, amount / mZoom);
    KvQuaternion& target = mMode == kModeChase && mAttached ? mRelativeOrientation : mOrientation;
    // The rotation stands on the left and so turns about the world's up axis, whatever the pitch.
    // Look puts its rotation on the right, about the camera's own side axis; swapping either order
    // would let roll creep in. The result is written over an operand, which the multiply has to
    // allow.
    QuaternionMultiply(target, rotation, target);
}

void SimCamera::Look(float amount) {
    if (mMode < kModeChase && !IsObserving()) {
        return;
    }
    const KvQuaternion rotation(kWorldRight, -amount / mZoom);
    KvQuaternion& target = mMode == kModeChase && mAttached ? mRelativeOrientation : mOrientation;
    QuaternionMultiply(target, target, rotation);
}

void SimCamera::NextMode() {
    int32_t mode = mMode + 1;
    // Without the extra views the cycle wraps at 3, before the free modes; with them it wraps at
    // 5.
    if (mode >= (mExtraViews ? 5 : 3)) {
        mode = kModeFirstPerson;
    }
    // A player who neither observes nor has the extra views ends in first person, but SetMode
    // below still runs and asks for a cut.
    if (!IsObserving() && !mExtraViews) {
        mode = kModeFirstPerson;
    }
    SetMode(mode);
}

void SimCamera::SetMode(int32_t mode) {
    mMode = mode;
    gFreeCameraActive = mode >= kModeChase;
    // An observer, or a camera entering a free mode, keeps its zoom.
    if (mode < kModeChase && !IsObserving()) {
        mZoom = 1.0f;
    }
    mNeedCut = 1;
    mLastCutTime = 0.0f;
    mUp = kWorldUp;
}

void SimCamera::SetFollowed(OruSimController* controller) {
    const int32_t id = CameraIdOf(controller);
    // Following the same soldier again returns here, so it forces no cut.
    if (id == mFollowedId) {
        return;
    }
    mLastCutTime = 0.0f;
    mNeedCut = 1;
    mFollowedId = id;
}

OruSimController* SimCamera::GetFollowed() const {
    return CameraLookUp(mFollowedId);
}

void SimCamera::SetReticleSource(OruSimController* controller) {
    mReticleSourceId = CameraIdOf(controller);
}

OruSimController* SimCamera::GetReticleSource() const {
    return CameraLookUp(mReticleSourceId);
}

void SimCamera::SetAttachedTo(OruSimController* controller) {
    mAttachedId = CameraIdOf(controller);
    // The flag stays set if the controller later disappears; GetAttachedTo then returns null from
    // the lookup.
    mAttached = controller ? 1 : 0;
}

OruSimController* SimCamera::GetAttachedTo() const {
    return mAttached ? CameraLookUp(mAttachedId) : nullptr;
}

bool SimCamera::SetScene(KvSimScene* scene) {
    if (!scene) {
        return false;
    }
    gIOruDisplayMgr->AttachCameraToWorld();
    KvSimRoom* room = scene->FindRoomAt(mPosition);
    // A camera outside every room starts in the first one; a scene with no rooms fails.
    if (!room && scene->mRooms.GetCount() > 0) {
        room = scene->mRooms[0];
    }
    if (!room) {
        return false;
    }
    gIOruDisplayMgr->SetCameraRoom(room->mRenderRoom);
    mRoom = room;
    // The old position only chose the room. The camera then moves to the middle of that room's
    // box.
    mPosition = (room->mBounds.mMin + room->mBounds.mMax) * 0.5f;
    return true;
}

void SimCamera::Update() {
    ++mUpdateCount;
    // A dedicated server counts the update and goes no further.
    if (IsDedicatedServer()) {
        return;
    }
    const bool observing = IsObserving();
    if (mMode < kModeChase && !observing) {
        mFov = mTargetFov = kDefaultFov;
    }
    // Runs on every update, so chase and ghost modes last only for an observer or with the extra
    // views.
    if (!observing && !mExtraViews) {
        SetMode(kModeFirstPerson);
    }
    // Comes before the easing because first person may set both angles at once, which leaves
    // nothing to ease.
    UpdateView();
    if (mFov != mTargetFov) {
        mFov = StepAngleTowardsByHalfTangent(mFov, mTargetFov, kFovChangeRate, FrameTime());
    }
    gIOruDisplayMgr->SetFieldOfView(mFov);
    if (mRoom) {
        gIOruDisplayMgr->SetCameraRoom(mRoom->mRenderRoom);
    }
}

void SimCamera::UpdateView() {
    OruSimController* followed = GetFollowed();
    ISimHuman* human = followed ? followed->GetHuman() : nullptr;
    // With no human to follow, nothing is sent and the display keeps the last view it was given.
    if (!followed || !human) {
        return;
    }
    CameraZeroTiny(mViewAxis);
    CameraZeroTiny(mDirection);
    mViewAxis = followed->GetAimDirection();
    switch (mMode) {
    case kModeFirstPerson:
        UpdateFirstPerson(*followed, *human);
        break;
    case kModeThirdPerson:
        PlaceAlong(*followed, *human, human->GetEyePoint(), -mViewAxis, kThirdPersonDistance);
        break;
    case kModeCinema:
        UpdateCinema(*followed, *human);
        break;
    case kModeChase:
        UpdateChase();
        break;
    case kModeGhost:
        UpdateGhost();
        break;
    default:
        break;
    }
    // Rumble and shake come after the mode has placed the camera, since placing overwrites the
    // position, and before the result is sent.
    if (mRumbleOn) {
        UpdateRumble();
    }
    if (mShakeOn) {
        UpdateShake();
    }
    const bool vertical = std::fabs(mDirection.x) <= kTiny && std::fabs(mDirection.y) <= kTiny;
    gIOruDisplayMgr->SetCameraPosition(mPosition);
    gIOruDisplayMgr->SetCameraLookDirection(mDirection);
    gIOruDisplayMgr->SetCameraUpDirection(vertical ? kFallbackUp : mUp);
    gIOruDisplayMgr->SetLetterbox(false);
    if (mMode == kModeFirstPerson) {
        OruSimController* source = GetReticleSource();
        // The reticle uses the soldier set as its source, or the followed one when there is none.
        ISimHuman* aimer = source && source->GetHuman() ? source->GetHuman() : human;
        gIOruDisplayMgr->UpdateReticleView(aimer->GetAimSpreadFraction(), aimer->IsAimSettled());
    }
    if (gKvGameMessageMgr) {
        KvGameMessage* view = KvGameMessage::Create(kMsgID_CameraView);
        view->AddFloat3(mPosition.x, mPosition.y, mPosition.z);
        view->AddFloat3(mDirection.x, mDirection.y, mDirection.z);
        view->SetRecipient(KvLocalPlayerSlot());
        gKvGameMessageMgr->Post(view, 0);
        view->RemoveRef();
    }
}

void SimCamera::UpdateFirstPerson(OruSimController& followed, ISimHuman& human) {
    mDirection = mViewAxis;
    KvVector3 gunPoint;
    bool firing = false;
    // The gun is asked only when it is manned; if it then gives no camera point, the eye point is
    // used as for anyone else.
    const bool manning = human.IsManningGun() && human.GetMannedGunCamera(gunPoint, firing);
    if (manning) {
        mPosition = gunPoint;
        if (firing) {
            UpdateMountVibration();
        }
    } else {
        mPosition = human.GetEyePoint();
    }
    mRoom = human.GetViewPointRoom();
    // An observer keeps his own zoom, and a manned gun keeps the default angle that Update has
    // just set. An angle of zero from the soldier also means the default.
    if (!IsObserving() && !manning) {
        const float fov = human.GetCurrentFieldOfView();
        mFov = mTargetFov = fov > 0.0f ? fov : kDefaultFov;
    }
    if (!mRoom) {
        return;
    }
    // The search starts 1.8 above the feet and not at the eye, so a low eye does not change which
    // floor is found. With the floor at 0, an eye at 0.1 is raised to 0.15.
    const KvVector3 probe(mPosition.x, mPosition.y, followed.GetPosition().z + kEyeProbeHeight);
    const KvFloorTriangle* triangle = nullptr;
    float height = 0.0f;
    if (mRoom->FindFloorAt(probe, triangle, height) && mPosition.z < height + kFloorClearance) {
        mPosition.z = height + kFloorClearance;
    }
}

void SimCamera::PlaceAlong(OruSimController& followed, ISimHuman& human, const KvVector3& from,
                           const KvVector3& axis, float distance) {
    // The axis has to be of unit length for the distance to hold.
    const KvVector3 end = from + axis * distance;
    KvSimRoom* start = human.GetViewPointRoom();
    KvSimRoom* room = start;
    const KvSimPortal* lastPortal = nullptr;
    if (start) {
        KvHitInfo hit;
        const bool struck =
            start->SweepSphere(from, end, kCameraRadius, hit, &followed, kPlaceAlongMode, 0, 0);
        // The hit point lies on the surface, so the centre is set back by the radius: a wall at x
        // 5 facing minus x leaves the camera at 4.7.
        mPosition = struck ? hit.mPoint + hit.mNormal * kCameraRadius : end;
        for (int32_t i = 0; i < hit.mList.GetCount(); ++i) {
            const KvSimPortal* portal = hit.mList[i].mPortal;
            if (!portal) {
                continue;
            }
            lastPortal = portal;
            if (!struck) {
                // An unblocked sweep steps through each portal to its other side, so the room
                // follows the path. A portal with nothing beyond leaves the room as it is.
                KvSimRoom* beyond = portal->mRoomA == room ? portal->mRoomB : portal->mRoomA;
                room = beyond ? beyond : room;
            }
        }
        // A blocked sweep takes the room of the hit instead of the walk through the portals.
        if (struck && hit.mRoom) {
            room = hit.mRoom;
        }
    } else {
        mPosition = end;
    }
    // The sphere can touch a portal that its centre never passes. If the start and the camera lie
    // on the same side of the last portal's plane, say 2 and 0.1 in front, the product is positive
    // and the room goes back to the other side.
    if (room != start && lastPortal &&
        lastPortal->mPlane.SignedDistance(mPosition) * lastPortal->mPlane.SignedDistance(from) >= 0.0f) {
        room = lastPortal->mRoomA == room ? lastPortal->mRoomB : lastPortal->mRoomA;
    }
    mRoom = room;
    // The camera went out along the axis, so it looks back against it, towards the start.
    mDirection = mViewAxis = -axis;
}

void SimCamera::PreRender() {
    if (mMode == kModeFirstPerson) {
        OruSimController* followed = GetFollowed();
        if (IKvNode* node = followed ? followed->GetSceneNode() : nullptr) {
            // Remembers whether the model was showing, so that PostRender does not reveal one that
            // was already hidden.
            mModelWasShown = node->IsHidden() ? 0 : 1;
            node->SetHidden(true);
        }
    }
    gIOruDisplayMgr->ApplyCamera();
}

void SimCamera::Render() {
    if (IsDedicatedServer()) {
        gIOruDisplayMgr->RenderFrame(true);
        return;
    }
    OruSimController* followed = GetFollowed();
    ISimHuman* human = followed ? followed->GetHuman() : nullptr;
    if (human) {
        UpdateFireModeIndicator(*human);
    }
    // Passes true when no human is followed, as the server does above.
    gIOruDisplayMgr->RenderFrame(human == nullptr);
}

void SimCamera::PostRender() {
    // Mode and followed soldier have to stay the same between PreRender and this call, or the
    // hidden model is not shown again.
    if (mMode != kModeFirstPerson || mModelWasShown != 1) {
        return;
    }
    OruSimController* followed = GetFollowed();
    if (IKvNode* node = followed ? followed->GetSceneNode() : nullptr) {
        node->SetHidden(false);
    }
    // Cleared so that a second call without a new PreRender does nothing.
    mModelWasShown = 0;
}

void SimCamera::UpdateFireModeIndicator(ISimHuman& human) {
    gIOruDisplayMgr->SetWeaponPanelSelection(human.GetCurrentSlot(), human.GetFireModeKind());
}
