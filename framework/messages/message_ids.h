#pragma once

#include <cstdint>

// Every game message id, each under one name. The values travel in saves, journals and network
// packets, so a value is never reused for another meaning; message_ids_test.cpp refuses a repeat.
// Braces list a message's parameters in order.

inline constexpr uint16_t kMsgID_GameObjectStateUpdate = 0; // {KvLong object id, values...}
// A soldier's controls: the key mapping's action numbers and the AI's movement commands, each
// {KvLong object id, KvBool pressed} unless braces say otherwise.
inline constexpr uint16_t kMsgID_MoveForward = 1;
inline constexpr uint16_t kMsgID_MoveBackward = 2;
inline constexpr uint16_t kMsgID_SidestepLeft = 3;
inline constexpr uint16_t kMsgID_SidestepRight = 4;
inline constexpr uint16_t kMsgID_TurnBy = 7;            // {KvLong object id, KvFloat radians}
inline constexpr uint16_t kMsgID_PitchBy = 8;           // {KvLong object id, KvFloat radians}
inline constexpr uint16_t kMsgID_MoveWithGait = 9;      // {KvLong object id, KvInt direction, KvInt gait}
inline constexpr uint16_t kMsgID_SidestepWithGait = 10; // {KvLong object id, KvInt direction, KvInt gait}
inline constexpr uint16_t kMsgID_UseItem = 11;
inline constexpr uint16_t kMsgID_Run = 12;
inline constexpr uint16_t kMsgID_Shuffle = 13;
inline constexpr uint16_t kMsgID_PeekLeft = 14;
inline constexpr uint16_t kMsgID_PeekRight = 15;
inline constexpr uint16_t kMsgID_PerformAction = 18;
inline constexpr uint16_t kMsgID_ReleaseAllControls = 19; // {KvLong object id}
inline constexpr uint16_t kMsgID_ToggleStance = 20;
inline constexpr uint16_t kMsgID_SelectItem1 = 199;
inline constexpr uint16_t kMsgID_SelectItem2 = 200;
inline constexpr uint16_t kMsgID_SelectItem3 = 201;
inline constexpr uint16_t kMsgID_SelectItem4 = 202;
inline constexpr uint16_t kMsgID_SelectNextItem = 203;
inline constexpr uint16_t kMsgID_NextSelective = 204;
inline constexpr uint16_t kMsgID_ChangeMagazine = 205;
inline constexpr uint16_t kMsgID_WeaponZoomIn = 206;
inline constexpr uint16_t kMsgID_WeaponZoomOut = 207;
inline constexpr uint16_t kMsgID_AnalogZoomIn = 208;
inline constexpr uint16_t kMsgID_AnalogZoomOut = 215;
inline constexpr uint16_t kMsgID_UseFlagOff = 30;     // {KvLong object id}
inline constexpr uint16_t kMsgID_InventoryIdle = 124; // {KvLong object id}
inline constexpr uint16_t kMsgID_MountGun = 439;      // {KvLong object id, KvLong gun id}
inline constexpr uint16_t kMsgID_LeaveGun = 440;      // {KvLong object id}
inline constexpr uint16_t kMsgID_BlocksHumans = 456;  // {KvLong object id, KvBool}
inline constexpr uint16_t kMsgID_BehaviourFlag = 345; // {KvLong object id, KvBool}

