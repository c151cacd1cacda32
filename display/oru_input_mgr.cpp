/*
 * Switches the device layer between two sets of key bindings, the menus' and the mission's, and
 * changes some actions while control is restricted. Most mission keys come from the current
 * mapping, which starts as a copy of the built-in table and is replaced when a key file loads; a
 * few keys are bound directly. Initialize must bind, open the devices, build the action tables and
 * load the key file in that order. After that the handlers drive it: a game-state message picks
 * the set, and the focus, activation, suspend and cursor messages each pass a flag to the
 * framework part.
 */
#include "display/oru_input_mgr.h"

#include "display/key_mapping.h"
#include "foundation/files/file_data.h"
#include "foundation/files/file_name.h"
#include "framework/managers/game_state_view.h"
#include "framework/messages/game_message.h"
#include "framework/messages/game_message_mgr.h"
#include "framework/messages/message_ids.h"
#include "framework/options/directories.h"
#include "framework/options/options.h"
#include "state/default_state_mgr.h"
#include "state/state_mgr.h"

OruInputMgr* gOruInputMgr = nullptr;

namespace {

// Key indices of the device layer that the binding sets name.
constexpr int32_t kImKeyMouseX = 50;
constexpr int32_t kImKeyMouseY = 51;
constexpr int32_t kImKeyButton1 = 54;
constexpr int32_t kImKeyButton2 = 55;
constexpr int32_t kImKeyButton3 = 56;
constexpr int32_t kImKeyEscape = 63;
constexpr int32_t kImKeyF4 = 124;
constexpr int32_t kImKeyUp = 181;
constexpr int32_t kImKeyLeft = 183;
constexpr int32_t kImKeyRight = 184;
constexpr int32_t kImKeyDown = 186;

// Mouse movement for the controlled soldier.
constexpr int32_t kImActionTurn = 196;
constexpr int32_t kImActionPitch = 197;
constexpr int32_t kImActionScreenshot = 111;

// These bits are combined with the framework's own in one flags word, so they must not overlap:
// 0x100 for pressed with 0x20 gives the 0x120 below.
constexpr uint32_t kImReleaseAction = 0x20;
constexpr uint32_t kImOnReleaseOnly = 0x40;
constexpr uint32_t kImOnPressOnly = 0x80;
constexpr uint32_t kImPressed = KvInputMgr::kFlagPressed | kImReleaseAction;                     // 0x120
constexpr uint32_t kImSoldierPressed = KvInputMgr::kFlagControlledObject | kImPressed;           // 0x320
// HandleInputEvent looks for this bit together with the controlled-object bit. A soldier's action
// with it carries 0x2320 and can be swapped; action 506 has it without 0x200, so it passes that
// test unchanged.
constexpr uint32_t kImAlsoRestricted = KvInputMgr::kFlagIgnoreHoldInput;                         // 0x2000
constexpr uint32_t kImCursorClick = KvInputMgr::kFlagCursor | kImReleaseAction;                  // 0x820
constexpr uint32_t kImArrow = KvInputMgr::kFlagKey | kImPressed;                                 // 0x1120
constexpr uint32_t kImSoldierValue = KvInputMgr::kFlagControlledObject | KvInputMgr::kFlagValue; // 0x600

// One action and its keys. A second key of -1 means there is none: {54, -1, 11} has one key, {74,
// 136, 471} has two.
struct OruDefaultBinding {
    int32_t mKey1;
    int32_t mKey2;
    int32_t mAction;
};

// The built-in mapping, in the order the default key file lists it.
constexpr OruDefaultBinding kImDefaultBindings[] = {
    {54, -1, 11},   {55, -1, 12},   {52, -1, 208},  {53, -1, 215},  {106, -1, 205}, {79, -1, 1},
    {93, -1, 2},    {92, -1, 3},    {94, -1, 4},    {108, -1, 20},  {78, -1, 14},   {80, -1, 15},
    {115, -1, 203}, {104, -1, 207}, {119, -1, 18},  {118, -1, 13},  {107, -1, 204}, {109, -1, 211},
    {64, -1, 198},  {65, -1, 199},  {66, -1, 200},  {67, -1, 201},  {187, -1, 27},  {182, -1, 28},
    {101, -1, 169}, {90, -1, 195},  {167, -1, 174}, {121, -1, 104}, {124, -1, 111}, {126, -1, 474},
    {127, -1, 509}, {128, -1, 475}, {129, -1, 112}, {147, -1, 61},  {148, -1, 62},  {144, -1, 479},
    {141, -1, 480}, {142, -1, 481}, {143, -1, 482}, {137, -1, 483}, {138, -1, 484}, {139, -1, 485},
    {133, -1, 486}, {134, -1, 487}, {135, -1, 488}, {110, -1, 506}, {74, 136, 471}, {75, 140, 470},
    {81, -1, 510},  {95, -1, 511},  {82, -1, 512},  {91, -1, 467},  {77, -1, 468},
};

// An action of the mission with its binding flags and no key. The flags belong to the action, so
// they stay the same whichever key the player's mapping gives it.
struct OruMissionAction {
    int32_t mAction;
    uint32_t mFlags;
};

// The mission's set from the mapping, in the order it is applied: a key two actions name ends
// up with the later one.
constexpr OruMissionAction kImMissionActions[] = {
    {11, kImSoldierPressed},
    {12, kImSoldierPressed},
    {205, kImSoldierPressed},
    {1, kImSoldierPressed},
    {2, kImSoldierPressed},
    {3, kImSoldierPressed},
    {4, kImSoldierPressed},
    {20, kImSoldierPressed},
    {14, kImSoldierPressed},
    {15, kImSoldierPressed},
    {198, kImSoldierPressed},
    {199, kImSoldierPressed},
    {200, kImSoldierPressed},
    {201, kImSoldierPressed},
    {203, kImSoldierPressed},
    {18, kImSoldierPressed},
    {13, kImSoldierPressed},
    {204, kImSoldierPressed},
    {206, kImSoldierPressed | kImAlsoRestricted},
    {207, kImSoldierPressed | kImAlsoRestricted},
    {211, kImSoldierPressed | kImAlsoRestricted},
    {208, kImSoldierPressed | kImAlsoRestricted},
    {215, kImSoldierPressed | kImAlsoRestricted},
    {506, kImPressed | kImAlsoRestricted},
    {221, kImOnPressOnly},
    {222, kImOnPressOnly},
    {223, kImOnPressOnly},
    {224, kImOnPressOnly},
    {225, kImOnPressOnly},
    {226, kImOnPressOnly},
    {227, kImOnPressOnly},
    {228, kImOnPressOnly},
    {229, kImOnPressOnly},
    {470, kImPressed},
    {471, kImPressed},
    {169, kImPressed},
    {195, kImPressed},
    {174, kImPressed},
    {27, kImPressed},
    {28, kImPressed},
    {104, kImPressed},
    {61, kImPressed},
    {62, kImPressed},
    {509, kImPressed},
    {474, kImPressed},
    {475, kImPressed},
    {510, kImPressed},
    {511, kImPressed},
    {512, kImPressed},
    {479, kImPressed},
    {480, kImPressed},
    {481, kImPressed},
    {482, kImPressed},
    {483, kImPressed},
    {484, kImPressed},
    {485, kImPressed},
    {486, kImPressed},
    {487, kImPressed},
    {488, kImPressed},
    {kImActionScreenshot, kImOnReleaseOnly},
    {112, kImPressed},
    {kMsgID_CommandMode, kImPressed},
    {468, kImPressed},
};

// With control restricted, what the zoom and night-vision keys post instead.
int32_t OruRestrictedAction(int32_t action) {
    // An action without a case comes back unchanged, so a binding may carry both flags without
    // needing a substitute here.
    switch (action) {
    case kMsgID_WeaponZoomIn:
        return kMsgID_ZoomPresetIn;
    case kMsgID_WeaponZoomOut:
        return kMsgID_ZoomPresetOut;
    case kMsgID_AnalogZoomIn:
        return kMsgID_ZoomStepIn;
    case kMsgID_AnalogZoomOut:
        return kMsgID_ZoomStepOut;
    case 211:
        return kMsgID_ObserverNightVision;
    default:
        return action;
    }
}

// The path as given: a key file written anew keeps the letter case of its name.
KvFileName OruKeyFilePath(const KvString& text) {
    // Saving and loading both build their path here, so a file is looked for under the same
    // spelling it was written with.
    KvFileName path;
    path.SetPath(text);
    return path;
}

bool OruIsDedicatedServer() {
    return KvHasCommandLineFlag(kStateFlag_AutoServe);
}

} // namespace

