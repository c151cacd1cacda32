/*
 * Runs a mission's life from reset to frame. Game messages and the game manager drive it: a reset
 * tears down the old mission and sets up the next, a message declares the simulation ready, and
 * then each unpaused mission frame passes through Run, with PrepareView drawing from the same
 * state. The controllers hang in a list between two sentinels that the update, detail and query
 * loops walk. Controllers leaving play and delayed explosions wait in queues that RunControllers
 * empties at fixed points, so the list does not change under a loop. Teardown has to precede
 * set-up, and controllers have to let go of their rooms before the scene is destroyed.
 */
#include "simulation/simulation_mgr.h"

#include <cmath>

#include "foundation/diagnostics/log_stream.h"
#include "foundation/diagnostics/memory_log.h"
#include "foundation/memory/typed_values.h"
#include "foundation/text/str_mgr.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/managers/game_mgr.h"
#include "framework/managers/state_flags.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_params.h"
#include "framework/messages/recipient_groups.h"
#include "framework/objects/clock.h"
#include "framework/objects/game_object_mgr.h"
#include "framework/objects/object_factory.h"
#include "simulation/awareness/awareness_mgr.h"
#include "simulation/camera/sim_camera.h"
#include "simulation/sim_mini_map.h"
#include "simulation/sim_object_classes.h"
#include "simulation/world_queries/obstacle_map.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"
#include "world/render/world_interface.h"
#include "world/scene/sim_scene.h"

OruSimulationMgr* gOruSimulationMgr = nullptr;

namespace {

// Serves both as the recipient group of the messages posted here and as the group whose owner acts
// for the whole game.
constexpr uint8_t kAllPlayersGroup = 1;
constexpr uint32_t kMajorStateInMission = 6;
constexpr float kDefaultRunSpeedFactor = 1.0f;
constexpr float kFarDistanceMargin = 10.0f;

// The human detail distances by detail level.
constexpr float kDetailDistances[3][3] = {{4.0f, 8.0f, 15.0f}, {8.0f, 13.0f, 18.0f}, {15.0f, 25.0f, 35.0f}};

// The classes whose creators the simulation registers, in its order.
constexpr uint16_t kCreatorOrder[OruSimulationMgr::kCreatorCount] = {
    59, 57, 58,  61,  62, 67, 68,  70,  71, 72, 73, 76, 77, 78, 79,
    81, 82, 166, 167, 83, 84, 173, 174, 85, 86, 87, 64, 65, 66, 80};

// Uses up the caller's reference: the message is released even when there is no message manager,
// so a caller must not touch it afterwards. Posting goes through the group's owner.
void PostToGroup(KvGameMessage* message, uint8_t mode) {
    message->SetRecipientsForGroup(kAllPlayersGroup, mode);
    if (gKvGameMessageMgr) {
        gKvGameMessageMgr->PostIfGroupOwner(kAllPlayersGroup, message, 0);
    }
    message->RemoveRef();
}

// Run uses this to choose between the mission frame and the bare framework update.
bool IsInMission() {
    return gIOruStateMgr->GetLevel3() == kMajorStateInMission;
}

} // namespace

// The sentinels point at each other while the list is empty. AppendController relies on this, as
// it writes through the tail's previous link without a null test.
OruSimulationMgr::OruSimulationMgr() : mControllerHead(KvString("")), mControllerTail(KvString("")) {
    mControllerHead.mNext = &mControllerTail;
    mControllerTail.mPrevious = &mControllerHead;
}

// The queues hold plain pointers without references, so they are emptied once the controllers have
// been released.
OruSimulationMgr::~OruSimulationMgr() {
    ClearPathRequests();
    ReleaseControllers();
    mRemovalQueue.RemoveAll();
    mTakeOutQueue.RemoveAll();
}

// Just stores the values and reports success; the limits on sizes and counts belong to
// RunVoxelPerformanceTest.
bool OruSimulationMgr::SetVoxelTest(float indoorStart, float indoorStep, float outdoorStart,
                                    float outdoorStep, int32_t increments, int32_t lineChecks, bool enabled) {
    mVoxelTest = {indoorStart, indoorStep, outdoorStart, outdoorStep, increments, lineChecks, enabled};
    return true;
}

