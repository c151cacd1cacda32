#pragma once

#include <cstdint>

// Class ids of the framework's streamable classes (part of the save and network formats).
inline constexpr uint16_t kClassId_KvGameMessage = 27;
inline constexpr uint16_t kClassId_KvGameMessageMgr = 28;
inline constexpr uint16_t kClassId_KvGameMessageQueue = 29;
inline constexpr uint16_t kClassId_KvClock = 50;

// Message ids the framework itself sends or hears. The other ids belong to the subsystems that
// handle them.
inline constexpr uint16_t kMsgID_StateChangeRequest = 37; // {KvULong new state}, to the state manager
inline constexpr uint16_t kMsgID_GameStateChanging = 38;  // {KvULong new, KvULong old}, posted
inline constexpr uint16_t kMsgID_GameStateChanged = 39;   // {KvULong new, KvULong old}, queued
inline constexpr uint16_t kMsgID_DeleteGameObject = 71;
inline constexpr uint16_t kMsgID_ReturnedToShell = 125;
inline constexpr uint16_t kMsgID_DeferDispatch = 156; // {KvBool defer}
inline constexpr uint16_t kMsgID_OpenScreen = 181;

// Class ids of the framework's base managers and the game object manager.
inline constexpr uint16_t kClassId_KvAIMgr = 20;
inline constexpr uint16_t kClassId_KvGameDataMgr = 26;
inline constexpr uint16_t kClassId_KvEffectsMgr = 34;
inline constexpr uint16_t kClassId_KvInputMgr = 35;
inline constexpr uint16_t kClassId_KvAudioMgr = 36;
inline constexpr uint16_t kClassId_KvGameObjectMgr = 37;
inline constexpr uint16_t kClassId_KvUIDataMgr = 52;

// Game objects and their replication.
inline constexpr uint16_t kMsgID_GameObjectStateUpdate = 0; // {KvLong object id, values...}
inline constexpr uint16_t kMsgID_ForwardToAllObjects = 23;
inline constexpr uint16_t kMsgID_CreateGameObject = 69;    // {KvUShort class, KvLong id, KvChar owner, data}
inline constexpr uint16_t kMsgID_GameObjectCreated = 70;   // {object, KvLong id}, local only
inline constexpr uint16_t kMsgID_SetGameObjectOwner = 72;  // {KvLong id, KvChar owner}
inline constexpr uint16_t kMsgID_SetReplication = 73;      // {KvBool on}
inline constexpr uint16_t kMsgID_BroadcastFullState = 74;  // {}
inline constexpr uint16_t kMsgID_GameObjectName = 75;      // {KvLong id, KvBool player name}
inline constexpr uint16_t kMsgID_DeleteGameObjectNow = 76; // {KvLong id}
inline constexpr uint16_t kMsgID_PlayerJoinedGroup = 137;  // {KvChar slot, KvUChar group, KvUChar mode}
inline constexpr uint16_t kMsgID_PlayerLeftGroup = 138;    // {KvChar slot, KvUChar group, KvUChar mode}

// Input.
inline constexpr uint16_t kMsgID_CursorX = 160;
inline constexpr uint16_t kMsgID_CursorY = 161;
inline constexpr uint16_t kMsgID_ButtonDown = 162;
inline constexpr uint16_t kMsgID_ButtonUp = 163;
inline constexpr uint16_t kMsgID_DoubleClickDown = 192;
inline constexpr uint16_t kMsgID_DoubleClickUp = 193;
inline constexpr uint16_t kMsgID_KeyCaptured = 194; // {KvLong key}