OruInputMgr::OruInputMgr()
    : mDefaultMapping(std::make_unique<KeyMapping>()), mMapping(std::make_unique<KeyMapping>()) {
    // This call dereferences both mappings, so the initialiser list has to create them first.
    SetDefaultKeyMapping();
}

// Defined here and not in the header because KeyMapping is only forward-declared there, and
// unique_ptr needs the complete type to delete it.
OruInputMgr::~OruInputMgr() {
    mMapping.reset();
    mDefaultMapping.reset();
}

// Adds to whatever the mapping already holds and clears nothing, so a caller that wants exactly
// the built-in set resets the mapping first, as SetDefaultKeyMapping does.
void OruInputMgr::AddDefaultBindings(KeyMapping& mapping) {
    for (const OruDefaultBinding& binding : kImDefaultBindings) {
        mapping.AddBinding(binding.mKey1, binding.mKey2, binding.mAction);
    }
}

// Rebuilds the default from the table and then overwrites the current mapping with it, so unsaved
// key changes are lost. The key file is not touched, and the device keeps its bindings until one
// of the two sets is bound again.
void OruInputMgr::SetDefaultKeyMapping() {
    mDefaultMapping->Reset();
    AddDefaultBindings(*mDefaultMapping);
    mMapping->CopyFrom(*mDefaultMapping);
}