int32_t OruSimulationMgr::Initialize() {
    const int32_t code = KvSimulationMgr::Initialize();
    mAwarenessMgr = std::make_unique<AwarenessMgr>();
    mMiniMap = std::make_unique<SimMiniMap>();
    RegisterConsoleCommands();
    SimCamera::RegisterConsoleCommands();
    SetInitialized(true);
    return code;
}

// Registration stops at the first non-zero code and returns it, leaving the handlers before it
// registered. Some ids share a handler, such as the three control messages and the three team
// choices. The array length is fixed by kHandlerCount: an extra entry would not compile, but a
// missing one would leave a zeroed entry that is still registered, so change the constant together
// with the table.
int32_t OruSimulationMgr::RegisterHandlers() {
    const struct {
        uint16_t mId;
        void (OruSimulationMgr::*mHandler)(KvGameMessage*);
    } handlers[kHandlerCount] = {
        {kMsgID_LoadMissionFile, &OruSimulationMgr::HandleLoadMission},
        {kMsgID_LoadEnvironment, &OruSimulationMgr::HandleLoadEnvironment},
        {kMsgID_LoadTOE, &OruSimulationMgr::HandleLoadTOE},
        {kMsgID_CreateMPToe, &OruSimulationMgr::HandleCreateMPToe},
        {kMsgID_HumanReplaced, &OruSimulationMgr::HandleHumanReplaced},
        {kMsgID_LoadMap, &OruSimulationMgr::HandleLoadMap},
        {kMsgID_AddSlot62, &OruSimulationMgr::HandleProcessorMessage},
        {kMsgID_ObstacleCapture, &OruSimulationMgr::HandleObstacleCapture},
        {kMsgID_GamePaused, &OruSimulationMgr::HandleObserverModeEntered},
        {kMsgID_GameResumed, &OruSimulationMgr::HandleObserverModeLeft},
        {kMsgID_MissionLoaded, &OruSimulationMgr::HandleControllerCount},
        {kMsgID_GameObjectCreated, &OruSimulationMgr::HandleObjectCreated},
        {kMsgID_DeleteGameObject, &OruSimulationMgr::HandleDeleteObject},
        {kMsgID_RemoveFromWorld, &OruSimulationMgr::HandleRemoveFromWorld},
        {kMsgID_RequestControl, &OruSimulationMgr::HandleControlTransfer},
        {kMsgID_PlayerTookSoldier, &OruSimulationMgr::HandleControlTransfer},
        {kMsgID_ControlledObject, &OruSimulationMgr::HandleControlTransfer},
        {kMsgID_ObserveHuman, &OruSimulationMgr::HandleObserveHuman},
        {kMsgID_SyncWaitFinished, &OruSimulationMgr::HandleWaitFinished},
        {kMsgID_FollowNextTeam, &OruSimulationMgr::HandleFollowNextTeam},
        {kMsgID_FollowPreviousTeam, &OruSimulationMgr::HandleFollowPreviousTeam},
        {kMsgID_FollowNextMember, &OruSimulationMgr::HandleFollowNextMember},
        {kMsgID_FollowPreviousMember, &OruSimulationMgr::HandleFollowPreviousMember},
        {kMsgID_FollowTeamAlpha, &OruSimulationMgr::HandleFollowTeam},
        {kMsgID_FollowTeamBravo, &OruSimulationMgr::HandleFollowTeam},
        {kMsgID_FollowTeamCharlie, &OruSimulationMgr::HandleFollowTeam},
        {kMsgID_MagazineChanged, &OruSimulationMgr::HandleMagazineChanged},
        {kMsgID_MagazineSelected, &OruSimulationMgr::HandleMagazineSelected},
        {kMsgID_ProjectileDetonation, &OruSimulationMgr::HandleProjectileDetonation},
        {kMsgID_ExplosiveDetonation, &OruSimulationMgr::HandleExplosiveDetonation},
        {kMsgID_Shot, &OruSimulationMgr::HandleShot},
        {kMsgID_SurfaceHit, &OruSimulationMgr::HandleSurfaceHit},
        {kMsgID_ControllerHit, &OruSimulationMgr::HandleControllerHit},
        {kMsgID_ShotMiss, &OruSimulationMgr::HandleShotMiss},
        {kMsgID_ImpactEffect, &OruSimulationMgr::HandleImpactEffect},
        {kMsgID_SoldierCasualty, &OruSimulationMgr::HandleCasualty},
        {kMsgID_StunEnd, &OruSimulationMgr::HandleStunEnd},
        {kMsgID_EmptyFourTwentyOne, &OruSimulationMgr::HandleObjectDamage},
        {kMsgID_VehicleCasualty, &OruSimulationMgr::HandleVehicleDamage},
        {kMsgID_ShotReport, &OruSimulationMgr::HandleShotReport},
        {kMsgID_BeginFiring, &OruSimulationMgr::HandleBeginFiring},
        {kMsgID_EndFiring, &OruSimulationMgr::HandleEndFiring},
        {kMsgID_ProjectileLaunch, &OruSimulationMgr::HandleProjectileLaunch},
        {kMsgID_ItemPlaced, &OruSimulationMgr::HandleItemPlaced},
        {kMsgID_UseTarget, &OruSimulationMgr::HandleUseTarget},
        {kMsgID_ViewDistance, &OruSimulationMgr::HandleProcessorMessage},
        {kMsgID_Skybox, &OruSimulationMgr::HandleSkybox},
        {kMsgID_Fog, &OruSimulationMgr::HandleFog},
        {kMsgID_SetMotionStyle, &OruSimulationMgr::HandleMotionStyle},
        {kMsgID_RespawnHuman, &OruSimulationMgr::HandleRespawnHuman},
        {kMsgID_KitChange, &OruSimulationMgr::HandleKitChange},
        {kMsgID_SpottingDistance, &OruSimulationMgr::HandleSpottingDistance},
        {kMsgID_SetSimFlag, &OruSimulationMgr::HandleSimFlag},
        {kMsgID_PlayerLeftGroup, &OruSimulationMgr::HandlePlayerStatus},
        {kMsgID_ProjectileSubstitute, &OruSimulationMgr::HandleProjectileSubstitute},
        {kMsgID_SetAttachedLight, &OruSimulationMgr::HandleAttachedLight},
    };
    for (const auto& entry : handlers) {
        if (int32_t code = RegisterHandler<OruSimulationMgr>(entry.mId, this, entry.mHandler, 0)) {
            return code;
        }
    }
    return 0;
}

