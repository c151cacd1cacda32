/*
 * Builds and tears down a soldier, and takes him from a creation message to a placed, animated
 * body. The constructor sets up his motion object and default item actions. Initialize then fills
 * in identity, posture and activation, loads the actor, and only then looks up room and level and
 * seeds the replicated state. Placement can stop early, which leaves a loaded soldier without a
 * place. Teardown takes models off their nodes before the nodes go back to the display manager.
 * Console switches and a few small state queries complete the code.
 */
#include "objects/human/sim_human.h"

#include <cmath>
#include <initializer_list>

#include "animation/human/human_motion.h"
#include "foundation/diagnostics/log_stream.h"
#include "foundation/memory/typed_values.h"
#include "framework/console/console_command.h"
#include "framework/interfaces/display_mgr_interface.h"
#include "framework/interfaces/effects_mgr_interface.h"
#include "framework/interfaces/sound_mgr_interface.h"
#include "framework/messages/game_message.h"
#include "framework/messages/message_ids.h"
#include "framework/messages/message_params.h"
#include "framework/objects/clock.h"
#include "framework/objects/network_status.h"
#include "simulation/sim_mini_map.h"
#include "state/default_state_mgr.h"
#include "world/render/world_object.h"
#include "world/rooms/sim_level.h"
#include "world/rooms/sim_room.h"
#include "world/scene/sim_scene.h"

bool SimHuman::sInterleave = false;
// A reference to the global, so the console toggle and whoever reads gShotDebugActive share one
// value.
bool& SimHuman::sShotDebug = gShotDebugActive;

namespace {

// Which of the interleaved frames the next soldier made takes.
uint32_t sHumansMade = 0;

// The humans' bit among the controller type bits.
constexpr uint32_t kHumanTypeBit = 16;
// Headings no larger than this, in radians, count as zero and get the exact x axis as their
// direction.
constexpr float kHeadingEpsilon = 1e-6f;

// Debug switches and values of the console that nothing else reads.
bool sShowMotions = false;
bool sShowFacing = false;
bool sShowGuns = false;
float sModelUpdateValues[3] = {};

// Flips the switch in place through the reference; the constant 1 is what each console handler
// passes back as its own result.
uint8_t ToggleSwitch(bool& value) {
    value = !value;
    return 1;
}

uint8_t ConsoleShowMotions(KvConsoleVariable*, int32_t, const char**) {
    return ToggleSwitch(sShowMotions);
}
uint8_t ConsoleShowFacing(KvConsoleVariable*, int32_t, const char**) {
    return ToggleSwitch(sShowFacing);
}
uint8_t ConsoleShowGuns(KvConsoleVariable*, int32_t, const char**) {
    return ToggleSwitch(sShowGuns);
}
uint8_t ConsoleInterleave(KvConsoleVariable*, int32_t, const char**) {
    return ToggleSwitch(SimHuman::sInterleave);
}
uint8_t ConsoleShotDebug(KvConsoleVariable*, int32_t, const char**) {
    return ToggleSwitch(SimHuman::sShotDebug);
}
// Out-of-range indices are clamped, not refused: arguments "7" and "0.5" put 0.5 in entry 2. Text
// that is no number reads as 0 for index and value alike, and with an argument missing nothing
// changes.
uint8_t ConsoleModelUpdate(KvConsoleVariable*, int32_t argc, const char** argv) {
    if (argc < 3 || !argv || !argv[1] || !argv[2]) {
        return 1;
    }
    int32_t index = std::atoi(argv[1]);
    index = index < 0 ? 0 : (index > 2 ? 2 : index);
    sModelUpdateValues[index] = static_cast<float>(std::atof(argv[2]));
    return 1;
}

// Reads as time zero while no clock exists, so callers need no check of their own.
float SoldierNow() {
    return gKvClock ? gKvClock->GetGameTime() : 0.0f;
}

} // namespace