// An empty result stands for no key file, and Initialize then keeps the built-in mapping. The cast
// also gives null when the directories object is of another type, which ends the same way.
KvString OruInputMgr::GetKeyFilePath() {
    const OruOptions* options = gIOruStateMgr->GetOruOptions();
    const auto* directories = dynamic_cast<const OruDirectories*>(gIOruStateMgr->GetDirectories());
    if (!options || !directories) {
        return KvString("");
    }
    // The options name a file of the player-files folder, never another folder.
    const KvString name = options->mDefaultKeyMappingFilename.GetFileName();
    // Without this test an empty name would give the folder with a bare separator after it, a
    // non-empty path that Initialize would go on to load.
    if (name.Length() == 0) {
        return KvString("");
    }
    return directories->mPlayerFiles + "\\" + name;
}

int32_t OruInputMgr::Initialize(PlatWindow* window) {
    mWindow = window;
    // The device layer takes bindings before it has devices.
    SetUIBindings();
    // The code is only kept for the caller. The tables are built and the key file is read whatever
    // it says.
    const int32_t code = KvInputMgr::Initialize(static_cast<void*>(window));
    // The key names come from the keyboard, which is open now.
    mDefaultMapping->BuildActionTable(gKvInput);
    mMapping->BuildActionTable(gKvInput);
    const KvString path = GetKeyFilePath();
    if (path.Length() > 0) {
        // The result is ignored on purpose of start-up order: with a missing or unreadable file
        // the built-in mapping set by the constructor simply stays current.
        LoadKeyMapping(path);
    }
    return code;
}

int32_t OruInputMgr::RegisterHandlers() {
    struct Handler {
        uint16_t mId;
        void (OruInputMgr::*mFunction)(KvGameMessage*);
    };
    const Handler handlers[] = {
        {kMsgID_ObservedObject, &OruInputMgr::HandleReleaseControls},
        {kMsgID_GameStateChanged, &OruInputMgr::HandleStateChanged},
        {kMsgID_WindowFocus, &OruInputMgr::HandleFocus},
        {kMsgID_AppActive, &OruInputMgr::HandleActive},
        {kMsgID_InputMissionStart, &OruInputMgr::HandleSuspend},
        {kMsgID_CursorCentred, &OruInputMgr::HandleCursorCentred},
        {kMsgID_EscapeKey, &OruInputMgr::HandleMissionReleaseControls},
        {kMsgID_CommandMode, &OruInputMgr::HandleMissionReleaseControls},
    };
    for (const Handler& handler : handlers) {
        // A code other than zero stops the loop and goes to the caller; the handlers before it
        // stay registered and those after it are not added.
        if (const int32_t code = RegisterHandler<OruInputMgr>(handler.mId, this, handler.mFunction, 0)) {
            return code;
        }
    }
    return 0;
}