// Having no object factory counts as success, so start-up goes on without creators.
int32_t OruSimulationMgr::RegisterCreators() {
    if (!gKvObjectFactory) {
        return 0;
    }
    for (uint16_t classId : kCreatorOrder) {
        // 67 was meant for a vehicle class but has always made a plain controller.
        KvObjectFactory::Creator creator = classId == 59 || classId == 67
                                               ? &OruSimController::CreateObject
                                               : gIOruSimObjectClasses->GetCreator(classId);
        // A class without a creator is passed over, and the rest are still registered.
        if (creator) {
            gKvObjectFactory->Register(classId, creator);
        }
    }
    return 0;
}

// RunFirstFrame sends this value in the multiplayer map check; 0 stands for no loaded scene.
uint32_t OruSimulationMgr::GetMapCheckValue() const {
    return gKvSimScene ? gKvSimScene->mMapHandle : 0;
}

void OruSimulationMgr::HandleProcessorMessage(KvGameMessage* message) {
    ProcessMessage(message);
}

void OruSimulationMgr::ProcessMessage(KvGameMessage* message) {
    if (!message) {
        return;
    }
    switch (message->GetId()) {
    case kMsgID_AddSlot62:
        // Opens the mission part of Run and the normal drawing in PrepareView. Shutdown closes it
        // again when it destroys the scene, while a quick reset leaves it open because the map
        // stays loaded.
        mSimulationReady = true;
        break;
    case kMsgID_ViewDistance:
        if (KvHasParams(message, {kClassId_KvFloat}, "OruSimulationMgr::ProcessMessage")) {
            // A view distance of 500 sets the far distance to 490.
            GetWorldInterface().SetFarDistance(message->GetParam(0)->GetFloat() - kFarDistanceMargin);
        }
        break;
    default:
        break;
    }
}

void OruSimulationMgr::HandleObstacleCapture(KvGameMessage* message) {
    if (!KvHasParams(message, {kClassId_KvBool}, "OruSimulationMgr::HandleObstacleCapture")) {
        return;
    }
    if (!mObstacleMap) {
        return;
    }
    if (message->GetParam(0)->GetBool()) {
        mObstacleMap->EnterFullView();
    } else {
        mObstacleMap->LeaveFullView();
    }
}

