#pragma once

#include <cstdint>

#include "framework/messages/message_ids.h"

// Class ids of the framework's streamable classes (part of the save and network formats).
inline constexpr uint16_t kClassId_KvGameMessage = 27;
inline constexpr uint16_t kClassId_KvGameMessageMgr = 28;
inline constexpr uint16_t kClassId_KvGameMessageQueue = 29;
inline constexpr uint16_t kClassId_KvClock = 50;

// Class ids of the framework's base managers and the game object manager.
inline constexpr uint16_t kClassId_KvAIMgr = 20;
inline constexpr uint16_t kClassId_KvGameDataMgr = 26;
inline constexpr uint16_t kClassId_KvDisplayMgr = 33;
inline constexpr uint16_t kClassId_KvEffectsMgr = 34;
inline constexpr uint16_t kClassId_KvInputMgr = 35;
inline constexpr uint16_t kClassId_KvAudioMgr = 36;
inline constexpr uint16_t kClassId_KvGameObjectMgr = 37;
inline constexpr uint16_t kClassId_KvUIDataMgr = 52;
inline constexpr uint16_t kClassId_KvSimulationMgr = 30;
inline constexpr uint16_t kClassId_KvSimDataMgr = 51;
inline constexpr uint16_t kClassId_KvScriptMgr = 49;