// The array is sized by kHandlerCount, so an id added here needs that constant raised: one too
// many fails to compile, while one too few leaves a zero id at the end.
const uint16_t SimHuman::kHandlerIds[kHandlerCount] = {
    kMsgID_HumanState,
    kMsgID_SelectItem0,
    kMsgID_SelectItem1,
    kMsgID_SelectItem2,
    kMsgID_SelectItem3,
    kMsgID_SelectNextItem,
    kMsgID_ViewFlagChanged,
    kMsgID_BlocksHumans,
    kMsgID_UseItem,
    kMsgID_PerformAction,
    kMsgID_NextSelective,
    kMsgID_ChangeMagazine,
    kMsgID_MoveForward,
    kMsgID_MoveBackward,
    kMsgID_SidestepLeft,
    kMsgID_SidestepRight,
    kMsgID_TurnBy,
    kMsgID_PitchBy,
    kMsgID_MoveWithGait,
    kMsgID_SidestepWithGait,
    kMsgID_ToggleStance,
    kMsgID_Run,
    kMsgID_Shuffle,
    kMsgID_PeekLeft,
    kMsgID_PeekRight,
    kMsgID_WeaponZoomIn,
    kMsgID_WeaponZoomOut,
    kMsgID_AnalogZoomIn,
    kMsgID_AnalogZoomOut,
    kMsgID_LocalSoldierChanged,
    kMsgID_UseFlagOff,
    kMsgID_SetInventorySlot,
    kMsgID_InventoryIdle,
    kMsgID_SetKitFile,
    kMsgID_ReleaseAllControls,
    kMsgID_MountGun,
    kMsgID_LeaveGun,
    kMsgID_RefillInventory,
    kMsgID_SetKitName,
    kMsgID_BehaviourFlag,
};

SimHuman::SimHuman(const KvString& name) : OruSimController(name) {
    // The member array has no initializer of its own, so every entry needs a callable action
    // before anything is equipped.
    for (ItemAction& action : mItemActions) {
        action = &SimHuman::NoItemAction;
    }
    mCollisionTypeBits = kHumanTypeBit;
    mMotion = std::make_unique<HumanMotion>(this);
    mContactCount = 0;
    ++sHumansMade;
    // The counter has already been raised, so the first soldier gets slot 1, the second 0 and the
    // third 1, which splits soldiers evenly between the two frames.
    mInterleaveSlot = sHumansMade % kInterleaveDivisor;
}

SimHuman::~SimHuman() {
    ReleaseLight();
    mLightEffect = nullptr;
    for (KvRenderLayer*& texture : mHeadTextures) {
        gIOruDisplayMgr->ReleaseTexture(texture);
        texture = nullptr;
    }
    ReleaseLoopSounds();
    ReleaseSceneNodes();
}

void SimHuman::ReleaseSceneNodes() {
    // The world scene takes its objects with it when it goes before the soldier.
    if (mWorldObject && mKeepWorldObject == 0 && gKvSimScene) {
        // Reached only while the scene still exists and nothing asked to keep the world object;
        // otherwise the pointer must not be followed here.
        mWorldObject->Detach(nullptr);
    }
    // The flash is tied to the item node, so it is stopped while that node is still held.
    if (mItemNode) {
        gIOruEffectsMgr->StopMuzzleFlash(mItemNode, false);
    }
    // The model node keeps its own reference to the item node.
    HideCharacterModel();
    ShowHeldItemModel(nullptr);
    ReleaseAttachments();
    // By now the character, the held item and the attachments are off, so no shown model still
    // hangs from either node. Nulling both pointers afterwards keeps a later call from using
    // released nodes.
    gIOruDisplayMgr->ReleaseModelNode(mItemNode);
    gIOruDisplayMgr->ReleaseModelNode(mModelNode);
    mItemNode = nullptr;
    mModelNode = nullptr;
}

KvObject* SimHuman::CreateObject() {
    return static_cast<KvGameObject*>(new SimHuman(KvString("")));
}

void SimHuman::RegisterConsoleCommands() {
    // Function-local statics are constructed on the first call only and live until the program
    // ends, so calling this again registers nothing twice.
    static KvConsoleCommand showMotions("showMotions", ConsoleShowMotions, 0, false);
    static KvConsoleCommand showFacing("showFacing", ConsoleShowFacing, 0, false);
    static KvConsoleCommand showGuns("ShowGuns", ConsoleShowGuns, 0, false);
    static KvConsoleCommand modelUpdate("modelupdate", ConsoleModelUpdate, 0, false);
    static KvConsoleCommand interleave("ToggleUseSimHumanInterleave", ConsoleInterleave, 0, false);
    static KvConsoleCommand shotDebug("i8086mode", ConsoleShotDebug, 0, false);
}