inline constexpr uint16_t kMsgID_RequestControl = 21; // {KvChar slot, KvLong object id, ...}
inline constexpr uint16_t kMsgID_PlayerTookSoldier = 22;
inline constexpr uint16_t kMsgID_ControlledObject = 23; // {KvLong object id}, forwarded to every object
inline constexpr uint16_t kMsgID_ObservedObject = 24;   // {KvLong object id}
inline constexpr uint16_t kMsgID_FollowNextTeam = 25;
inline constexpr uint16_t kMsgID_FollowPreviousTeam = 26;
inline constexpr uint16_t kMsgID_FollowNextMember = 27;     // {KvBool pressed}
inline constexpr uint16_t kMsgID_FollowPreviousMember = 28; // {KvBool pressed}
inline constexpr uint16_t kMsgID_LocalSoldierChanged = 29;
inline constexpr uint16_t kMsgID_ObserveHuman = 31;
inline constexpr uint16_t kMsgID_ToggleShadow = 32;
inline constexpr uint16_t kMsgID_ToggleTeamShadow = 33;
inline constexpr uint16_t kMsgID_ToggleSuperman = 34;
inline constexpr uint16_t kMsgID_ToggleTeamSuperman = 35;
inline constexpr uint16_t kMsgID_GroupStateRequest = 36;  // {KvULong state, KvBool x4: levels 3 to 0}
inline constexpr uint16_t kMsgID_StateChangeRequest = 37; // {KvULong new state}, to the state manager
inline constexpr uint16_t kMsgID_GameStateChanging = 38;  // {KvULong new, KvULong old}, posted
inline constexpr uint16_t kMsgID_GameStateChanged = 39;   // {KvULong new, KvULong old}, queued
inline constexpr uint16_t kMsgID_PauseToggle = 46;        // {pressed}
inline constexpr uint16_t kMsgID_StartJournalRecording = 47;
// Also "journal recording started" and "stop journal recording": the rules manager adds and
// removes the journal's slot on them.
inline constexpr uint16_t kMsgID_AddSlot61 = 50;
inline constexpr uint16_t kMsgID_RemoveSlot61 = 51;
inline constexpr uint16_t kMsgID_StartJournalPlayback = 52;
// Also "the journal's save game is loaded".
inline constexpr uint16_t kMsgID_AddSlot62 = 55;
inline constexpr uint16_t kMsgID_EmptyFiftySix = 56;
inline constexpr uint16_t kMsgID_EndMissionA = 57;
inline constexpr uint16_t kMsgID_EndMissionB = 58;
inline constexpr uint16_t kMsgID_SaveGame = 59;               // {KvStr file name}
inline constexpr uint16_t kMsgID_LoadGame = 60;               // {KvStr file name}
inline constexpr uint16_t kMsgID_QuickSave = 61;              // {pressed}
inline constexpr uint16_t kMsgID_QuickLoad = 62;              // {pressed}
inline constexpr uint16_t kMsgID_ToggleJournalRecording = 63; // {pressed}
inline constexpr uint16_t kMsgID_GamePaused = 64;
inline constexpr uint16_t kMsgID_GameResumed = 65;
inline constexpr uint16_t kMsgID_QuickSaveResult = 66; // {KvBool success}
// Also the result of a quick load, {KvBool success}: the rules manager restarts the time limit.
inline constexpr uint16_t kMsgID_RestartTimeLimit = 67;
inline constexpr uint16_t kMsgID_QuickLoadBegins = 68;
inline constexpr uint16_t kMsgID_CreateGameObject = 69;  // {KvUShort class, KvLong id, KvChar owner, data}
inline constexpr uint16_t kMsgID_GameObjectCreated = 70; // {object, KvLong id}, local only
inline constexpr uint16_t kMsgID_DeleteGameObject = 71;
inline constexpr uint16_t kMsgID_SetGameObjectOwner = 72;  // {KvLong id, KvChar owner}
inline constexpr uint16_t kMsgID_SetReplication = 73;      // {KvBool on}
inline constexpr uint16_t kMsgID_BroadcastFullState = 74;  // {}
inline constexpr uint16_t kMsgID_GameObjectName = 75;      // {KvLong id, KvBool player name}
inline constexpr uint16_t kMsgID_DeleteGameObjectNow = 76; // {KvLong id}
// Also what a client that lacks the server's mods posts for itself, so that it leaves the game.
inline constexpr uint16_t kMsgID_SlotNote = 80;    // {KvUChar, KvShort}, not acted on
inline constexpr uint16_t kMsgID_MapMismatch = 81; // {KvChar slot}
inline constexpr uint16_t kMsgID_Disconnect = 88;  // no parameters
inline constexpr uint16_t kMsgID_LocalChatLine = 89;
inline constexpr uint16_t kMsgID_ChatLine = 90;
// A chat line on its way through the relay, the owner of recipient group 3.
inline constexpr uint16_t kMsgID_RelayedChatLine = 91;
inline constexpr uint16_t kMsgID_QuitRequestA = 92; // no parameters
inline constexpr uint16_t kMsgID_QuitRequestB = 93; // no parameters
inline constexpr uint16_t kMsgID_OpenSyncWait =
    94; // {KvInt group, KvInt value, KvULong wait code, KvFloat time-out, KvBool}