// On a display 800 wide the view starts at x = 640. An earlier view has to go through
// ReleaseViewObjects first, because nothing here unregisters its handlers before it is replaced.
void OruSimulationMgr::CreateObstacleMapView() {
    mObstacleMap = std::make_unique<OruObstacleMap>();
    mObstacleMap->SetSize(OruObstacleMap::kCornerSize, OruObstacleMap::kCornerSize);
    mObstacleMap->mViewX = static_cast<float>(gIOruDisplayMgr->GetWidth() - 160);
    mObstacleMap->mViewY = OruObstacleMap::kCornerPlace;
    mObstacleMap->RegisterHandlers();
}

void OruSimulationMgr::CreateViewObjects() {
    mSimCamera = std::make_unique<SimCamera>();
    mSimCamera->RegisterHandlers();
}

// Set-up for a full reset, run after Shutdown. The scene comes first because the later members
// work on it.
void OruSimulationMgr::Startup() {
    KvMemoryLog("OruSimulationMgr::Startup: Base simulation manager initialized");
    KvSimScene::Create();
    KvMemoryLog("OruSimulationMgr::Startup: Scene initialized");
    // The table is made anew because ReleaseControllers dropped the old one. QuickStartup has no
    // such step, as a quick reset keeps the table and the persistent controllers in it.
    mControllerTable = std::make_unique<ControllerTable>(KvString(""), nullptr, kControllerTableSize);
    KvMemoryLog("OruSimulationMgr::Startup: controller hash table created");
    CreateViewObjects();
    KvMemoryLog("OruSimulationMgr::Startup: sim camera created");
    CreateObstacleMapView();
    KvMemoryLog("OruSimulationMgr::Startup: obstacle map created");
    mAimTarget[0] = mAimTarget[1] = mAimTarget[2] = 0.0f;
    mAimTargetValid = false;
}

// Set-up for a quick reset: scene and name table are still there, so the surviving controllers are
// reset in place and just the view objects are rebuilt.
void OruSimulationMgr::QuickStartup() {
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        c->ResetForMission();
    }
    CreateViewObjects();
    KvMemoryLog("OruSimulationMgr::QuickStartup: sim camera created");
    CreateObstacleMapView();
    KvMemoryLog("OruSimulationMgr::QuickStartup: obstacle map created");
    mAimTarget[0] = mAimTarget[1] = mAimTarget[2] = 0.0f;
    mAimTargetValid = false;
}

void OruSimulationMgr::AppendController(OruSimController* controller) {
    // One non-null link means the controller is already in a list, since even a sole entry has
    // both sentinels as neighbours. Linking it again would corrupt the chain.
    if (!controller || controller->mNext || controller->mPrevious) {
        return;
    }
    // No reference is added here, so the one the list later drops has to be handed over by the
    // caller.
    controller->mPrevious = mControllerTail.mPrevious;
    controller->mNext = &mControllerTail;
    // Has to run before the tail's previous link is overwritten, because that link is the only way
    // to the old last entry.
    mControllerTail.mPrevious->mNext = controller;
    mControllerTail.mPrevious = controller;
}

void OruSimulationMgr::ReleaseControllers() {
    // The table goes first because it holds plain pointers to the controllers released below.
    mControllerTable.reset();
    OruSimController* c = mControllerHead.mNext;
    while (c && c != &mControllerTail) {
        // Read before RemoveRef, which may destroy the controller together with its links.
        OruSimController* next = c->mNext;
        // The scene goes after the list: an object that outlives it must not keep its room.
        c->SetRoom(nullptr);
        c->UnlinkFromVoxels();
        c->DetachFromPortals();
        c->mEyeRoom = nullptr;
        c->mLevel = nullptr;
        // Cleared links let a controller that someone else still references be appended again, and
        // keep it from pointing at neighbours that are gone.
        c->mNext = nullptr;
        c->mPrevious = nullptr;
        c->RemoveRef();
        c = next;
    }
    // The loop cleared the entries' own links but not the sentinels', which still point at
    // released controllers until here.
    mControllerHead.mNext = &mControllerTail;
    mControllerTail.mPrevious = &mControllerHead;
    mControllerCount = 0;
}