void SimHuman::ReleaseLight() {
    // The flag guards the effect pointer: a second call does nothing.
    if (!mLightOn) {
        return;
    }
    gIOruEffectsMgr->SetEffectEndless(mLightEffect, 0);
    mLightEffect = nullptr;
    mLightOn = 0;
}

void SimHuman::ReleaseLoopSounds() {
    // The list holds the addresses of the members, so each pointer is cleared in the soldier
    // himself and a repeated call skips it.
    for (IOruSoundObject** sound : {&mFireLoopSound, &mFootstepSounds[0], &mFootstepSounds[1], &mFoliageSound,
                                    &mBreathSound, &mVoiceSound}) {
        if (*sound) {
            gIOruSoundMgr->ReleaseSound(*sound);
            *sound = nullptr;
        }
    }
}

void SimHuman::Initialize(KvObject* data) {
    auto* message = dynamic_cast<KvGameMessage*>(data);
    // Types are checked for all 16 values before any is read, so the typed getters below can rely
    // on the message's shape.
    if (!message || !KvHasParams(message,
                                 {kClassId_KvStr, kClassId_KvStr, kClassId_KvFloat3, kClassId_KvUShort,
                                  kClassId_KvULong, kClassId_KvULong, kClassId_KvULong, kClassId_KvULong,
                                  kClassId_KvBool, kClassId_KvBool, kClassId_KvFloat, kClassId_KvInt,
                                  kClassId_KvULong, kClassId_KvInt, kClassId_KvBool, kClassId_KvInt},
                                 "SimHuman::Initialize")) {
        KvLog("SimHuman::Initialize: game object id ", GetId(), " keeps its default state");
        return;
    }
    const char* name = message->GetParam(0)->GetStr();
    const char* actor = message->GetParam(1)->GetStr();
    const float* at = message->GetParam(2)->GetFloat3();
    const KvVector3 position = at ? KvVector3(at[0], at[1], at[2]) : KvVector3();
    mCompanyIndex = static_cast<int32_t>(message->GetParam(4)->GetULong());
    mPlatoonIndex = static_cast<int32_t>(message->GetParam(5)->GetULong());
    mTeamIndex = static_cast<int32_t>(message->GetParam(6)->GetULong());
    mMemberIndex = static_cast<int32_t>(message->GetParam(7)->GetULong());
    const bool player = message->GetParam(8)->GetBool();
    float heading = message->GetParam(10)->GetFloat();
    const int32_t posture = message->GetParam(11)->GetInt();
    const uint32_t code = message->GetParam(12)->GetULong();
    mAwarenessIndex = message->GetParam(13)->GetInt();
    // The sense is inverted: true in the message selects set 0, false set 1.
    mMotion->mSecondMotionSet = message->GetParam(14)->GetBool() ? 0 : 1;
    mCreationWord15 = message->GetParam(15)->GetInt();

    KvSimController::mName = KvString(name ? name : "");
    // Codes 0 to 18 are kept; 19 and above leave the code as it was, 0 on a new soldier.
    if (code < kCreationCodeLimit) {
        mCreationCode = code;
    }
    // Only postures the motions know; another machine's word is not taken for more.
    mMotion->SetPosture(posture >= 0 && posture <= static_cast<int32_t>(kPostureSeated) ? posture : 0);
    // Read back from the motion object, not the message, so the replicated posture matches what
    // the motions took.
    mState.mPostureA = static_cast<uint32_t>(mMotion->mPosture);

    // The machine with authority uses 0 for a player and 1 for anyone else; every other machine
    // uses 2, whatever the player flag says.
    if (IsLocalAuthority()) {
        SetActivationState(player ? 0 : 1);
    } else {
        SetActivationState(2);
    }
    mActorFileName = KvFileName(KvFileName(actor ? actor : "").GetFileName());
    Load(KvString(actor ? actor : ""), message->GetParam(9)->GetBool());

    // Checked before the room search, so a NaN or infinite coordinate never reaches it. Name,
    // indices, posture and the actor load have been dealt with by this point and stay.
    if (!std::isfinite(position.x) || !std::isfinite(position.y) || !std::isfinite(position.z)) {
        KvLog("SimHuman::Initialize: game object id ", GetId(), " has no position, it is not placed");
        return;
    }
    KvSimRoom* room = gKvSimScene ? gKvSimScene->FindRoomAt(position) : nullptr;
    if (!room) {
        return;
    }
    mWorldPosition = position;
    MarkTransformDirty();
    SetRoom(room);
    mSpawnEyePoint = position + KvVector3(0.0f, 0.0f, kEyeHeight);
    // The soldier ends up in the room of his eyes, 1.8 above his feet: feet at height 2 look for a
    // room at 3.8. When no room holds that point, the room at his feet serves for both.
    KvSimRoom* eyeRoom = gKvSimScene->FindRoomAt(mSpawnEyePoint);
    if (!eyeRoom) {
        eyeRoom = room;
    }
    SetRoom(eyeRoom);
    mEyeRoom = eyeRoom;
    // The level comes from the room at the feet, since the eye room may be a different one.
    mLevel = room->FindLevelAt(position);
    mCentreLevel = mLevel;
    mState.mLevelId = mLevel ? mLevel->mId : 0;

    if (!std::isfinite(heading)) {
        heading = 0.0f;
    }
    // Angles count from the x axis towards y, so a heading of half pi gives a direction of about
    // (0, 1, 0).
    if (std::fabs(heading) > kHeadingEpsilon) {
        mState.mHeadingVector = KvVector3(std::cos(heading), std::sin(heading), 0.0f);
    } else {
        mState.mHeadingVector = KvVector3(1.0f, 0.0f, 0.0f);
    }
    mState.mLookDirection = mState.mHeadingVector;
    mState.mVelocity = KvVector3();
    mState.mPositionTime = SoldierNow();
    mState.mPosition = position;
    mState.mHeading = heading;
    mState.mLookYaw = heading;
    mState.mLookPitch = 0.0f;
    // Copied only once every field above is set, so the received and previous states start equal
    // to the current one and a first comparison finds no change.
    mNetState = mState;
    mPrevState = mState;

    mLastLevel = nullptr;
    mLastLevelWord = 0;
    mFloorMaterial = nullptr;
    mFootFlagA = 1;
    mFootFlagB = 1;
    mRunToggle = 0;
    if (player && gIOruStateMgr->IsMultiplayer() && gKvNetworkStatus) {
        mDisplayName = KvWString(gKvNetworkStatus->GetPlayerName(GetOwner()));
    }
    mMotion->Update();
    mMotion->Advance();
    mMotion->mCharacter.Refresh();
}

ShooterRecord SimHuman::GetShooterRecord() const {
    ShooterRecord record;
    record.mGunfire = mShooterStats;
    record.mExplosives = mExplosiveStats;
    record.mName = mDisplayName;
    return record;
}

// The two masks belong to different words: trigger and magazine bits are tested in mItemFlags,
// movement keys in mActionFlags. Peeking alone does not count, as 0x40 lies outside the moving
// mask 0xF, and a dead soldier gives false whatever bits remain set.
bool SimHuman::IsMovingOrActing() const {
    return IsAlive() && ((mState.mItemFlags & (kActionTrigger | kActionMagazineChange)) != 0 ||
                         (mState.mActionFlags & kInputMoving) != 0);
}

void SimHuman::TurnTo(float facing) {
    if (!std::isfinite(facing)) {
        return;
    }
    // Body and look share the wrapped yaw, while the look pitch is left alone. The angles are set
    // before the two direction vectors are updated, because other code reads facing and aim from
    // the vectors.
    mState.mHeading = SimHumanState::WrapYaw(facing);
    mState.mLookYaw = mState.mHeading;
    mState.UpdateHeadingVector();
    mState.UpdateLookDirection();
}