inline constexpr uint16_t kMsgID_SyncRequest = 95; // {KvInt group, KvULong wait code}
inline constexpr uint16_t kMsgID_SyncReply = 96;   // {KvInt group, KvULong wait code}
inline constexpr uint16_t kMsgID_SyncWaitFinished = 97;
inline constexpr uint16_t kMsgID_PlayerAdmitted = 98;
inline constexpr uint16_t kMsgID_PasswordQuery = 99;
inline constexpr uint16_t kMsgID_PasswordAnswer = 100;
inline constexpr uint16_t kMsgID_SynchData = 101;        // {KvChar slot of the client}, local on the server
inline constexpr uint16_t kMsgID_HostSelected = 102;     // no parameters, queued to the local player
inline constexpr uint16_t kMsgID_ViewDistance = 109;     // {KvFloat distance}
inline constexpr uint16_t kMsgID_NearDistance = 110;     // {KvFloat distance}
inline constexpr uint16_t kMsgID_SpottingDistance = 113; // {KvFloat distance}
// The display's key actions: {KvBool pressed}.
inline constexpr uint16_t kMsgID_ToggleRendererFillMode = 107;
inline constexpr uint16_t kMsgID_ToggleAmbient = 108;
inline constexpr uint16_t kMsgID_Screenshot = 111;
inline constexpr uint16_t kMsgID_ToggleActionInterface = 112;
inline constexpr uint16_t kMsgID_SetSimFlag = 115;
inline constexpr uint16_t kMsgID_LoadMissionFile = 116; // {KvStr mission file}
inline constexpr uint16_t kMsgID_LoadEnvironment = 117; // {KvStr environment file}
inline constexpr uint16_t kMsgID_LoadTOE = 118;         // {KvStr TOE file, KvBool whole company}
inline constexpr uint16_t kMsgID_LoadMap = 120;         // {KvStr map file}
inline constexpr uint16_t kMsgID_ResetManagers = 122;   // {KvBool flag}
// {KvLong object, KvChar slot, KvUShort class, KvUShort item, KvULong count}
inline constexpr uint16_t kMsgID_SetInventorySlot = 123;
inline constexpr uint16_t kMsgID_ReturnedToShell = 125;
inline constexpr uint16_t kMsgID_AddPlayerRequest = 127;  // {KvChar machine slot, KvUChar index, data...}
inline constexpr uint16_t kMsgID_PlayerAdded = 128;       // {KvUShort id, KvChar machine slot, KvUChar index}
inline constexpr uint16_t kMsgID_RemovePlayer = 131;      // {KvUShort id}
inline constexpr uint16_t kMsgID_PlayerDataRequest = 132; // {KvUShort id, data...}
inline constexpr uint16_t kMsgID_PlayerData = 133;        // {KvUShort id, data...}
inline constexpr uint16_t kMsgID_SlotFirstText = 134;     // {KvStr}
inline constexpr uint16_t kMsgID_SlotSecondText = 135;    // {KvStr}
inline constexpr uint16_t kMsgID_SlotPosition = 136;      // {KvFloat3}
inline constexpr uint16_t kMsgID_PlayerJoinedGroup = 137; // {KvChar slot, KvUChar group, KvUChar role}
inline constexpr uint16_t kMsgID_PlayerLeftGroup = 138;   // {KvChar slot, KvUChar group, KvUChar role}
inline constexpr uint16_t kMsgID_PlayerJoined = 139;      // {KvChar slot, KvShort value}
inline constexpr uint16_t kMsgID_PlayerLeft = 140;        // {KvChar slot, KvShort value}
inline constexpr uint16_t kMsgID_AddCompany = 141;
inline constexpr uint16_t kMsgID_AddPlatoon = 142;
inline constexpr uint16_t kMsgID_AddFireTeam = 143;
inline constexpr uint16_t kMsgID_PlaceSoldier = 144;
inline constexpr uint16_t kMsgID_AddCompanyEntry = 145;
// {KvUInt}
inline constexpr uint16_t kMsgID_MissionLoadFailed = 146;
inline constexpr uint16_t kMsgID_MapCheck = 148;       // {KvULong map check value}
inline constexpr uint16_t kMsgID_MapCheckFailed = 149; // {KvShort code}
inline constexpr uint16_t kMsgID_QuitGame = 151;       // {KvBool}
inline constexpr uint16_t kMsgID_WindowFocus = 154;    // {KvBool has focus}
inline constexpr uint16_t kMsgID_AppActive = 155;      // {KvBool active}
inline constexpr uint16_t kMsgID_DeferDispatch = 156;  // {KvBool defer}
inline constexpr uint16_t kMsgID_QuitToMenu = 157;     // no parameters
inline constexpr uint16_t kMsgID_CharTyped = 158;      // {KvChar character}
inline constexpr uint16_t kMsgID_CursorX = 160;
inline constexpr uint16_t kMsgID_CursorY = 161;
// The menus' mouse buttons: {KvLong x, KvLong y} of the cursor.
inline constexpr uint16_t kMsgID_ButtonDown = 162;
inline constexpr uint16_t kMsgID_ButtonUp = 163;
inline constexpr uint16_t kMsgID_RightButtonDown = 164;
inline constexpr uint16_t kMsgID_RightButtonUp = 165;
inline constexpr uint16_t kMsgID_MiddleButtonDown = 166;
inline constexpr uint16_t kMsgID_MiddleButtonUp = 167;
inline constexpr uint16_t kMsgID_CursorMoved = 168; // {KvLong x, KvLong y}
// {KvBool}: input suspended while true.
inline constexpr uint16_t kMsgID_InputMissionStart = 171;
// {KvBool}: the input manager holds the cursor in the middle of the screen during a mission.
inline constexpr uint16_t kMsgID_CursorCentred = 172;
inline constexpr uint16_t kMsgID_TimingLine = 173; // {KvInt, KvInt, KvStr, KvStr}
// {KvBool on}: whether frames are drawn at all.
inline constexpr uint16_t kMsgID_RenderingEnabled = 170;
// {KvBool}: the console screen on or off; nothing while true.
inline constexpr uint16_t kMsgID_ToggleConsole = 174;
// A line for the console's and the HUD's chat and server lines.
inline constexpr uint16_t kMsgID_ConsoleText = 175;
// {KvBool pressed}: the chat keys, to everybody and to the team; the chat bar on or off at
// release, and what the bar posts when it closes.
inline constexpr uint16_t kMsgID_ChatKey = 169;
inline constexpr uint16_t kMsgID_TeamChatKey = 195;
// {KvBool pressed}: the ten chat macro keys, the first to the tenth.
inline constexpr uint16_t kMsgID_ChatMacroFirst = 479;
inline constexpr uint16_t kMsgID_ChatMacroLast = 488;
// The mouse steering the controlled soldier: turning, tilting, walking and side-stepping.
inline constexpr uint16_t kMsgID_MouseTurn = 196;
inline constexpr uint16_t kMsgID_MousePitch = 197;
inline constexpr uint16_t kMsgID_MouseMove = 209;
inline constexpr uint16_t kMsgID_MouseSidestep = 210;
// The interface's own messages: highlights, clicks, activations, screens opened and closed,
// state requests between components, navigation keys and typed characters.
// Heard by the root, which does nothing with it.
inline constexpr uint16_t kMsgID_UIReserved = 177;
inline constexpr uint16_t kMsgID_Highlight = 178;  // {KvBool on[, component]}
inline constexpr uint16_t kMsgID_Click = 179;      // {KvUIStr container name, KvBool double, KvBool user}
inline constexpr uint16_t kMsgID_Activated = 180;  // {component, KvBool double}
inline constexpr uint16_t kMsgID_OpenScreen = 181; // {KvUIStr sender, KvUIStr screen, KvBool remember opener}
inline constexpr uint16_t kMsgID_CloseScreen = 182;     // {KvUIStr screen}
inline constexpr uint16_t kMsgID_CloseAllScreens = 183; // no parameters
inline constexpr uint16_t kMsgID_ComponentState = 184;  // {KvInt code, values of the code}
inline constexpr uint16_t kMsgID_KeyDown = 185;         // {KvLong key, KvBool}
inline constexpr uint16_t kMsgID_KeyUp = 186;           // {KvLong key, KvBool pressed}
inline constexpr uint16_t kMsgID_Char = 187;            // {KvLong character, KvBool}
inline constexpr uint16_t kMsgID_Accept = 188;          // no parameters
inline constexpr uint16_t kMsgID_Back = 189;            // no parameters
// The display changed or a loading step passed: progress for the loading screen, no parameters.
inline constexpr uint16_t kMsgID_DisplayProgress = 190;
// Then the screens are drawn again, no parameters.
inline constexpr uint16_t kMsgID_RedrawScreens = 191;
inline constexpr uint16_t kMsgID_DoubleClickDown = 192;
inline constexpr uint16_t kMsgID_DoubleClickUp = 193;
inline constexpr uint16_t kMsgID_KeyCaptured = 194; // {KvLong key}
// {KvLong object, KvBool pressed}
inline constexpr uint16_t kMsgID_SelectItem0 = 198;
inline constexpr uint16_t kMsgID_ViewFlagChanged = 211; // {KvLong object id, KvBool}
inline constexpr uint16_t kMsgID_MissionResult = 212;
inline constexpr uint16_t kMsgID_MissionResultCode = 213;
inline constexpr uint16_t kMsgID_ScriptFileName = 214;
// Orders to every fire team the local player leads: {KvBool pressed}.
inline constexpr uint16_t kMsgID_AllTeamsHold = 221;
inline constexpr uint16_t kMsgID_AllTeamsAdvance = 222;
inline constexpr uint16_t kMsgID_AllTeamsAdvanceAtAllCosts = 223;
inline constexpr uint16_t kMsgID_AllTeamsRecon = 224;
inline constexpr uint16_t kMsgID_AllTeamsEngage = 225;
inline constexpr uint16_t kMsgID_AllTeamsSuppress = 226;
inline constexpr uint16_t kMsgID_FollowTeamAlpha = 227;
inline constexpr uint16_t kMsgID_FollowTeamBravo = 228;
inline constexpr uint16_t kMsgID_FollowTeamCharlie = 229;
inline constexpr uint16_t kMsgID_ServerSettings = 231; // {KvUInt, KvStr, KvStr, KvBool, KvBool}
inline constexpr uint16_t kMsgID_CreateMPToe = 232;
inline constexpr uint16_t kMsgID_SetupTimeLeft = 239; // {KvFloat seconds left}
inline constexpr uint16_t kMsgID_GameTypeAssignment = 240;
inline constexpr uint16_t kMsgID_UpdatePlatoonLeader = 241;
inline constexpr uint16_t kMsgID_MissionAssignment = 242;
// {KvChar slot, KvInt platoon, KvInt fire team, KvInt member}, for the server's rules manager
inline constexpr uint16_t kMsgID_TeamAssignmentRequest = 253;
inline constexpr uint16_t kMsgID_TeamAssignment = 254;
inline constexpr uint16_t kMsgID_KitAssignment = 256;
inline constexpr uint16_t kMsgID_ActorAssignment = 258;
inline constexpr uint16_t kMsgID_SetupTimeAssignment = 263; // {KvFloat setup time}
inline constexpr uint16_t kMsgID_GameInfoChanged = 280;
inline constexpr uint16_t kMsgID_PlayerRecordChanged = 281; // no parameters, to the local player
inline constexpr uint16_t kMsgID_ObserverAssignment = 285;
inline constexpr uint16_t kMsgID_PlayerReadyRequest = 292;    // {KvChar slot, KvBool ready}
inline constexpr uint16_t kMsgID_PlayerReadyAssignment = 293; // {KvChar slot, KvBool ready}
inline constexpr uint16_t kMsgID_OrganisationValues = 296;
inline constexpr uint16_t kMsgID_MissionStarts = 297; // no parameters
inline constexpr uint16_t kMsgID_AccessAssigned = 300;
inline constexpr uint16_t kMsgID_ServerAccessAssigned = 302;
inline constexpr uint16_t kMsgID_AccessRefused = 303;
inline constexpr uint16_t kMsgID_ServerAccessReleased = 304;
inline constexpr uint16_t kMsgID_AccessGranted = 305;
inline constexpr uint16_t kMsgID_KickPlayer = 307;
inline constexpr uint16_t kMsgID_KickVoteStart = 310;
inline constexpr uint16_t kMsgID_KickVoteStop = 311;
inline constexpr uint16_t kMsgID_MayVote = 312;
inline constexpr uint16_t kMsgID_Vote = 314;
inline constexpr uint16_t kMsgID_SettingsCommitted = 317; // no parameters, to the server
inline constexpr uint16_t kMsgID_EndKickVote = 318;       // no parameters, from the lobby screen
inline constexpr uint16_t kMsgID_StartCountdown = 319;    // {KvBool on}
// the soldier's 16 initialisation values, nested in 69
inline constexpr uint16_t kMsgID_InitHuman = 326;
// {KvLong object, KvBool changes only, KvFloat3 position, KvFloat3 velocity, KvFloat yaw, KvFloat
// pitch, KvUShort actions, KvUChar item, KvChar slot, KvFloat view, KvUShort level, KvUChar posture}
inline constexpr uint16_t kMsgID_HumanState = 327;
// {KvStr name, KvUShort projectile, KvFloat3 position, KvFloat3 velocity, KvFloat time, KvFloat
// width, KvLong thrower, KvUShort room}, nested in 69
inline constexpr uint16_t kMsgID_InitProjectile = 328;
// {KvLong object, KvFloat time, KvFloat3 angular momentum, KvFloat3 angular velocity, KvFloat3
// force, KvFloat3 position, KvFloat3 velocity, KvFloat4 inverse world inertia, KvFloat4 rotation,
// KvFloat3 torque, KvUShort room}
inline constexpr uint16_t kMsgID_ProjectileState = 329;
// {KvStr name, KvStr file, KvFloat3, KvUShort, KvULong, KvULong, KvFloat}, nested in 69
inline constexpr uint16_t kMsgID_InitVehicle = 331;
// {KvLong object, KvBool changes only, 3 KvShort position, 3 KvShort velocity, KvUChar facing,
// KvUChar heading, KvUChar throttle, KvUChar turret, 3 KvShort aim point, KvChar weapon, 3 KvShort
// acceleration}
inline constexpr uint16_t kMsgID_VehicleState = 332;
// {KvVoidPtr model, KvVoidPtr node, KvVoidPtr parent, KvBool map}, nested in 69
inline constexpr uint16_t kMsgID_InitTaggedObject = 333;
// {KvLong object, KvUChar flags}
inline constexpr uint16_t kMsgID_DynamicState = 334;
// {KvLong object}
inline constexpr uint16_t kMsgID_ReturnToWorld = 335;
// {KvLong object}
inline constexpr uint16_t kMsgID_TakeOutOfWorld = 336;
inline constexpr uint16_t kMsgID_RespawnHuman = 337;
// {KvStr name, KvUShort gun, KvFloat3 position, KvFloat3 direction, KvUShort level}, nested in 69
inline constexpr uint16_t kMsgID_InitStationaryGun = 338;
// {KvLong gun, KvFloat yaw, KvFloat pitch}
inline constexpr uint16_t kMsgID_GunAim = 339;
// {KvStr name, KvUShort item, KvFloat3 position, KvFloat4 orientation, KvFloat time, KvLong
// placer}, nested in 69
inline constexpr uint16_t kMsgID_InitExplosive = 340;
// {KvLong object, KvStr kit file}
inline constexpr uint16_t kMsgID_SetKitName = 342;
inline constexpr uint16_t kMsgID_IncCompanyRespawns = 343;
inline constexpr uint16_t kMsgID_HumanReplaced = 344;
// {KvStr name, KvFloat3 position, KvFloat3 direction, KvUShort level, KvFloat time, KvInt motion,
// KvStr file, KvBool removable, KvStr second file, KvFloat height, KvBool grounded}, nested in 69
inline constexpr uint16_t kMsgID_InitManipulatableObject = 346;
inline constexpr uint16_t kMsgID_ManipulatableState = 347;
// The server's data for a client that joined, between 361 and 363. Records travel in 362
// {KvUShort inner id, KvUShort class id, records...}, which arrives as a message of the inner id
// whose parameters are the records alone.
inline constexpr uint16_t kMsgID_SynchGuns = 360;
inline constexpr uint16_t kMsgID_SynchBegin = 361;
inline constexpr uint16_t kMsgID_SynchEnvelope = 362;
inline constexpr uint16_t kMsgID_SynchEnd = 363;
inline constexpr uint16_t kMsgID_SynchHandHeldItems = 364;
inline constexpr uint16_t kMsgID_SynchActors = 365;
inline constexpr uint16_t kMsgID_SynchProjectiles = 366;
inline constexpr uint16_t kMsgID_SynchVehicles = 367;
inline constexpr uint16_t kMsgID_SynchCombatModel = 368;
inline constexpr uint16_t kMsgID_SynchCurrentMission = 370;
inline constexpr uint16_t kMsgID_SynchActorFileNames = 372; // {KvStr bare name...}
inline constexpr uint16_t kMsgID_SynchGameTypes = 373;
inline constexpr uint16_t kMsgID_SynchMissions = 374;
inline constexpr uint16_t kMsgID_SynchMod = 375; // {KvStr folder, KvInt order, KvStr name, author, support}
// {KvUShort 172, then per soldier: KvLong id, ShooterData gunfire, ShooterData explosives, KvUIStr}
inline constexpr uint16_t kMsgID_ShooterStatistics = 369;
inline constexpr uint16_t kMsgID_MissionLoaded = 376;
inline constexpr uint16_t kMsgID_FireTeamMember = 377; // {KvChar index, KvUShort, KvUShort, KvULong object}
inline constexpr uint16_t kMsgID_FireTeamText = 378;   // {KvStr}
// {KvLong object, KvStr kit file}
inline constexpr uint16_t kMsgID_SetKitFile = 379;
inline constexpr uint16_t kMsgID_Skybox = 380;
inline constexpr uint16_t kMsgID_Fog = 381;
inline constexpr uint16_t kMsgID_ResetObjectives = 382;
inline constexpr uint16_t kMsgID_LoadMission = 383;
inline constexpr uint16_t kMsgID_ReturnToLobby = 385; // no parameters
inline constexpr uint16_t kMsgID_ShotReport = 386;
inline constexpr uint16_t kMsgID_BulletHole = 387;
// {KvStr model, KvFloat3 position, KvFloat3 velocity, KvULong render room}
inline constexpr uint16_t kMsgID_Debris = 388;
// {KvLong effect type, KvFloat3 position, KvFloat3 direction}
inline constexpr uint16_t kMsgID_EffectByType = 389;
inline constexpr uint16_t kMsgID_ExplosionEffect = 391;
inline constexpr uint16_t kMsgID_PassThroughEffect = 399;
// {KvStr type, KvFloat3 position, KvFloat3 direction, KvUShort room}
inline constexpr uint16_t kMsgID_StartEffect = 400;
// {KvInt precipitation, KvFloat weather, KvFloat wind}
inline constexpr uint16_t kMsgID_Weather = 401;
// {KvUChar thunder, KvUChar ambient, KvFloat3 unit direction from the listener to the sound}:
// a flash in the sky ahead of the sound that follows it.
inline constexpr uint16_t kMsgID_SkyEvent = 402;
// {KvFloat3 point}: the body-impact effect where a shot struck a soldier
inline constexpr uint16_t kMsgID_BodyImpact = 404;
// {KvULong effects detail level}: the options screen changed it.
inline constexpr uint16_t kMsgID_EffectsDetail = 403;
inline constexpr uint16_t kMsgID_Shot = 405;
inline constexpr uint16_t kMsgID_ProjectileDetonation = 406;
inline constexpr uint16_t kMsgID_SurfaceHit = 407;
inline constexpr uint16_t kMsgID_ControllerHit = 408;
inline constexpr uint16_t kMsgID_ShotMiss = 409;
inline constexpr uint16_t kMsgID_ImpactEffect = 410;
inline constexpr uint16_t kMsgID_SoldierCasualty = 411;
inline constexpr uint16_t kMsgID_MagazineChanged = 412;
inline constexpr uint16_t kMsgID_MagazineSelected = 413;
inline constexpr uint16_t kMsgID_BeginFiring = 414;
inline constexpr uint16_t kMsgID_EndFiring = 415;
inline constexpr uint16_t kMsgID_ProjectileLaunch = 416;
inline constexpr uint16_t kMsgID_EmptyFourTwentyOne = 421;
inline constexpr uint16_t kMsgID_UseTarget = 422;
inline constexpr uint16_t kMsgID_ManGun = 423; // {KvLong gun id, KvLong human id}
// The same id to a door, each object hearing its own: {KvLong door id, KvLong -1, KvBool false}
inline constexpr uint16_t kMsgID_CloseDoor = kMsgID_ManGun;
inline constexpr uint16_t kMsgID_RemoveFromWorld = 425;
// {KvLong target id}: the server raises a pop-up target
inline constexpr uint16_t kMsgID_RaiseTarget = 427;
// {KvLong object, KvStr animation file}
inline constexpr uint16_t kMsgID_PlayAnimationFile = 428;
// {KvLong object}
inline constexpr uint16_t kMsgID_DestroyObject = 429;
inline constexpr uint16_t kMsgID_SoldierFled = 430;
// {KvInt speaker, KvInt event, KvFloat delay, KvInt subject, KvInt random 0 to 100}
inline constexpr uint16_t kMsgID_VoiceEvent = 431;
inline constexpr uint16_t kMsgID_SetMotionStyle = 432;
inline constexpr uint16_t kMsgID_AddObjective = 435;
inline constexpr uint16_t kMsgID_RemoveObjective = 436;
inline constexpr uint16_t kMsgID_ObjectiveStateOne = 437;
inline constexpr uint16_t kMsgID_ObjectiveStateTwo = 438;
inline constexpr uint16_t kMsgID_ExplosiveDetonation = 441;
inline constexpr uint16_t kMsgID_ItemPlaced = 442;
inline constexpr uint16_t kMsgID_VehicleCasualty = 443;
inline constexpr uint16_t kMsgID_SetUnlimitedAmmo = 445;
inline constexpr uint16_t kMsgID_RefillInventory = 446; // {KvLong soldier id}
inline constexpr uint16_t kMsgID_AddTriple = 447;
inline constexpr uint16_t kMsgID_KitChange = 448;
inline constexpr uint16_t kMsgID_SoldierKilled = 451;
// {KvLong spotlight id, KvLong human id}: the server's spotlight locks on
inline constexpr uint16_t kMsgID_SpotlightTrack = 452;
// {KvLong bird id}: the server's bird takes flight
inline constexpr uint16_t kMsgID_BirdTakeFlight = 453;
inline constexpr uint16_t kMsgID_SetInvulnerable = 454;
inline constexpr uint16_t kMsgID_GunHeatState = 455;         // {KvLong gun id, KvUChar heat state}
inline constexpr uint16_t kMsgID_OperateDoor = 457;          // {KvLong door id, KvLong human id, KvBool open}
inline constexpr uint16_t kMsgID_ProjectileSubstitute = 458; // {KvBool}
inline constexpr uint16_t kMsgID_UseManipulatable = 459;     // {KvLong object id, KvLong human id}
inline constexpr uint16_t kMsgID_SetCompanyValue = 460;
inline constexpr uint16_t kMsgID_SetDoorLocked = 462; // {KvLong door id, KvLong -1, KvBool locked}
inline constexpr uint16_t kMsgID_StunEnd = 463;
inline constexpr uint16_t kMsgID_SetAttachedLight = 465; // {KvLong soldier id, KvBool on}
inline constexpr uint16_t kMsgID_ObstacleCapture = 469;  // {KvBool capture}
inline constexpr uint16_t kMsgID_StatusLine = 505;       // {KvUInt, KvStr text, KvFloat, KvBool, KvBool}
// {KvInt company, KvInt platoon, KvInt team, KvInt event code}: a fire team's news for its side
inline constexpr uint16_t kMsgID_TeamEvent = 504;
// The player's orders to one fire team, each addressed by {KvULong company, KvULong platoon,
// KvULong team} and followed by the order's own parameters.
inline constexpr uint16_t kMsgID_OrderMovementROE = 417;  // {address, KvInt value}
inline constexpr uint16_t kMsgID_OrderCombatROE = 418;    // {address, KvInt value}
inline constexpr uint16_t kMsgID_OrderMove = 419;         // {address, KvFloat3 position, KvInt waypoint id}
inline constexpr uint16_t kMsgID_OrderCancelMove = 420;   // {address}
inline constexpr uint16_t kMsgID_OrderCover = 434;        // {address, KvFloat angle}
inline constexpr uint16_t kMsgID_OrderDoorAction = 461;   // {address, KvInt object id, KvInt mode}
inline constexpr uint16_t kMsgID_OrderFormationROE = 464; // {address, KvInt value}
// A fire team has arrived where it was sent: {address}.
inline constexpr uint16_t kMsgID_TeamArrived = 424;
// A fire team asks for its waypoints to be cleared: {address}.
inline constexpr uint16_t kMsgID_ClearWaypoints = 433;
// A line of HUD text for one player: {KvChar player slot, KvChar 0, KvUIStr text, KvChar 0}.
inline constexpr uint16_t kMsgID_HudText = 103;
// The water around a wading soldier, for the effects manager:
// {KvFloat3 plane normal, KvFloat plane distance, KvVoidPtr character}.
inline constexpr uint16_t kMsgID_WaterSurfaceEffect = 393;
// {KvFloat3 foot point, KvInt room id}
inline constexpr uint16_t kMsgID_FootSplash = 396;
// {KvFloat3 probe point, KvInt room id}
inline constexpr uint16_t kMsgID_WadingRipple = 397;