// Sets the framework part's two switches before looking at the device, so they change even when
// there is no device layer to bind.
void OruInputMgr::SetUIBindings() {
    SetCentreOnRequest(false);
    EnableDoubleClick(true);
    if (!gKvInput) {
        return;
    }
    IKvInput& device = *gKvInput;
    // The old set has to go first, or mission keys that the menus do not rebind would stay live
    // here.
    device.ResetBindings();
    device.SetBinding(kImKeyMouseX, kMsgID_CursorX, 0, -1);
    device.SetBinding(kImKeyMouseY, kMsgID_CursorY, 0, -1);
    // The last argument is the message for letting the button go; the bindings that pass -1 have
    // none.
    device.SetBinding(kImKeyButton1, kMsgID_ButtonDown, kImCursorClick, kMsgID_ButtonUp);
    device.SetBinding(kImKeyButton2, kMsgID_RightButtonDown, kImCursorClick, kMsgID_RightButtonUp);
    device.SetBinding(kImKeyButton3, kMsgID_MiddleButtonDown, kImCursorClick, kMsgID_MiddleButtonUp);
    // All four arrows post the same action, so the key index that HandleInputEvent receives is
    // what tells them apart.
    for (const int32_t arrow : {kImKeyUp, kImKeyDown, kImKeyLeft, kImKeyRight}) {
        device.SetBinding(arrow, kMsgID_KeyUp, kImArrow, -1);
    }
    // Fixed to key 124 in the menus. In the mission the screenshot follows the mapping, whose
    // built-in entry puts action 111 on the same key.
    device.SetBinding(kImKeyF4, kImActionScreenshot, kImOnReleaseOnly, -1);
    device.SetBinding(kImKeyEscape, kMsgID_EscapeKey, kImPressed, -1);
    // From here on the keys come from the mapping, so the player's own choice of key works in the
    // menus as well.
    mMapping->ApplyAction(device, kMsgID_CommandMode, kImPressed, -1);
    mMapping->ApplyAction(device, 468, kImPressed, -1);
    // The console and the chat bar open over the menus too: the main menu's console, the lobby's
    // chat. Team chat stays the mission's: its key is Enter, which the menus' fields take.
    mMapping->ApplyAction(device, kMsgID_ToggleConsole, kImPressed, -1);
    mMapping->ApplyAction(device, kMsgID_ChatKey, kImPressed, -1);
}

void OruInputMgr::SetGameBindings() {
    // A dedicated server's own screen keeps the menus' keys.
    if (OruIsDedicatedServer()) {
        return;
    }
    // The reverse of the menus' two switches. They come after the server test, so a dedicated
    // server keeps the menus' values along with the menus' keys.
    SetCentreOnRequest(true);
    EnableDoubleClick(false);
    if (!gKvInput) {
        return;
    }
    IKvInput& device = *gKvInput;
    device.ResetBindings();
    device.SetBinding(kImKeyMouseX, kImActionTurn, kImSoldierValue, -1);
    device.SetBinding(kImKeyMouseY, kImActionPitch, kImSoldierValue, -1);
    for (const OruMissionAction& action : kImMissionActions) {
        mMapping->ApplyAction(device, action.mAction, action.mFlags, -1);
    }
    // After the mapping: Escape always leaves to the menu, whatever the player put on it.
    device.SetBinding(kImKeyEscape, kMsgID_EscapeKey, kImPressed, -1);
}

