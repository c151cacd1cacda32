#pragma once

#include <cstdint>

#include "framework/framework_ids.h"

// Class id of the state manager (part of the save format).
inline constexpr uint16_t kClassId_KvGameStateMgr = 24;

// Message ids the state manager sends or hears; 37 to 39 are the framework's.
inline constexpr uint16_t kMsgID_ControlledObject = 23;  // {KvLong object id}
inline constexpr uint16_t kMsgID_ObservedObject = 24;    // {KvLong object id}
inline constexpr uint16_t kMsgID_GroupStateRequest = 36; // {KvULong state, KvBool x4: levels 3 to 0}
inline constexpr uint16_t kMsgID_PauseToggle = 46;       // {pressed}
inline constexpr uint16_t kMsgID_StartJournalPlayback = 52;
inline constexpr uint16_t kMsgID_GamePaused = 64;
inline constexpr uint16_t kMsgID_GameResumed = 65;
inline constexpr uint16_t kMsgID_LoadEnvironment = 117; // {KvStr environment file}
inline constexpr uint16_t kMsgID_LoadMap = 120;         // {KvStr map file}
inline constexpr uint16_t kMsgID_GameInfoChanged = 280;
inline constexpr uint16_t kMsgID_StartCountdown = 319; // {KvBool on}
inline constexpr uint16_t kMsgID_RequestStart = 382;