// Boarding and leaving a vehicle, addressed to the vehicle.
inline constexpr uint16_t kMsgID_EnterVehicle = 449; // {KvLong vehicle id, KvLong human id, KvBool driver}
inline constexpr uint16_t kMsgID_LeaveVehicle = 450; // {KvLong vehicle id, KvLong human id}

// The simulation camera's controls: {KvBool pressed} unless noted.
inline constexpr uint16_t kMsgID_ToggleCamera = 104;
// {KvFloat3 camera position, KvFloat3 view direction}, to the local player every frame.
inline constexpr uint16_t kMsgID_CameraView = 105;
inline constexpr uint16_t kMsgID_ObserverNightVision = 220;
inline constexpr uint16_t kMsgID_ZoomPresetIn = 216;
inline constexpr uint16_t kMsgID_ZoomPresetOut = 217;
inline constexpr uint16_t kMsgID_ZoomStepIn = 218;
inline constexpr uint16_t kMsgID_ZoomStepOut = 219;
// No parameters: the ghost camera on or off.
inline constexpr uint16_t kMsgID_GhostCamera = 477;
// {KvBool pressed}: the mini map's zoom keys, acted on at release.
inline constexpr uint16_t kMsgID_MapZoomIn = 470;
inline constexpr uint16_t kMsgID_MapZoomOut = 471;
// {KvBool pressed}: the "toggle_weapon_panel" key; each press hides or shows the weapon panel.
inline constexpr uint16_t kMsgID_ToggleWeaponPanel = 475;
// {KvBool pressed}: the "map_fullscreen" key; each press switches the HUD map between its
// normal and its full-screen rectangle.
inline constexpr uint16_t kMsgID_MapFullScreen = 468;
// {KvBool pressed}: the "toggle_minimap" key; each press hides or shows the HUD map.
inline constexpr uint16_t kMsgID_ToggleMiniMap = 509;
// {KvBool pressed}: the keys that switch the observed fire team's standing orders without the
// orders panel, acted on at press.
inline constexpr uint16_t kMsgID_ToggleMovementOrder = 510;
inline constexpr uint16_t kMsgID_ToggleCombatOrder = 511;
inline constexpr uint16_t kMsgID_ToggleFormationOrder = 512;
// {KvBool held}: the "leaderboard" key; the board is up while it is held.
inline constexpr uint16_t kMsgID_Leaderboard = 506;
inline constexpr uint16_t kMsgID_DesignateTarget = 507;
// The statistics screen's time is up: the server sends the players on, queued to itself.
inline constexpr uint16_t kMsgID_AutoContinue = 508;
// {KvBool pressed}: the "toggle_soldier_panel" key; each press hides or shows the soldier panel.
inline constexpr uint16_t kMsgID_ToggleSoldierPanel = 474;
// The Escape key and the command-mode key, {KvBool pressed}; in a mission the input manager lets
// go of the controlled soldier's held controls on either.
inline constexpr uint16_t kMsgID_EscapeKey = 466;
inline constexpr uint16_t kMsgID_CommandMode = 467;
// {KvBool on}
inline constexpr uint16_t kMsgID_RecordBookmarks = 489;
// {KvBool pressed}: the nine bookmark keys of the page, the first to the ninth.
inline constexpr uint16_t kMsgID_CameraBookmarkFirst = 490;
inline constexpr uint16_t kMsgID_CameraBookmarkLast = 498;
// {KvBool pressed}: attach the free camera to what it looks at, or let go.
inline constexpr uint16_t kMsgID_CameraAttach = 499;
inline constexpr uint16_t kMsgID_EditGhostAnchor = 500;
// {KvBool pressed}: the anchor back on the attached object's eyes.
inline constexpr uint16_t kMsgID_CameraReanchor = 501;
// {KvBool pressed}: the bookmark page before and after.
inline constexpr uint16_t kMsgID_BookmarkPagePrevious = 502;
inline constexpr uint16_t kMsgID_BookmarkPageNext = 503;

// An interface sound, such as a won or lost mission's: {KvFloat3 position, KvBool, KvBool,
// KvFloat, KvStr sound file, KvFloat volume, KvBool}.
inline constexpr uint16_t kMsgID_PlaySound = 398;

// The mission script's words to the players' screens.
inline constexpr uint16_t kMsgID_TextLine = 478;        // {KvUInt string-resource id, KvStr text}
inline constexpr uint16_t kMsgID_AddMapMarker = 513;    // {KvULong marker id, KvBool, KvULong number}
inline constexpr uint16_t kMsgID_RemoveMapMarker = 514; // {KvULong marker id}