// Clears out what belonged to the old mission and leaves the persistent controllers listed and in
// the table. Each one leaves its room and voxels before the list gives up its reference.
void OruSimulationMgr::RemoveTransientControllers() {
    OruSimController* c = mControllerHead.mNext;
    while (c && c != &mControllerTail) {
        OruSimController* next = c->mNext;
        if (!c->IsPersistent()) {
            c->ResetForMission();
            c->SetRoom(nullptr);
            c->UnlinkFromVoxels();
            // Taken before RemoveController, which may drop the last reference, as the delete
            // message still needs the id.
            const int32_t id = c->GetId();
            RemoveController(c);
            KvGameMessage* remove = KvGameMessage::Create(kMsgID_DeleteGameObjectNow);
            remove->AddLong(id);
            PostToGroup(remove, 0);
        }
        c = next;
    }
    // This is the running number handed to soldiers and vehicles, not the length of the list, so
    // it restarts at 0 even though persistent controllers remain.
    mControllerCount = 0;
}

// Handlers are unregistered before their object is destroyed, so no message can reach a dead one.
// Calling this twice is harmless, as the pointers are null the second time.
void OruSimulationMgr::ReleaseViewObjects() {
    if (mObstacleMap) {
        mObstacleMap->UnregisterHandlers();
        mObstacleMap.reset();
    }
    if (mSimCamera) {
        mSimCamera->UnregisterHandlers();
        mSimCamera.reset();
    }
}

void OruSimulationMgr::Shutdown() {
    KvMemoryLog("OruSimulationMgr::Shutdown: preparing to shut down");
    // The searches walk the scene's levels, which go below.
    CancelPath();
    ReleaseControllers();
    ReleaseViewObjects();
    // The room graph is built from the scene, so it is released while the scene still exists.
    if (mAwarenessMgr) {
        mAwarenessMgr->GetRoomGraph().Release();
        mAwarenessMgr->Reset();
    }
    if (!IsTerminated()) {
        // The call names the base class on purpose: this class's own Terminate calls Shutdown and
        // would recurse without end.
        KvManager::Terminate();
    } else if (GetGameObjectMgr()) {
        // Every mission's full reset has run the terminate above already, so the exit after a
        // mission would keep the game objects past the scenes, whose world objects and rooms
        // they still hold.
        GetGameObjectMgr()->AsManager()->Terminate();
    }
    // Without a scene there is no map to forget, so the map name and the ready flag are touched
    // only when one was loaded.
    if (gKvSimScene) {
        KvSimScene::Destroy();
        GetWorldInterface().DestroyWorldScene();
        gIOruStateMgr->ClearMapName();
        mSimulationReady = false;
    }
    mExplosionStamp = 0;
    mPendingExplosions.SetSize(0);
    // The queued pointers refer to controllers released above; left in place, the next
    // RunControllers would use them.
    mTakeOutQueue.RemoveAll();
    mRemovalQueue.RemoveAll();
    mSwitchingEnabled = true;
    mWaypointPoints.SetSize(0);
    KvMemoryLog("OruSimulationMgr::Shutdown: done shutting down");
}

// Ends a mission but keeps the map: the scene, the name table, the persistent controllers and the
// ready flag all stay.
void OruSimulationMgr::QuickShutdown() {
    KvMemoryLog("OruSimulationMgr::QuickShutdown: preparing to shutdown");
    mMessage21Enabled = 1;
    mPlacedMarkers.clear();
    RemoveTransientControllers();
    ReleaseViewObjects();
    if (mAwarenessMgr) {
        mAwarenessMgr->GetRoomGraph().Release();
        mAwarenessMgr->Reset();
    }
    // The scene's own mission state is reset by its quick build once the scene has one.
    KvMemoryLog("OruSimulationMgr::QuickShutdown: done shutting down");
    mSwitchingEnabled = true;
    mExplosionStamp = 0;
    mPendingExplosions.SetSize(0);
    mWaypointPoints.SetSize(0);
    // Transient controllers may have been waiting here when they were removed above, so the
    // pointers must not reach the next frame.
    mTakeOutQueue.RemoveAll();
    mRemovalQueue.RemoveAll();
}

