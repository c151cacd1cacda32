#pragma once

#include <cstdint>

// Class ids of the framework's streamable classes (part of the save and network formats).
inline constexpr uint16_t kClassId_KvGameMessage = 27;
inline constexpr uint16_t kClassId_KvGameMessageMgr = 28;
inline constexpr uint16_t kClassId_KvGameMessageQueue = 29;
inline constexpr uint16_t kClassId_KvClock = 50;

// Message ids the framework itself sends or hears. The other ids belong to the subsystems that
// handle them.
inline constexpr uint16_t kMsgID_GameStateChanging = 38; // {KvULong new, KvULong old}, posted
inline constexpr uint16_t kMsgID_GameStateChanged = 39;  // {KvULong new, KvULong old}, queued
inline constexpr uint16_t kMsgID_DeleteGameObject = 71;
inline constexpr uint16_t kMsgID_ReturnedToShell = 125;
inline constexpr uint16_t kMsgID_DeferDispatch = 156; // {KvBool defer}
inline constexpr uint16_t kMsgID_OpenScreen = 181;