// The mask is 0x2200 and both bits must be set. Flags of 0x2320 pass, and with input held the
// event goes on with 0x2120 and perhaps another action; flags of 0x320 leave only 0x200 under the
// mask, so the event goes on as it came.
void OruInputMgr::HandleInputEvent(int32_t action, int32_t value, int32_t key, uint32_t flags) {
    const uint32_t both = kFlagControlledObject | kFlagIgnoreHoldInput;
    if ((flags & both) == both && KvIsHoldInput()) {
        action = OruRestrictedAction(action);
        flags &= ~kFlagControlledObject;
    }
    KvInputMgr::HandleInputEvent(action, value, key, flags);
}

// Posts one message to the local player's slot, with the id of the controlled object as its value.
// Outside a mission, or with an id of -1, there is nothing to release and it returns quietly, so
// handlers may call it in any state.
void OruInputMgr::PostReleaseControls() {
    if (!KvIsInMission()) {
        return;
    }
    const int32_t controlled = KvControlledObjectId();
    if (controlled == -1 || !gKvGameMessageMgr) {
        return;
    }
    KvGameMessage* message = KvGameMessage::Create(kMsgID_ReleaseAllControls);
    message->AddLong(controlled);
    message->SetRecipient(KvLocalPlayerSlot());
    gKvGameMessageMgr->Post(message, 0);
    // Gives up the reference that came with Create. It has to follow Post, and the message must
    // not be used after it.
    message->RemoveRef();
}

// False when there is no file data to register the path with, as well as when the mapping fails to
// save.
bool OruInputMgr::SaveKeyMapping(const KvString& fileName) {
    KvFileData* files = GetFileData();
    return files && mMapping->Save(files->RegisterPath(OruKeyFilePath(fileName)));
}

bool OruInputMgr::LoadKeyMapping(const KvString& fileName) {
    const KvFileName path = OruKeyFilePath(fileName);
    KvFileData* files = GetFileData();
    if (!files || !path.Exists()) {
        return false;
    }
    // Read beside the live mapping, which a damaged file leaves as it was.
    KeyMapping loaded;
    // Starting from a copy of the live mapping means that whatever Load leaves alone keeps its
    // present value.
    loaded.CopyFrom(*mMapping);
    if (!loaded.Load(files->RegisterPath(path))) {
        return false;
    }
    // Only the mapping changes here. The new keys reach the device at the next SetUIBindings or
    // SetGameBindings.
    mMapping->CopyFrom(loaded);
    return true;
}

void OruInputMgr::HandleReleaseControls(KvGameMessage* message) {
    (void)message;
    PostReleaseControls();
}

// Asks for the present state instead of reading the message, so every state outside a mission gets
// the menus' set. Each change binds a whole set afresh, which is also when an edited mapping takes
// effect.
void OruInputMgr::HandleStateChanged(KvGameMessage* message) {
    (void)message;
    if (KvIsInMission()) {
        SetGameBindings();
    } else {
        SetUIBindings();
    }
}

void OruInputMgr::HandleFocus(KvGameMessage* message) {
    // A null message counts as false here, as in the handlers below, so it reads as focus lost.
    SetHasFocus(message && message->GetParamBool(0));
}

void OruInputMgr::HandleActive(KvGameMessage* message) {
    const bool active = message && message->GetParamBool(0);
    SetAppActive(active);
    if (!active) {
        // Once the application is inactive the release of a held key may never arrive, so the
        // controls are let go here.
        PostReleaseControls();
    }
}

void OruInputMgr::HandleSuspend(KvGameMessage* message) {
    SetSuspended(message && message->GetParamBool(0));
}

void OruInputMgr::HandleCursorCentred(KvGameMessage* message) {
    // Overrides the choice made with the last set of bindings, and lasts until a set is bound
    // again or the switch is changed elsewhere.
    SetCentreOnRequest(message && message->GetParamBool(0));
}

// Serves both Escape and command mode. Both keys are bound in the menus too, where the mission
// test in PostReleaseControls turns this into nothing.
void OruInputMgr::HandleMissionReleaseControls(KvGameMessage* message) {
    (void)message;
    PostReleaseControls();
}