void OruSimulationMgr::ResetMission(bool quick) {
    KvSimulationMgr::ResetMission(quick);
    // Clearing both flags makes Run go through RunFirstFrame and RunSecondFrame again for the new
    // mission.
    mMissionStarted = false;
    mFirstFrameDone = false;
    mRunSpeedFactor = kDefaultRunSpeedFactor;
    // The cache maps soldier ids to their leaders' ids, which do not carry over to another
    // mission.
    mLeaderCache.clear();
    if (quick) {
        QuickShutdown();
        QuickStartup();
    } else {
        Shutdown();
        Startup();
    }
}

// The fire time is an absolute game time, not a delay. The position is copied, but the room is
// kept as a pointer and has to live until the blast; both shutdowns empty the queue. Entries stay
// in the order they were added, not sorted by time.
void OruSimulationMgr::CreateGeneralExplosion(float fireTime, int32_t index, const float position[3],
                                              KvSimRoom* room) {
    PendingExplosion explosion;
    explosion.mFireTime = fireTime;
    explosion.mIndex = index;
    for (int32_t i = 0; i < 3; ++i) {
        explosion.mPosition[i] = position[i];
    }
    explosion.mRoom = room;
    mPendingExplosions.Add(explosion);
}

void OruSimulationMgr::Run() {
    const float step = gKvClock ? gKvClock->GetGameFrameTime() : 0.0f;
    // A paused clock gives a step of about 0 and skips the whole frame, the framework's update
    // included. Having no clock counts as paused.
    if (std::fabs(step) <= kPausedStep) {
        return;
    }
    if (!IsInMission()) {
        KvSimulationMgr::Update();
        return;
    }
    // The load starts once both the mission and the TOE flag are set: the mission is announced
    // first, then its file is requested.
    if (gIOruStateMgr->IsModeFlagSet(kStateFlag_Mission) && gIOruStateMgr->IsModeFlagSet(kStateFlag_TOE)) {
        const KvString mission = gIOruStateMgr->GetMissionFileName().GetPath();
        KvGameMessage* announce = KvGameMessage::Create(kMsgID_LoadMission);
        announce->AddStr(mission.Chars());
        announce->AddBool(false);
        PostToGroup(announce, 0);
        // Clearing the flag makes this a one-time step; otherwise the load would be requested
        // again on each frame.
        gIOruStateMgr->SetModeFlag(kStateFlag_Mission, false);
        KvGameMessage* load = KvGameMessage::Create(kMsgID_LoadMissionFile);
        load->AddStr(mission.Chars());
        PostToGroup(load, 0);
    }
    // Until the map is ready even the framework's update is held back.
    if (!mSimulationReady) {
        return;
    }
    // The two opening steps fall on separate frames: the first sets mMissionStarted, so the second
    // runs on the next frame that gets this far.
    if (!mMissionStarted) {
        RunFirstFrame();
    } else if (!mFirstFrameDone) {
        RunSecondFrame();
    }
    if (AreObjectsActive()) {
        RunControllers();
    }
    KvSimulationMgr::Update();
}

void OruSimulationMgr::RunFirstFrame() {
    mMissionStarted = true;
    if (gIOruStateMgr->IsMultiplayer()) {
        KvGameMessage* input = KvGameMessage::Create(kMsgID_InputMissionStart);
        input->AddBool(true);
        KvPostToLocalPlayer(input);
        KvGameMessage* check = KvGameMessage::Create(kMsgID_MapCheck);
        check->AddULong(GetMapCheckValue());
        // This message has its own recipient mode and is posted directly, not through the group's
        // owner, so each machine sends its own map value. That is why it is also released by hand.
        check->SetRecipientsMode2(kAllPlayersGroup);
        if (gKvGameMessageMgr) {
            gKvGameMessageMgr->Post(check, 0);
        }
        check->RemoveRef();
    }
    if (mSimCamera) {
        mSimCamera->Update();
    }
    // The soldiers' reload joins when the soldier class is built: no controller is a human yet.
    const uint32_t controlled = gIOruStateMgr->GetControlledObjectId();
    // All bits set means that the player controls no object.
    if (controlled != 0xFFFFFFFFu && gKvGameObjectMgr) {
        auto* controller =
            dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(static_cast<int32_t>(controlled)));
        // An id that names no controller, or a controller that is not a soldier, ends in null and
        // asks for no reload.
        if (ISimHuman* human = controller ? controller->GetHuman() : nullptr) {
            human->RequestReload();
        }
    }
}

void OruSimulationMgr::RunSecondFrame() {
    if (gIOruStateMgr->IsMultiplayer()) {
        KvWString text;
        if (KvStrMgr* strings = GetStrMgr()) {
            strings->GetString(text, kWaitingForPlayersTextId);
        }
        KvGameMessage* status = KvGameMessage::Create(kMsgID_StatusLine);
        status->AddUInt(0xFFFFFFFFu);
        const KvString narrow = text.ToKvString();
        status->AddStr(narrow.Chars() ? narrow.Chars() : "");
        status->AddFloat(60.0f);
        status->AddBool(false);
        status->AddBool(false);
        KvPostToLocalPlayer(status);
    }
    // Set before the ownership test, so machines that do not own the group finish this step too.
    // Otherwise they would repeat it, and the status line, each frame.
    mFirstFrameDone = true;
    if (!KvOwnsGroup(kAllPlayersGroup)) {
        return;
    }
    // From here on only the group's owner acts: it announces who took the controlled soldier, then
    // opens the wait for the synchronised start.
    const uint32_t controlled = gIOruStateMgr->GetControlledObjectId();
    if (controlled != 0xFFFFFFFFu) {
        KvGameMessage* took = KvGameMessage::Create(kMsgID_PlayerTookSoldier);
        took->AddParam(KvChar::CreateWith(KvGroupOwner(kAllPlayersGroup)));
        took->AddLong(static_cast<int32_t>(controlled));
        took->AddLong(-1);
        took->AddBool(false);
        PostToGroup(took, 1);
    }
    KvGameMessage* wait = KvGameMessage::Create(kMsgID_OpenSyncWait);
    wait->AddInt(1);
    wait->AddInt(1);
    wait->AddULong(kMissionStartWaitCode);
    wait->AddFloat(60.0f);
    wait->AddBool(true);
    PostToGroup(wait, 0);
}

// The order within the frame matters: due blasts, controller updates, the camera, the two queues,
// awareness, the aim target and last the mini map. Later steps thus work on this frame's positions
// and on a world that departed controllers have already left.
void OruSimulationMgr::RunControllers() {
    const float now = gKvClock ? gKvClock->GetGameTime() : 0.0f;
    for (int32_t i = 0; i < mPendingExplosions.GetCount();) {
        // The index moves on only past entries that are not due, as removing one shifts the next
        // into its place. With fire times 5, 3 and 9 at time 6, index 0 fires twice, for 5 and
        // then 3, and 9 stays.
        if (mPendingExplosions[i].mFireTime > now) {
            ++i;
            continue;
        }
        ++mExplosionStamp;
        // The entry is copied and taken out before its blast spreads, so the queue is consistent
        // if the blast adds to it.
        const PendingExplosion due = mPendingExplosions[i];
        for (int32_t j = i + 1; j < mPendingExplosions.GetCount(); ++j) {
            mPendingExplosions[j - 1] = mPendingExplosions[j];
        }
        mPendingExplosions.SetSize(mPendingExplosions.GetCount() - 1);
        SpreadBlast(due);
    }
    // The next link is read after Update, so a controller must not be unlinked during its own
    // update. Departures go through the queues below for this reason.
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (!c->IsRemoved()) {
            c->Update();
        }
    }
    if (mSimCamera) {
        mSimCamera->Update();
    }
    OruSimController* controller = nullptr;
    // A take-out leaves the controller listed and merely removes it from its room and voxels. This
    // queue goes first because a removal may drop the last reference to a controller waiting in
    // both.
    while (mTakeOutQueue.PopFront(controller)) {
        controller->SetRoom(nullptr);
        controller->UnlinkFromVoxels();
    }
    while (mRemovalQueue.PopFront(controller)) {
        controller->SetRoom(nullptr);
        controller->UnlinkFromVoxels();
        RemoveController(controller);
    }
    if (mAwarenessMgr) {
        mAwarenessMgr->GetRoomGraph().Update(gKvClock ? gKvClock->GetGameTime() : 0.0f);
        mAwarenessMgr->Update();
    }
    UpdateAimTarget();
    if (mMiniMap) {
        mMiniMap->Update();
    }
}

void OruSimulationMgr::PrepareView() {
    if (!mObstacleMap) {
        return;
    }
    // Tested ahead of the ready flag, so the full-window map is updated even before the simulation
    // is ready; nothing else is drawn then.
    if (mObstacleMap->IsFullView()) {
        mObstacleMap->Update();
        return;
    }
    if (!mSimulationReady) {
        return;
    }
    if (mSimCamera) {
        mSimCamera->PreRender();
    }
    // Comes after the camera's PreRender because the detail levels depend on the camera's
    // position, and before the controllers prepare to draw.
    HumanDetailPass();
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (!c->IsRemoved()) {
            c->PrepareToDraw();
        }
    }
    if (mSimCamera) {
        mSimCamera->Render();
        mSimCamera->PostRender();
    }
}

int32_t OruSimulationMgr::HumanDetailLevel(float distance, float zoom, int32_t detailLevel) {
    // The thresholds are tried from far to near, and a distance exactly on one falls to the nearer
    // level. At detail level 1 and zoom 2 the row 8, 13, 18 becomes 16, 26, 36, so a distance of
    // 30 gives 2, and so does 36.
    const float* row = kDetailDistances[detailLevel < 0 ? 0 : (detailLevel > 2 ? 2 : detailLevel)];
    if (distance > zoom * row[2]) {
        return 3;
    }
    if (distance > zoom * row[1]) {
        return 2;
    }
    return distance > zoom * row[0] ? 1 : 0;
}

// Appends to the caller's vector without clearing it, in list order.
void OruSimulationMgr::GetShooterTallies(std::vector<OruShooterTally>& out) const {
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr;
        if (human) {
            out.push_back(OruShooterTally{c->GetControllerId(), human->GetShooterRecord()});
        }
    }
}

// Also appends without clearing, so a caller reusing a vector has to empty it first.
void OruSimulationMgr::GetHumans(std::vector<ISimHuman*>& out) const {
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        if (ISimHuman* human = c->IsHuman() ? c->GetHuman() : nullptr) {
            out.push_back(human);
        }
    }
}

ISimHuman* OruSimulationMgr::GetHuman(int32_t objectId) const {
    // Looks the id up among all game objects, not in the controller list; an unknown id or an
    // object of another kind gives null.
    auto* controller =
        gKvGameObjectMgr ? dynamic_cast<OruSimController*>(gKvGameObjectMgr->GetObject(objectId)) : nullptr;
    return controller ? controller->GetHuman() : nullptr;
}

// The in-view and hidden tests of the soldiers' world objects and nodes join with the soldier
// class; until then every soldier in the list takes part.
void OruSimulationMgr::HumanDetailPass() {
    if (!mSimCamera) {
        return;
    }
    const float zoom = gIOruDisplayMgr->GetCameraZoom();
    for (OruSimController* c = mControllerHead.mNext; c && c != &mControllerTail; c = c->mNext) {
        // Controllers marked as removed stay linked until the frame's queues run, so they have to
        // be skipped here.
        ISimHuman* human = c->IsRemoved() ? nullptr : c->GetHuman();
        if (!human) {
            continue;
        }
        // Height counts too: an offset of 3, 4 and 12 is a distance of 13, which at detail level 1
        // and zoom 1 is not beyond the second threshold and gives level 1.
        const KvVector3 d = c->GetWorldPosition() - mSimCamera->GetPosition();
        human->SetDetailLevel(
            HumanDetailLevel(std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), zoom, mDetailLevel));
    }
}

// How far the soldiers see: the awareness sight checks read it.
void OruSimulationMgr::HandleSpottingDistance(KvGameMessage* message) {
    static const char* const kOrigin = "OruSimulationMgr::HandleSpottingDistance";
    // The parameter check runs first, so the float read below is known to be there; a message that
    // fails either test changes nothing.
    if (!KvHasParams(message, {kClassId_KvFloat}, kOrigin) ||
        !IsFromServer(message, "HandleSpottingDistance")) {
        return;
    }
    const float distance = message->GetParam(0)->GetFloat();
    // NaN, infinity and negative values are refused and the old distance stays in force; 0 is
    // accepted.
    if (!std::isfinite(distance) || distance < 0.0f) {
        KvLog(kOrigin, ": distance ", distance, " refused; kept ", mSpottingDistance);
        return;
    }
    mSpottingDistance = distance;
}
